// The replies an upload reads from the network, each fed the same bytes: S3's XML answers
// (initiate, complete, Error) as the multipart upload reads them, the JSON answer of a
// publish or speech-to-text request, and the reply header block of a ranged PUT. A damaged
// reply raises "kQVErrorInternal" or nothing; reading it twice gives the same texts; the
// publish and speech-to-text readers agree; a header read is one line, named before its
// first colon.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/cloud/requests/QVHTTPUploadUtils.h"
#include "tenareccore/cloud/answers/QVTNCloudAWSS3ResponseXMLReader.h"
#include "tenareccore/cloud/answers/QVTNCloudPublishResultJSONParser.h"
#include "tenareccore/cloud/answers/QVTNCloudSTTResultJSONParser.h"

#include "QVString.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> S3Texts(const QVTNCloudAWSS3ResponseXMLReader& reader) {
  return {reader.GetBucket().GetUTF8String(), reader.GetKey().GetUTF8String(),
          reader.GetUploadID().GetUTF8String(), reader.GetCode().GetUTF8String(),
          reader.GetMessage().GetUTF8String()};
}

void CheckS3Reader(const std::string& reply) {
  QVTNCloudAWSS3ResponseXMLReader reader{QVString(reply)};
  const bool refused = qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { reader.Read(); });
  const std::vector<std::string> first = S3Texts(reader);
  const bool refusedAgain = qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { reader.Read(); });
  if (refused != refusedAgain || S3Texts(reader) != first) {
    qvfuzz::Fail("reading an S3 reply twice gave different texts");
  }
}

void CheckJobReplyReaders(const std::string& reply) {
  QVTNCloudPublishResultJSONParser publish;
  QVTNCloudSTTResultJSONParser stt;
  const bool publishRefused =
      qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { publish.Parse(reply); });
  const bool sttRefused = qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { stt.Parse(reply); });
  if (publishRefused != sttRefused ||
      (!publishRefused && (publish.GetResult() != stt.GetResult() || publish.GetJobId() != stt.GetJobId()))) {
    qvfuzz::Fail("the publish and speech-to-text readers read one reply differently");
  }
}

void CheckHeaderReader(const std::string& text) {
  std::map<QVString, QVString> headers;
  QVHTTPUploadUtils::ParseResponseHeaders(text, headers);
  for (const auto& [name, value] : headers) {
    const std::string line = name.GetUTF8String() + ":";
    const std::string rest = value.GetUTF8String();
    if (name.IsEmpty() || line.find('\n') != std::string::npos || line.find(':') + 1 != line.size() ||
        rest.find('\n') != std::string::npos) {
      qvfuzz::Fail("a reply header with a line break or a colon in its name");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  CheckS3Reader(reply);
  CheckJobReplyReaders(reply);
  CheckHeaderReader(reply);
  return 0;
}
