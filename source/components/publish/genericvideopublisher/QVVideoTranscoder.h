// Converts a recorded MP4 (with its mouse and control-key data) into a plain H.264/AAC MP4:
// decodes it frame by frame and second by second and pushes both into a transcoding
// publisher. Runs on the caller's thread; one run at a time per transcoder.
#pragma once

#include "QVGenericVideoPublisherExport.h"

#include "QVErrorCodeEnum.h"
#include "QVString.h"

#include <cstdint>

class IQVAudioEncoderSettings;
class IQVGeneralProgressCallBack;
class IQVMuxerSettings;
class IQVVideoEncoderSettings;

class QVGENERICVIDEOPUBLISHER_EXPORT QVVideoTranscoder {
 public:
  // Input: recorded MP4 with side data. Output: MP4 with H.264 video and AAC audio.
  enum VideoTypeEnum : int32_t { kRecordedMP4 = 0, kH264AACMP4 = 0 };

  QVVideoTranscoder() = default;
  virtual ~QVVideoTranscoder() = default;
  QVVideoTranscoder(const QVVideoTranscoder&) = delete;
  QVVideoTranscoder& operator=(const QVVideoTranscoder&) = delete;

  // The output is written to the muxer record's file; `outputFile` is only checked. Audio
  // settings and progress may be null. 2 when cancelled (no output file is left).
  QVErrorCodeEnum StartTranscoding(VideoTypeEnum inputKind, VideoTypeEnum outputKind,
                                   const QVString& inputFile, const QVString& outputFile,
                                   IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
                                   IQVMuxerSettings* muxer, IQVGeneralProgressCallBack* progress);

  bool IsBusy() const { return m_busy; }

 private:
  QVErrorCodeEnum StartMP4H264AACTranscoding(const QVString& inputFile,
                                             const QVString& outputFile,
                                             IQVVideoEncoderSettings* video,
                                             IQVAudioEncoderSettings* audio,
                                             IQVMuxerSettings* muxer,
                                             IQVGeneralProgressCallBack* progress);

  bool m_busy = false;
};
