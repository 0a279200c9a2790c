// The whole road of opening a project folder and publishing it, over a tiny valid project
// whose files the input edits (FuzzProject.h: the manifests with their trims, switch-overs,
// pan-zoom keys and texts, the media, the caption file, the mouse data and the decoder
// caches): the controller's opening (the loaders, the span checks, the branding repair),
// the caption file read into the project, the decoders the renderer sets up for each track
// with their details and the frames of the first second, the editing sound as the preview
// builds it and as a publish rebuilds it (noise reduction when the project asks for it),
// then a publish at 64x36 through the real renderer and publisher. A damaged folder is
// refused with a QVTNException; never a crash, undefined behaviour, a hang or gigabytes of
// memory. A publish that says it finished must have written a video whose picture and
// sound are as long as each other and as the project after its trims, within a frame.
#include "FuzzHome.h"
#include "FuzzMedia.h"
#include "FuzzPreview.h"
#include "FuzzProject.h"
#include "../tests/support/QuietListeners.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/compositing/QVTNAudioPlayer.h"
#include "tenareccore/model/records/QVTNVideoRendererState.h"
#include "tenareccore/recording/QVTN.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVGenericMultiVideoDecoder.h"

#include "QVDShowDevices.h"
#include "dshow.h"

#include "IQVAudioPlaybackClip.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVStateMachine.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_valid;  // the files of the valid project
// The files of every valid shape the seeds hold (qvfuzz::ValidProjectShapes()).
std::vector<std::vector<std::string>> g_validShapes;

// Writes the folder the input makes; true when it is one of the valid shapes, unedited.
bool WriteFolder(const uint8_t* data, size_t size) {
  std::vector<std::string> files = g_valid;
  std::vector<bool> present(files.size(), true);
  qvfuzz::ApplyProjectEdits(data, size, files, present);
  const bool knownValid =
      std::find(present.begin(), present.end(), false) == present.end() &&
      std::find(g_validShapes.begin(), g_validShapes.end(), files) != g_validShapes.end();
  // What the last run left (decoder caches, a noise-reduced sound, extracted branding
  // sound) goes with the folder.
  std::error_code ignored;
  fs::remove_all(qvfuzz::ProjectRunFolder(), ignored);
  QVDeleteSessionTempFolder();
  // The decoder caches last: their folder is named after their video as written.
  for (size_t i = 0; i < files.size(); ++i) {
    if (i == qvfuzz::kScreenKeyFrameNumbers) qvfuzz::FixModificationTimes();
    const std::string path = qvfuzz::ProjectFilePath(static_cast<qvfuzz::ProjectFileIndex>(i));
    if (path.empty()) continue;
    fs::create_directories(fs::path(path).parent_path());
    if (present[i]) {
      qvfuzz::WriteBytes(path, files[i]);
    } else {
      fs::remove(path, ignored);
    }
  }
  return knownValid;
}

// The project published small and few frames a second, and what it wrote read back. A
// project the input made longer than a few seconds is not published: one run stays short
// (a valid shape is, whatever its length: its branding clips are the installed themes').
// A folder known to be valid (a seed's, unedited) must publish, whatever the machine's
// load: its bound is generous, where a damaged one is cancelled sooner.
void PublishAndCheck(QVTN& controller, bool knownValid) {
  constexpr int kFPS = 10;
  constexpr int64_t kLongestPublishMS = 5000;
  if (!knownValid && qvfuzz::TrimmedLengthMS(controller) > kLongestPublishMS) return;
  const std::string output = qvfuzz::WorkFolder() + "/published.mp4";
  std::error_code ignored;
  fs::remove(output, ignored);
  const bool finished = qvfuzz::PublishSmall(controller, output, qvfuzz::kMediaWidth,
                                             qvfuzz::kMediaHeight, kFPS, knownValid ? 300 : 20);
  if (!finished) {
    if (knownValid) qvfuzz::Fail("the publish of a valid project did not finish");
    if (std::getenv("FUZZ_VERBOSE") != nullptr) std::fprintf(stderr, "publish: not finished\n");
    return;
  }
  qvfuzz::CheckPublished(controller, output, kFPS);
}

