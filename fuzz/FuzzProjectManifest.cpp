// The project-manifest loader ("tnmanifest.xml") with every reader that opening a project
// runs, over the valid media manifests the project's saver wrote: a damaged file raises
// one of its keys and no file of the project changes.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/project/QVTNProjectLoader.h"
#include "tenareccore/project/QVTNProjectSaver.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string ManifestPath() { return qvfuzz::ProjectFolder() + "/tnmanifest.xml"; }

// Load comes first, and the readers then work on the same loader. An exception from one of them
// leaves the function at once: a manifest refused in ReadTriggers never reaches ReadTrims. The
// values read are dropped, since only the reading itself is under test.
void ReadWholeProject(const IQVTNContext& context) {
  QVTNProjectLoader loader(context);
  loader.Load();
  (void)loader.ReadGUID();
  (void)loader.ReadVideoSize();
  (void)loader.ReadPresentationVideoSize();
  (void)loader.ReadPresenterVideoSize();
  // A source is read only when the loader reports one.
  if (loader.HasPresentationVideoSource()) (void)loader.ReadPresentationVideoSource();
  if (loader.HasPresenterVideoSource()) (void)loader.ReadPresenterVideoSource();
  QVTNTriggerEntrySet triggers;
  loader.ReadTriggers(triggers);
  QVTNSwitchOverEntrySet switchOvers;
  loader.ReadSwitchOvers(switchOvers);
  QVTNTrimEntrySet trims;
  loader.ReadTrims(trims);
  QVTNPanZoomEntrySet panZooms;
  // Both calls get the same set, so the second reads into whatever the first left there; the lower
  // thirds and titles share theirs likewise.
  loader.ReadPanZooms("prtr_pan_zooms", panZooms);
  loader.ReadPanZooms("prtn_pan_zooms", panZooms);
  QVTNGenericTextEntrySet texts;
  loader.ReadLowerThirds(texts);
  loader.ReadTitleTexts(texts);
  QVTNAnnotationManager annotations;
  loader.ReadAnnotations(annotations);
  QVTNBrandingInfo branding;
  loader.ReadBrandingInfo(branding);
  bool enabled = false;
  bool generated = false;
  loader.ReadClosedCaption(enabled, generated);
  QVTNClipEntryList clips;
  loader.ReadClips(clips);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Runs once, before any input, so that the media manifests exist when the first run reads them
  // as its reference.
  QVTNProjectSaver(qvfuzz::ProjectContext()).Save();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QVTNContext& context = qvfuzz::ProjectContext();
  // Static: read in the first run, before any load, and kept as the reference for every later one.
  static const std::string presentation =
      qvfuzz::ReadBytes(qvfuzz::ProjectFolder() + "/presentation_video.xml");
  static const std::string presenter =
      qvfuzz::ReadBytes(qvfuzz::ProjectFolder() + "/presenter_video.xml");
  qvfuzz::WriteBytes(ManifestPath(), data, size);
  // Listed after the input is written, so that only what the load does can make a difference.
  const std::string before = qvfuzz::ListFolder(qvfuzz::ProjectFolder());

  // Whether the load was refused is not looked at: the folder must be unchanged either way.
  qvfuzz::LoadExpectingKeys({"kQVTNExceptionManifestFileParseError",
                             "kQVTNExceptionManifestFileCorrupt",
                             "kQVTNExceptionMediaManifestFileParseError",
                             "kQVTNExceptionMediaManifestFileCorrupt"},
                            [&] { ReadWholeProject(context); });
  // The input's string is built with its size, so a zero byte inside it does not cut the
  // comparison short.
  if (qvfuzz::ReadBytes(ManifestPath()) != std::string(reinterpret_cast<const char*>(data), size) ||
      qvfuzz::ReadBytes(qvfuzz::ProjectFolder() + "/presentation_video.xml") != presentation ||
      qvfuzz::ReadBytes(qvfuzz::ProjectFolder() + "/presenter_video.xml") != presenter ||
      qvfuzz::ListFolder(qvfuzz::ProjectFolder()) != before) {
    qvfuzz::Fail("loading a project manifest changed the project folder");
  }
  return 0;
}
