// The media-manifest loader ("presentation_video.xml", "presenter_video.xml") as opening a
// project reaches it: a damaged file raises one of its keys and is never changed.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/project/QVTNProjectMediaLoader.h"

#include "QVFile.h"
#include "QVPath.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Calls ProjectContext once before the first input arrives; each later run asks for it again.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::ProjectContext();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVTNContext& context = qvfuzz::ProjectContext();
  const std::string path = qvfuzz::ProjectFolder() + "/presentation_video.xml";
  qvfuzz::WriteBytes(path, data, size);
  // Listed after the input is written, so the input's own file is already counted and a difference
  // can only come from the load.
  const std::string before = qvfuzz::ListFolder(qvfuzz::ProjectFolder());

  QVTNClipEntryList clips;
  qvfuzz::LoadExpectingKeys({"kQVTNExceptionMediaManifestFileParseError",
                             "kQVTNExceptionMediaManifestFileCorrupt"},
                            [&] {
                              // Loading and reading the clips share one lambda, so an error from
                              // either is held to the same two keys.
                              QVTNProjectMediaLoader loader(context);
                              loader.Load(QVFile(QVPath(path)));
                              loader.ReadClips(clips);
                            });
  // The expected string is built with its size, so zero bytes in the input are compared too.
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size) ||
      qvfuzz::ListFolder(qvfuzz::ProjectFolder()) != before) {
    qvfuzz::Fail("loading a media manifest changed the project folder");
  }
  return 0;
}