// The renderer's source of a track: its decoder over the media manifest, its details and
// a frame buffer sized by them, then the frames a publish's first second asks for.
void ReadFirstSecond(const IQVTNContext& context, const QVFile& manifest, bool presentation) {
  QVGenericMultiVideoDecoder decoder(context.GetProjectFolder().GetPathString(),
                                     manifest.GetPathString(),
                                     IQVMediaDecoder::kQVVideoFourCC24Bit,
                                     static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2));
  if (presentation) decoder.SetMouseOverlay(context.GetIncludeMouse() ? 1 : 0);
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  if (decoder.GetVideoDetailsAtTime(0.0, &video, &audio) != kQVErrSuccess) return;
  decoder.SetParam(1, 1);
  std::vector<unsigned char> frame;
  for (const double seconds : {0.0005, 0.3335, 0.6665, 1.0005}) {
    if (decoder.GetVideoDetailsAtTime(seconds, &video, &audio) != kQVErrSuccess) return;
    // As the renderer sizes its buffer: three bytes a pixel, refused past 4 GB.
    const uint64_t bytes = static_cast<uint64_t>(std::max(video.m_width, 0)) *
                           static_cast<uint64_t>(std::max(video.m_height, 0)) * 3u;
    if (bytes > std::numeric_limits<uint32_t>::max()) QVTN_THROW("kQVErrorInternal");
    frame.resize(static_cast<size_t>(bytes));
    decoder.GetVideoDataAtTime(frame.data(), static_cast<int>(frame.size()), seconds, false,
                               nullptr);
  }
}

// The editing sound as the renderer builds it for the preview, then as a publish rebuilds
// it, and the publish's first second read from it.
void HearFirstSecond(const IQVTNContext& context) {
  QVStateMachine state(kQVTNVideoRendererStopped);
  QVTNAudioPlayer player(context, state);
  player.Setup();
  state.Set(kQVTNVideoRendererPublishing);
  player.SetNoiseReduceEnabled(context.GetAdaptiveNoiseReductionEnabled());
  player.Reload();
  IQVAudioPlaybackClip* clip = player.GetAudioClip();
  if (clip == nullptr || !clip->SetPlaybackRange(1, 44101)) return;
  std::vector<unsigned char> block(44100 / 4 * 4);
  while (clip->ReadPCM(block.data(), static_cast<int>(block.size()), 2) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  qvfuzz::UseOneDecodingThread();
  qvfuzz::SetUpPreview();
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
  for (const auto& [name, shape] : qvfuzz::ValidProjectShapes()) {
    if (!qvfuzz::WriteTinyProject(shape)) qvfuzz::Fail(std::string("cannot write ") + name);
    g_validShapes.push_back(qvfuzz::ReadProjectFiles());
  }
  if (!qvfuzz::WriteTinyProject(qvfuzz::ProjectShape())) qvfuzz::Fail("cannot write the project");
  g_valid = qvfuzz::ReadProjectFiles();
  gQVLogger.LogEnableAtRuntime(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool knownValid = WriteFolder(data, size);
  static qvtest::QuietHost host;
  static QVTNDummyBeaconryCallback beaconry;
  static qvtest::QuietExceptionHandler handler;
  static qvtest::QuietEICaller caller;
  static qvtest::QuietCloudCallback cloudCallback;
  static QVTNCmdOptions options;
  static QVTNCloudManagerService cloud(cloudCallback, handler);
  QVTN controller(host, beaconry, handler, caller, cloudCallback, options, "en_US",
                  kQVTNAppModePublish, kQVTNAppTypeStandalone, cloud);
  try {
    controller.OpenProject(QVString(qvfuzz::ProjectRunFolder()));
    const IQVTNContext& context = controller.GetContext();
    // As the console's speech to text and a cloud worker read the project's captions.
    controller.OnProcessProjectCCFile(
        QVString(qvfuzz::ProjectFilePath(qvfuzz::kCaptionFile)));
    if (context.HasPresentation()) ReadFirstSecond(context, context.GetPresentationFile(), true);
    if (context.HasPresenter()) ReadFirstSecond(context, context.GetPresenterFile(), false);
    HearFirstSecond(context);
    PublishAndCheck(controller, knownValid);
  } catch (const QVTNException& refused) {
    // Refused: what the person reads is the key's text. A valid project is never refused,
    // and no folder meets the internal error: a damaged one is named as damaged.
    const std::string key = refused.GetReason().GetUTF8String();
    const std::string detail = refused.GetDetail().GetUTF8String();
    if (knownValid) qvfuzz::Fail("a valid project was refused: " + key + " " + detail);
    if (key == "kQVErrorInternal") {
      qvfuzz::Fail("the internal error at " + std::string(refused.GetFile()) + ":" +
                   std::to_string(refused.GetLine()) + " " + detail);
    }
    if (std::getenv("FUZZ_VERBOSE") != nullptr) {
      std::fprintf(stderr, "refused: %s %s\n", key.c_str(), detail.c_str());
    }
  }
  return 0;
}
