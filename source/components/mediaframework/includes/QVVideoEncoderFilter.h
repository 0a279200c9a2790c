// The sink of an MP4 push graph: hands every video, audio, mouse and control-key sample to
// its media writer, forcing a key frame on the frame nearest each chapter mark. It opens
// the writer when built, ends it at the end of the stream and discards the output when
// the stream is aborted. Owns the writer from a successful construction on. Any number of
// sources may feed it, from different threads: one lock serialises them.
#pragma once

#include "IQVPushSampleTarget.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVMutex.h"
#include "QVString.h"

#include <cstdint>

class IQVAudioEncoderSettings;
class IQVMediaWriter;
class IQVMuxerSettings;
class IQVVideoEncoderSettings;

class QVMEDIAFRAMEWORK_EXPORT QVVideoEncoderFilter : public IQVPushSampleTarget,
                                                     public QVMediaFilterBase {
 public:
  // Throws std::exception when the writer, the video or the muxer record is null, when the
  // frame rate gives no usable frame duration, or when the writer does not open; the
  // writer then stays its creator's. The audio record may be null.
  QVVideoEncoderFilter(IQVMediaWriter* writer, IQVVideoEncoderSettings* video,
                       IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer);
  ~QVVideoEncoderFilter() override;

  QVErrorCodeEnum BeginPushing() override;
  // The writer's result, or 42 (null sample, wrong kind) or 1 (no meta information).
  QVErrorCodeEnum PushSample(IQVMediaSample* sample) override;
  QVErrorCodeEnum SetDuration(uint64_t durationNS100) override;
  // Normal end: ends the writer. The result is the writer's EndWriting result, or else
  // the first write failure before the writer was first ended, so a failed publish never
  // ends as a success. May be called more than once.
  QVErrorCodeEnum EndPushing() override;
  // Abort: tells the writer its output is not wanted and ends it once. A file under the
  // output's name that this graph made is deleted (1 when it cannot be); one that was
  // there before the graph began stays as it was.
  QVErrorCodeEnum PushingTerminated() override;
  // The writer's account of why it could not begin or end (empty when it cannot say).
  QVString GetWriterFailureText();
  unsigned char IsFull() override;
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource* source) override;
  QVErrorCodeEnum DisconnectIn() override;

 private:
  // The key-frame flag to write for a video frame: its own, or true when it is the frame
  // nearest the first waiting chapter (which is then used up).
  bool ApplyChapterRule(bool ownKeyFrame, uint64_t time);
  QVErrorCodeEnum WriteSample(IQVMediaSample* sample);
  // Ends the writer and stops counting write failures.
  QVErrorCodeEnum EndWriter();

  QVString m_outputPath;
  bool m_outputExisted = false;  // a file had the output's name before the writer began
  bool m_terminated = false;
  QVMutex m_lock;
  IQVMediaWriter* m_writer = nullptr;
  uint64_t m_frameDuration = 0;
  bool m_writingEnded = false;
  QVErrorCodeEnum m_firstWriteFailure = kQVErrSuccess;
};
