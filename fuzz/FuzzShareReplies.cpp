// The readers of what the sharing services answer: Vimeo's token pairs, its REST replies
// (status, error code and every element and attribute the uploader reads) and the range
// of its upload check. The first byte picks the reader. A REST reply is accepted or refused
// with the upload failure's key only; a token read holds no separator; a range is never
// negative.
#include "FuzzHome.h"

#include "QVVimeoReplies.h"

#include "QVTNException.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

namespace {

void ReadRestReply(const std::string& reply) {
  QVXMLDocumentNode document;
  QVXMLElementNode root;
  try {
    root = QVVimeoCheckReply(reply, document);
  } catch (const QVTNException& e) {
    if (e.GetReason().GetUTF8String() != "kQVSSErrorVimeoUploadFailed") {
      qvfuzz::Fail("a refused reply raised " + e.GetReason().GetUTF8String());
    }
    return;
  }
  // Everything the uploader looks up in an accepted reply.
  const char* kElements[] = {"permission", "user", "upload_space", "hd_quota", "sd_quota",
                             "ticket", "urls", "url", "err"};
  const char* kAttributes[] = {"display_name", "free", "max", "id", "endpoint",
                               "max_file_size", "video_id", "code"};
  for (const char* name : kElements) {
    QVXMLElementNode element;
    if (!QVVimeoFirstElement(root, name, element)) continue;
    (void)element.getTextContent();
    for (const char* attribute : kAttributes) {
      QVString value;
      QVVimeoAttribute(element, attribute, value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      QVString token;
      QVString secret;
      QVVimeoReadTokenPair(text, token, secret);
      for (const QVString& piece : {token, secret}) {
        if (piece.GetUTF8String().find_first_of("=&") != std::string::npos) {
          qvfuzz::Fail("a token read holds a separator");
        }
      }
      break;
    }
    case 1: {
      int64_t first = -1;
      int64_t last = -1;
      QVVimeoReadRange(text, first, last);
      if (first < 0 || last < 0) qvfuzz::Fail("a negative range");
      break;
    }
    default:
      ReadRestReply(text);
  }
  return 0;
}
