// One running screen recording: the thread that films frames at the order's rate into the
// recorded-MP4 writer, with one pointer and one control-key sample a frame. Made and ended
// by the recorder's free functions (Snapwell.cpp), which keep one at a time.
#pragma once

#include "detail/QVSnapwellInputScript.h"
#include "detail/QVSnapwellScreen.h"

#include "QVRDMP4Encoder.h"

#include "QVMediaPublishMetaInfo.h"

#include "QVPath.h"
#include "QVRefcountedPtr.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct QVThumbnailOptions;

namespace snapwell {

struct RecordingSettings {
  QVPath folder;  // the recording folder, made by the caller
  int videoWidth = 0;
  int videoHeight = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  double framesPerSecond = 15.0;
  InputScript script;
  QVRefcountedPtr<QVMediaPublishMetaInfo> meta;
  int audioDeviceId = -1;  // >= 0: sound is recorded beside the video
  // Free bytes below which the recording stops; read before each frame, so it may change
  // while the recording runs.
  const std::atomic<uint64_t>* lowDiskMarginBytes = nullptr;
  // Called on the filming thread when low free space stops the recording, so that the
  // sound ends with the last frame instead of filling the disk until the user ends.
  std::function<void()> stopSound;
  // The filming thread waits this long before its first frame, as a thread that a busy
  // machine starts late.
  std::chrono::milliseconds lateStartForTesting{0};
  // While set, the filming thread films nothing; it sets `heldForTesting` while it waits
  // there, between two frames.
  const std::atomic<bool>* holdForTesting = nullptr;
  std::atomic<bool>* heldForTesting = nullptr;
};

class Recording {
 public:
  // Opens the screen and the writer; null, with the reason logged, when the screen cannot
  // be filmed or the writer cannot begin.
  static std::unique_ptr<Recording> Open(RecordingSettings settings);
  // Starts filming, frame 0 at `startNS100` on the foundation's tick clock.
  void Begin(uint64_t startNS100);
  // A recording never ended is aborted: its files stay as far as they were written.
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // A chapter at `time` (100-ns units of the recording) in the shared meta information.
  void AddChapter(uint64_t time) const;
  bool HasSound() const { return m_settings.audioDeviceId >= 0; }
  // Writes what the screen shows at `nowNS100` as a JPEG thumbnail as the options say.
  bool WriteThumbnail(const QVThumbnailOptions& options, uint64_t nowNS100) const;
  // Films nothing from `endNS100` on (on the real clock nothing more at all: a frame not
  // filmed in its period is dropped), without waiting for the thread.
  void StopAt(uint64_t endNS100);
  // Stops at `endNS100` (unless StopAt came first), writes every frame still due before it
  // on a test clock (none after a stop), stops the thread and completes the files. False when a write failed (the log names
  // the file), except on a full disk: that ends the recording with the frames written
  // before it, as a stop for low disk space does. The files are kept either way.
  bool End(uint64_t endNS100);
  bool StoppedForLowDiskSpace() const { return m_lowDisk.load(); }
  uint64_t FramesWritten() const { return m_framesWritten.load(); }

 private:
  Recording(RecordingSettings settings, std::unique_ptr<ScreenSource> source);
  // The frame's time from the start, in 100-ns units.
  uint64_t FrameTime(uint64_t frame) const;
  // The frame whose period holds `offset` (from the start), and the number of frames due
  // before it.
  uint64_t FrameAt(uint64_t offset) const;
  uint64_t FramesBefore(uint64_t offset) const;
  // The frames written and dropped, with a warning past 1 % dropped.
  void LogDroppedFrames() const;
  void Run();
  bool DiskIsLow() const;
  // After a failed write: whether it failed because the disk is full (the writer says so,
  // or free space is below the margin).
  bool DiskIsFull(const std::string& failure) const;
  // Films frame `frame`, its picture grabbed now, `captureNS100` after the start.
  bool WriteFrame(uint64_t frame, uint64_t captureNS100);
  QVPath VideoPath() const;

  RecordingSettings m_settings;
  uint64_t m_start = 0;  // set by Begin, before the thread runs
  Screen m_screen;
  QVRDMP4Encoder m_writer;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_abort{false};
  std::atomic<uint64_t> m_endOffset{0};  // valid once m_stop is set
  std::atomic<bool> m_lowDisk{false};
  std::atomic<uint64_t> m_framesWritten{0};
  std::atomic<uint64_t> m_framesDropped{0};  // skipped because the thread fell behind
  bool m_failed = false;  // written by the thread, read after it is joined
  bool m_ended = false;
  std::vector<uint8_t> m_screenBuffer;
  std::vector<uint8_t> m_videoBuffer;
};

}  // namespace snapwell
