// The recorder's free functions over the one recording a process may run.
#include "Snapwell.h"
#include "QVSnapwellTesting.h"

#include "detail/QVSnapwellInputScript.h"
#include "detail/QVSnapwellMicrophone.h"
#include "detail/QVSnapwellRecording.h"

#include "QVMediaPublishMetaInfo.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTime.h"

#include "windows.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr uint64_t kDefaultLowDiskMarginBytes = 64ull << 20;
constexpr const char* kInputScriptVariable = "TENAREC_INPUT_SCRIPT";

struct RecorderState {
  std::mutex mutex;
  // Guarded by `mutex`. `busy` covers EndRecording's whole run, events included, so that a
  // new recording waits until the last one has been reported.
  std::unique_ptr<snapwell::Recording> recording;
  bool busy = false;
  bool ending = false;
  QVSnapwellCallBackFunc callback = nullptr;
  void* callbackData = nullptr;
  std::optional<snapwell::InputScript> script;
  std::atomic<uint64_t> lowDiskMargin{kDefaultLowDiskMarginBytes};
  std::atomic<bool> lowDisk{false};
  std::atomic<int64_t> lateStartMS{0};
  std::atomic<bool> holdFilming{false};
  std::atomic<bool> filmingHeld{false};
};

RecorderState& State() {
  static RecorderState state;
  return state;
}

// The script for a new recording: the one set in process, else the file the environment
// names, else none.
bool LoadInputScript(const RecorderState& state, snapwell::InputScript* script) {
  if (state.script) {
    *script = *state.script;
    return true;
  }
  const char* file = std::getenv(kInputScriptVariable);
  if (!file || !*file) {
    return true;
  }
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (!in || !script->Parse(text.str(), &error)) {
    QV_LOG("Snapwell: the input script '%s' cannot be used: %s", file,
           in ? error.c_str() : "it cannot be read");
    return false;
  }
  return true;
}

void Emit(QVSnapwellCallBackFunc callback, void* data, uint32_t id, uint32_t* reply = nullptr) {
  if (!callback) {
    return;
  }
  QVCallBack event;
  event.m_eventID = id;
  callback(event, data);
  if (reply) {
    *reply = event.m_reply;
  }
}

}  // namespace

bool StartVideoModeRecording(QVVideoCaptureCommandData& order,
                             QVRefcountedPtr<QVMediaPublishMetaInfo> meta) {
  RecorderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.busy) {
    QV_LOG("Snapwell: a recording runs already");
    return false;
  }
  state.lowDisk.store(false);
  snapwell::RecordingSettings settings;
  const QVIntRect& capture = order.GetCaptureRectangle();
  settings.videoWidth = capture.Width();
  settings.videoHeight = capture.Height();
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  if (settings.videoWidth < 2 || settings.videoHeight < 2 ||
      !EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmPelsWidth == 0 ||
      mode.dmPelsHeight == 0) {
    QV_LOG("Snapwell: no screen to record into a %dx%d video", settings.videoWidth,
           settings.videoHeight);
    return false;
  }
  settings.screenWidth = static_cast<int>(mode.dmPelsWidth);
  settings.screenHeight = static_cast<int>(mode.dmPelsHeight);
  const double rate = order.GetOutputVideoFPS();
  // The MP4 writer's own rule for a rate it cannot use.
  settings.framesPerSecond = rate > 0.0 && std::isfinite(rate) ? rate : 30.0;
  const int audioDevice = order.GetSelectedAudioDeviceID();
  if (audioDevice >= 0 && !snapwell::IsKnownAudioCaptureDevice(audioDevice)) {
    QV_LOG("Snapwell: no audio capture device %d", audioDevice);
    return false;
  }
  if (!LoadInputScript(state, &settings.script)) {
    return false;
  }
  // A recording that would stop before its second frame is refused at once, so the user
  // does not talk on into a recorder that has stopped.
  const int64_t freeBytes = QVFileUtil::GetFileFreeSpace(order.GetOutputVideoPath());
  if (freeBytes >= 0 && static_cast<uint64_t>(freeBytes) < state.lowDiskMargin.load()) {
    QV_LOG("Snapwell: %lld bytes free for '%s', below the margin of %llu: no recording starts",
           static_cast<long long>(freeBytes), order.GetOutputVideoPath().GetUTF8Path().c_str(),
           static_cast<unsigned long long>(state.lowDiskMargin.load()));
    state.lowDisk.store(true);
    return false;
  }
  settings.folder = order.GetOutputVideoPath();
  settings.folder.Append("mt");
  settings.folder.Append(order.GetVideoNamePrefix() + ".rdmp4");
  if (!QVFileUtil::CreateDirectory(settings.folder, true)) {
    QV_LOG("Snapwell: cannot make the folder '%s'", settings.folder.GetUTF8Path().c_str());
    return false;
  }
  settings.meta = meta;
  settings.audioDeviceId = audioDevice;
  settings.lowDiskMarginBytes = &state.lowDiskMargin;
  settings.lateStartForTesting = std::chrono::milliseconds(state.lateStartMS.load());
  settings.holdForTesting = &state.holdFilming;
  state.filmingHeld.store(false);
  settings.heldForTesting = &state.filmingHeld;
  if (audioDevice >= 0) {
    // The sound ends where the picture stops; EndRecording finds it ended.
    settings.stopSound = [] { snapwell::EndMicrophoneRecording(); };
  }
  const QVPath folder = settings.folder;
  std::unique_ptr<snapwell::Recording> recording = snapwell::Recording::Open(std::move(settings));
  if (!recording) {
    return false;
  }
  if (audioDevice >= 0) {
    QVPath wav = folder;
    wav.Append("SubAudioData.wav");
    // A recording that was asked for sound and cannot have it does not start.
    if (!snapwell::StartMicrophoneRecording(audioDevice, wav)) {
      return false;
    }
  }
  // The picture's clock starts as the sound runs, after the slow opening steps, so that the
  // two begin together.
  recording->Begin(QVGetTickCountSinceAppStartTimeNS100());
  state.recording = std::move(recording);
  state.busy = true;
  state.callback = order.GetCallBackFunc();
  state.callbackData = order.GetCallBackUserData();
  return true;
}

