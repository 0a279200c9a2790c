// The one reading interface for a media file or a clip list: frames by time, details,
// audio and the play controls. Times are seconds here; implementations map them to their
// inner decoders. The caller owns the object.
#pragma once

#include "QVAudioResourceTypeEnum.h"
#include "QVGenericVideoPublisherExport.h"

#include "QVErrorCodeEnum.h"
#include "QVString.h"

#include <cstdint>

class IQVAudioDecoderData;
class IQVGeneralProgressCallBack;
class IQVMouseHighlightData;
class IQVVideoDecoderData;

class QVGENERICVIDEOPUBLISHER_EXPORT IQVGenericVideoDecoder {
 public:
  virtual ~IQVGenericVideoDecoder();
  virtual QVErrorCodeEnum GetExtractedAudioType(QVAudioResourceTypeEnum& type) = 0;
  virtual QVErrorCodeEnum ExtractAudio(const QVString& outputFile,
                                       IQVGeneralProgressCallBack* progress) = 0;
  virtual QVErrorCodeEnum GetVideoDataAtTime(unsigned char* buffer, int bufferSize,
                                             double seconds, bool force,
                                             IQVMouseHighlightData* highlight) = 0;
  virtual QVErrorCodeEnum GetVideoDetails(IQVVideoDecoderData* video,
                                          IQVAudioDecoderData* audio) = 0;
  virtual QVErrorCodeEnum GetVideoDetailsAtTime(double seconds, IQVVideoDecoderData* video,
                                                IQVAudioDecoderData* audio) = 0;
  virtual int16_t IsInPreviewMode() = 0;
  virtual void SetMouseOverlay(int16_t on) = 0;
  virtual QVErrorCodeEnum Play() = 0;
  virtual QVErrorCodeEnum Pause() = 0;
  virtual QVErrorCodeEnum Stop() = 0;
  virtual QVErrorCodeEnum SeekTo(int positionMS) = 0;
  virtual QVErrorCodeEnum Reload() = 0;
  virtual void SetParam(int param, int value) = 0;
  // Ends any decoding ahead on a thread of the inner decoders (their threads joined); the
  // next requests in order start it again. Nothing for decoders that do not decode ahead.
  virtual void StopDecodingAhead() {}
};
