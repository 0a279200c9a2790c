// The plain MP4 writer: H.264 video (libx264, level and quality from the settings) and AAC
// sound in one file. One writer writes one file: BeginWriting opens it under a temporary
// name in the target's folder, EndWriting completes it and gives it its name, so a file
// under the user's name is always whole. Called one call at a time (the encoder filter's
// lock serialises its callers).
//
// Pictures and sound go to an encoding thread of the writer's own through a bounded queue:
// a write copies the picture (the file's width of each row) and returns, while the thread
// converts and encodes the queued frames in order with x264's own threads. A failure of
// encoding or writing shows on the caller's next write (1) and at the latest at
// EndWriting, which waits for the queue and returns 1.
#pragma once

#include "IQVMediaWriter.h"
#include "QVMP4EncoderExport.h"

#include "QVErrorCodeEnum.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct QVMP4WriterData;

class QVMP4ENCODER_EXPORT QVMP4Writer : public IQVMediaWriter {
 public:
  // indexAtFront: the file's index precedes its media data, so a player can start before
  //   the whole file has arrived.
  // bottomUpFrames: the first row of each frame in memory is the bottom row of the picture
  //   (OpenGL's read-back, as the publishing renderer delivers it); otherwise the top row.
  //   Either way the picture comes out upright.
  // withAudio: the file gets an AAC stream when audio settings are given. A file without
  //   one (a recording that keeps its sound in a WAV file beside it) takes sound and drops
  //   it, as its graph still carries the sound there.
  QVMP4Writer(bool indexAtFront, bool bottomUpFrames, bool withAudio);
  ~QVMP4Writer() override;  // a file never ended is discarded
  QVMP4Writer(const QVMP4Writer&) = delete;
  QVMP4Writer& operator=(const QVMP4Writer&) = delete;

  // The frame: packed rows of width × bitsPerPixel / 8 bytes (24: blue, green, red; 32:
  // blue, green, red, alpha), the settings' height of them. A frame wider than the
  // settings is cut to them on the right; a narrower one, another pixel size, a row of
  // 2 GB or more or a null frame gives 42. The time (100-ns units from the first frame) places the
  // frame in frames of the settings' rate; a frame whose place is taken gets the next one. A key
  // frame is written as an IDR frame. 39 outside BeginWriting…EndWriting, 1 when an earlier
  // frame or sound block could not be encoded or written (the frame is then not queued).
  // Waits while the queue is full.
  QVErrorCodeEnum WriteVideoSample(unsigned char* frame, int32_t width, int32_t bitsPerPixel,
                                   uint64_t time, bool keyFrame) override;
  // A plain MP4 holds no mouse or control-key data: 1.
  QVErrorCodeEnum WriteMouseDataSample(unsigned char* cursorBits, uint32_t size,
                                       int32_t bitsPerPixel, uint64_t time, QVIntRect bounds,
                                       QVPoint hotSpot, QVMouseButtonEnum button,
                                       uint32_t clickCount, int16_t show) override;
  // Sound is a byte stream of 16-bit PCM in the settings' rate and channels, placed after
  // the bytes before it; a block may end inside a sample frame. The gain scales the
  // samples completed by this block (clipped). 39 when the file is not open, 42 for a null
  // buffer or a gain that is not finite, 1 when an earlier write failed (as for pictures).
  QVErrorCodeEnum WriteAudioSample(unsigned char* pcm, uint32_t size, float gain) override;
  QVErrorCodeEnum WriteCtrlKeyDataSample(int16_t pressed, uint64_t time) override;
  // Needs a QVH264VideoSettings and a QVMP4MuxerSettings, and a QVAACAudioSettings or null
  // (no sound). The video record is corrected as QVMP4EncoderUtils does, on a copy. 0 when
  // the file is open; 1 for records of another kind, settings that cannot be encoded
  // (a size below 2, an unknown level, sound other than 16 bits, a rate AAC lacks), a folder
  // where no file can be made, or a writer that has already begun.
  QVErrorCodeEnum BeginWriting(IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
                               IQVMuxerSettings* muxer) override;
  // Flushes both encoders (the last, partial AAC frame included), writes the index and
  // gives the file its name. After SetAborted it discards the file instead. Further calls
  // return the first call's result; 1 when the file could not be completed (a file already
  // under its name then stays as it was), 39 before BeginWriting.
  QVErrorCodeEnum EndWriting() override;
  // The output is not wanted: EndWriting discards it; writes are refused from now on and
  // frames still queued are dropped.
  void SetAborted() override;
  // After a BeginWriting that failed, or after EndWriting when a write, the encoding or the
  // completion failed (also when the file was then aborted): why, in the system's or
  // FFmpeg's words ("write '/v/talk.mp4': No space left on device"). Empty otherwise.
  QVString GetFailureText() const override;
  // The check is asked with the temporary file's path; a live file is not checked.
  void SetCheckBeforeNaming(QVWrittenFileCheck check) override;

  // Frames waiting for the encoding thread at most, before BeginWriting; 0 encodes on the
  // caller's thread (the comparison in the benchmark).
  static constexpr size_t kDefaultEncodingQueueDepth = 3;
  void SetEncodingQueueDepth(size_t frames);
  // Test seams: a held encoding thread takes no frame (EndWriting waits for it, so release
  // it first; SetAborted and destruction do not); frames waiting now and at most so far;
  // a wait until a write waits for room.
  void HoldEncodingForTesting(bool hold);
  size_t QueuedFramesForTesting() const;
  size_t MostQueuedFramesForTesting() const;
  void WaitForBlockedWriteForTesting() const;
  // The encoders of this process allocated and not yet freed (two for a file with sound).
  static int OpenEncodersForTesting();

 protected:
  // True between a successful BeginWriting and EndWriting or SetAborted.
  bool IsWriting() const;
  bool IsAborted() const;
  // Before BeginWriting: the file is a live recording, written at its name in fragments
  // and kept when anything fails (the recorded-MP4 writer's SetLiveRecording).
  void SetLiveFile(bool live);

 private:
  QVErrorCodeEnum Refuse(const char* reason);

  std::unique_ptr<QVMP4WriterData> m_data;
};
