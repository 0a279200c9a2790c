// The WAV reader as the system reaches it: the duration of a narration file
// (QVTNUtils::GetAudioDurationMS over QVWAVImporter::ReadHeader and
// ReadWAVEheaderFromStream) and the import of a file into a clip (QVWAVImporter::Import,
// the chunk walk of QVReadWAVLayout, then the sample conversion). A damaged file gives
// "kQVErrorInternal" or -1, and is never changed.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAudioController.h"
#include "QVWAVHeader.h"
#include "QVWAVImporter.h"

#include "IQVStream.h"
#include "QVPath.h"
#include "QVStreamUtil.h"
#include "QVString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::WorkFolder() + "/narration.wav";
  qvfuzz::WriteBytes(path, data, size);
  const QVString file(path);

  int durationMS = -1;
  const bool refused = qvfuzz::LoadExpectingKeys(
      {"kQVErrorInternal"}, [&] { durationMS = QVTNUtils::GetAudioDurationMS(file); });
  if (!refused && durationMS < 0) qvfuzz::Fail("a negative duration");

  {
    std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(QVPath(path)));
    QVWAVHeader header;
    const bool read = stream && ReadWAVEheaderFromStream(stream.get(), header);
    QVAudioController controller;
    QVWAVImporter importer(controller, nullptr, nullptr, false);
    if (read != (stream && importer.ReadHeader(stream.get()))) {
      qvfuzz::Fail("the header reader and the importer disagree on a file");
    }
    if (read && importer.GetHeaderSize() > size) qvfuzz::Fail("a header beyond the file");
  }

  QVAudioController controller;
  QVWAVImporter importer(controller, nullptr, nullptr, false);
  const int id = importer.Import(file, 44100);
  if (id != -1 && controller.GetClip(id) == nullptr) qvfuzz::Fail("an imported clip is missing");

  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size)) {
    qvfuzz::Fail("reading a WAV file changed it");
  }
  return 0;
}