bool VideoModeMarkChapterChange(QVVideoCaptureCommandData& order, uint64_t time) {
  RecorderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.recording || state.ending) {
    return false;
  }
  // The recording holds the meta information it was started with.
  state.recording->AddChapter(time);
  const QVThumbnailOptions* options = order.GetQVThumbnailOptions();
  if (!options || !options->m_takeThumbnail) {
    return true;
  }
  return state.recording->WriteThumbnail(*options, QVGetTickCountSinceAppStartTimeNS100());
}

bool EndRecording() {
  RecorderState& state = State();
  snapwell::Recording* recording = nullptr;
  QVSnapwellCallBackFunc callback = nullptr;
  void* data = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.recording || state.ending) {
      return false;
    }
    state.ending = true;
    recording = state.recording.get();
    callback = state.callback;
    data = state.callbackData;
  }
  // No lock while the files are completed and the events run: a callback may call the
  // recorder (a mark is refused meanwhile).
  // Picture and sound end at the same reading of the clock; the video's files are completed
  // after the sound has stopped, so that the sound does not run on while they are.
  const uint64_t end = QVGetTickCountSinceAppStartTimeNS100();
  recording->StopAt(end);
  const bool soundEnded = !recording->HasSound() || snapwell::EndMicrophoneRecording();
  const bool complete = recording->End(end);
  state.lowDisk.store(recording->StoppedForLowDiskSpace());
  // On a full disk the sound fails too; what it holds is kept, and the recording ends.
  const bool soundComplete = soundEnded || recording->StoppedForLowDiskSpace();

  Emit(callback, data, kQVSnapwellPostProcessingStarted);
  Emit(callback, data, kQVSnapwellShowConsumerProgress);
  uint32_t busy = 0;
  Emit(callback, data, kQVSnapwellCheckConsumerProgress, &busy);
  QV_LOG("Snapwell: the consumer is %s", busy == 1 ? "still busy" : "done");
  Emit(callback, data, kQVSnapwellUpdateConsumerProgress);
  Emit(callback, data, kQVSnapwellHideConsumerProgress);
  Emit(callback, data, kQVSnapwellRecordingEnded);

  std::unique_ptr<snapwell::Recording> ended;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    ended = std::move(state.recording);
    state.busy = false;
    state.ending = false;
  }
  return complete && soundComplete;
}

bool QVSnapwellSetInputScript(const QVString& text, QVString* error) {
  RecorderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (text.IsEmpty()) {
    state.script.reset();
    return true;
  }
  snapwell::InputScript script;
  std::string why;
  if (!script.Parse(text.GetUTF8String(), &why)) {
    QV_LOG("Snapwell: the input script is refused: %s", why.c_str());
    if (error) {
      *error = QVString(why);
    }
    return false;
  }
  state.script = std::move(script);
  return true;
}

bool QVSnapwellStoppedForLowDiskSpace() {
  RecorderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.lowDisk.load() || (state.recording && state.recording->StoppedForLowDiskSpace());
}

void QVSnapwellSetLowDiskMarginForTesting(uint64_t bytes) { State().lowDiskMargin.store(bytes); }

void QVSnapwellSetLateStartForTesting(int64_t milliseconds) {
  State().lateStartMS.store(milliseconds);
}

void QVSnapwellHoldFilmingForTesting(bool hold) { State().holdFilming.store(hold); }

bool QVSnapwellFilmingHeldForTesting() { return State().filmingHeld.load(); }

uint64_t QVSnapwellFramesWrittenForTesting() {
  RecorderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.recording ? state.recording->FramesWritten() : 0;
}

void QVSnapwellResetForTesting() {
  RecorderState& state = State();
  std::unique_ptr<snapwell::Recording> aborted;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    aborted = std::move(state.recording);
    state.busy = false;
    state.ending = false;
    state.callback = nullptr;
    state.callbackData = nullptr;
    state.script.reset();
    state.lowDiskMargin.store(kDefaultLowDiskMarginBytes);
    state.lowDisk.store(false);
    state.lateStartMS.store(0);
    state.holdFilming.store(false);
    state.filmingHeld.store(false);
  }
  if (aborted && aborted->HasSound()) {
    snapwell::EndMicrophoneRecording();
  }
}
