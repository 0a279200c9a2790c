// The screen recorder: records the screen (or, without a display, a synthetic screen) with
// the pointer and the control key into a recording folder, one recording at a time per
// process, in "video mode": frames at the order's rate until EndRecording.
//
// A recording of prefix P into output path O writes O/mt/P.rdmp4/ with
// "SubRecordingVideo.mp4" (H.264, the capture size), its mouse and control-key side data
// (one sample of each per frame) and, when the order names an audio device (id >= 0),
// "SubAudioData.wav" (44,100 Hz, 16-bit, stereo).
//
// Frames are filmed on a thread of the recorder's own at the order's rate: frame n is due at
// the start plus n periods of the foundation's tick clock and stamped n periods. The screen
// is the picture of the foreground window when it provides one, else a moving test pattern;
// the pointer and the control key come from a timed input script (QVSnapwellSetInputScript).
// Before each frame after the first, free space below a margin (64 MiB) on the output's file
// system stops the recording cleanly: the sound ends with the picture, the files are
// completed and QVSnapwellStoppedForLowDiskSpace tells it. A write that finds the disk full ends it the same
// way. The video is written at its name in fragments of at most 1 s and the side data record
// by record, so a crash or a kill leaves both readable up to the last fragment; no failure
// removes them.
#pragma once

#include "QVSnapwellExport.h"

#include "QVIntRect.h"
#include "QVPath.h"
#include "QVRefcountedPtr.h"
#include "QVString.h"

#include <cstdint>

class QVMediaPublishMetaInfo;

// Thumbnails at chapter marks: when `m_takeThumbnail` is set, the next chapter mark writes
// the current picture as a JPEG at `m_thumbnailPath`, `m_thumbnailWidth` pixels wide (the
// height keeps the picture's aspect ratio).
struct QVSNAPWELL_EXPORT QVThumbnailOptions {
  bool m_takeThumbnail = false;
  QVString m_thumbnailPath;
  int32_t m_thumbnailWidth = 154;
};

// One event of the recorder; a query event expects the callback to fill `m_reply`.
struct QVSNAPWELL_EXPORT QVCallBack {
  uint32_t m_eventID = 0;
  uint32_t m_reply = 0;
};
using QVSnapwellCallBackFunc = void (*)(QVCallBack& event, void* userData);

// Events EndRecording emits, in this order, on its calling thread.
enum QVSnapwellEvent : uint32_t {
  kQVSnapwellShowConsumerProgress = 19,
  kQVSnapwellCheckConsumerProgress = 20,  // reply 1: the consumer is still busy
  kQVSnapwellUpdateConsumerProgress = 21,
  kQVSnapwellHideConsumerProgress = 22,
  kQVSnapwellPostProcessingStarted = 23,
  kQVSnapwellRecordingEnded = 24,
};

// The recorder's order.
class QVSNAPWELL_EXPORT QVVideoCaptureCommandData {
 public:
  void SetCaptureRectangle(const QVIntRect& rectangle) { m_captureRectangle = rectangle; }
  void SetCaptureRectangleBorderThickness(int thickness) { m_borderThickness = thickness; }
  void SetCallBackFunc(QVSnapwellCallBackFunc callback) { m_callback = callback; }
  void SetCallBackUserData(void* data) { m_callbackData = data; }
  void SetMonitorIndex(int index) { m_monitorIndex = index; }
  void SetOutputVideoPath(const QVPath& path) { m_outputPath = path; }
  void SetSelectedAudioDeviceID(int id) { m_audioDeviceID = id; }
  void SetQVThumbnailOptions(QVThumbnailOptions* options) { m_thumbnailOptions = options; }
  void SetOutputVideoFPS(double framesPerSecond) { m_framesPerSecond = framesPerSecond; }
  void SetVideoNamePrefix(const QVString& prefix) { m_prefix = prefix; }

  const QVIntRect& GetCaptureRectangle() const { return m_captureRectangle; }
  int GetCaptureRectangleBorderThickness() const { return m_borderThickness; }
  QVSnapwellCallBackFunc GetCallBackFunc() const { return m_callback; }
  void* GetCallBackUserData() const { return m_callbackData; }
  int GetMonitorIndex() const { return m_monitorIndex; }
  const QVPath& GetOutputVideoPath() const { return m_outputPath; }
  int GetSelectedAudioDeviceID() const { return m_audioDeviceID; }
  QVThumbnailOptions* GetQVThumbnailOptions() const { return m_thumbnailOptions; }
  double GetOutputVideoFPS() const { return m_framesPerSecond; }
  const QVString& GetVideoNamePrefix() const { return m_prefix; }

 private:
  QVIntRect m_captureRectangle;
  int m_borderThickness = 0;
  QVSnapwellCallBackFunc m_callback = nullptr;
  void* m_callbackData = nullptr;
  int m_monitorIndex = -1;
  QVPath m_outputPath;
  int m_audioDeviceID = -1;
  QVThumbnailOptions* m_thumbnailOptions = nullptr;
  double m_framesPerSecond = 15.0;
  QVString m_prefix;
};

// Starts recording as the order says, sharing `meta` with the other recordings of the
// talk (its video-started flag is set at the first frame). False when a recording runs
// already, the folder cannot be made, the screen cannot be opened, the audio device is
// unknown, or the output's free space is under the margin already (then
// QVSnapwellStoppedForLowDiskSpace is true).
QVSNAPWELL_EXPORT bool StartVideoModeRecording(QVVideoCaptureCommandData& order,
                                               QVRefcountedPtr<QVMediaPublishMetaInfo> meta);
// Marks a chapter at `time` (100-ns units of the recording); with the order's thumbnail
// flag set, also writes the thumbnail. False without a recording.
QVSNAPWELL_EXPORT bool VideoModeMarkChapterChange(QVVideoCaptureCommandData& order,
                                                  uint64_t time);
// Ends the running recording and returns when its files are complete, after emitting
// 23, 19, 20 (reading the reply), 21, 22 and 24 through the order's callback on the calling
// thread. False without a recording or when the recording failed (the log names the file).
QVSNAPWELL_EXPORT bool EndRecording();

// The pointer and control key of the recordings started from now on, as a timed input
// script: one event a line, "<ms> move <x> <y>" (screen pixels), "<ms> down", "<ms> up"
// (the left button), "<ms> ctrl down", "<ms> ctrl up", times in milliseconds from the start
// of the recording and never decreasing; blank lines and lines starting with '#' are
// skipped. An empty text removes the script. While none is set here, StartVideoModeRecording
// reads the file that the environment variable TENAREC_INPUT_SCRIPT names, when set (and
// fails when it cannot be read or parsed). Without a script the pointer stays in the middle
// of the screen with no button and no control key down. False, with "line N: ..." in
// `error` (when not null), when a line does not parse; the script set before stays.
QVSNAPWELL_EXPORT bool QVSnapwellSetInputScript(const QVString& text, QVString* error);
// True when the last recording (running or ended) stopped early because of low free space
// on its file system or a full disk; its files are kept and EndRecording returns true.
QVSNAPWELL_EXPORT bool QVSnapwellStoppedForLowDiskSpace();
