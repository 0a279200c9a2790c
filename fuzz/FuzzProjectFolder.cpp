// The whole road of opening a project folder and the first second of publishing it, over a
// tiny valid project whose files the input edits (FuzzProject.h): the controller's opening
// (the loaders, the span checks, the branding repair), the decoders the renderer sets up
// for each track with their details and the frames of the first second, and the editing
// sound as the preview builds it and as a publish rebuilds it (noise reduction when the
// project asks for it), with its first second read. A damaged folder is refused with a
// QVTNException; never a crash, undefined behaviour, a hang or gigabytes of memory.
#include "FuzzHome.h"
#include "FuzzMedia.h"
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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_valid;  // the files of the valid project

void WriteFolder(const uint8_t* data, size_t size) {
  std::vector<std::string> files = g_valid;
  std::vector<bool> present(files.size(), true);
  qvfuzz::ApplyProjectEdits(data, size, files, present);
  // What the last run left (decoder caches, a noise-reduced sound, extracted branding
  // sound) goes with the folder.
  std::error_code ignored;
  fs::remove_all(qvfuzz::ProjectRunFolder(), ignored);
  QVDeleteSessionTempFolder();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = qvfuzz::ProjectFilePath(static_cast<qvfuzz::ProjectFileIndex>(i));
    fs::create_directories(fs::path(path).parent_path());
    if (present[i]) {
      qvfuzz::WriteBytes(path, files[i]);
    } else {
      fs::remove(path, ignored);
    }
  }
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
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
  if (!qvfuzz::WriteTinyProject(qvfuzz::ProjectShape())) qvfuzz::Fail("cannot write the project");
  g_valid = qvfuzz::ReadProjectFiles();
  gQVLogger.LogEnableAtRuntime(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFolder(data, size);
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
    if (context.HasPresentation()) ReadFirstSecond(context, context.GetPresentationFile(), true);
    if (context.HasPresenter()) ReadFirstSecond(context, context.GetPresenterFile(), false);
    HearFirstSecond(context);
  } catch (const QVTNException&) {
    // Refused: what the person reads is the key's text.
  }
  return 0;
}
