// A media writer: receives the samples of one graph and writes one output file. The
// writers themselves (plain MP4, MP4 with mouse and control-key data) live in the MP4
// library; the encoder filter owns one and calls it one call at a time.
#pragma once

#include "QVMediaFrameworkExport.h"
#include "QVMouseButtonEnum.h"

#include "QVErrorCodeEnum.h"
#include "QVIntRect.h"
#include "QVPoint.h"
#include "QVString.h"

#include <cstdint>
#include <functional>

class IQVAudioEncoderSettings;
class IQVMuxerSettings;
class IQVVideoEncoderSettings;

// Reads back a complete output under the path it was written to (not yet its name): empty
// when it stands, else why it does not, in words for the person.
using QVWrittenFileCheck = std::function<QVString(const QVString& writtenPath)>;

class QVMEDIAFRAMEWORK_EXPORT IQVMediaWriter {
 public:
  virtual ~IQVMediaWriter() = default;
  virtual QVErrorCodeEnum WriteVideoSample(unsigned char* frame, int32_t width,
                                           int32_t bitsPerPixel, uint64_t time, bool keyFrame) = 0;
  virtual QVErrorCodeEnum WriteMouseDataSample(unsigned char* cursorBits, uint32_t size,
                                               int32_t bitsPerPixel, uint64_t time,
                                               QVIntRect bounds, QVPoint hotSpot,
                                               QVMouseButtonEnum button, uint32_t clickCount,
                                               int16_t show) = 0;
  // No time: the writer places audio by its byte count.
  virtual QVErrorCodeEnum WriteAudioSample(unsigned char* pcm, uint32_t size, float gain) = 0;
  virtual QVErrorCodeEnum WriteCtrlKeyDataSample(int16_t pressed, uint64_t time) = 0;
  // 0 means the output is open. The audio record may be null.
  virtual QVErrorCodeEnum BeginWriting(IQVVideoEncoderSettings* video,
                                       IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer) = 0;
  virtual QVErrorCodeEnum EndWriting() = 0;
  // The output is not wanted: EndWriting discards what was written and leaves a file
  // already under the output's name as it was.
  virtual void SetAborted() = 0;
  // Why BeginWriting or EndWriting failed, in the words of the system or the library that
  // refused (for the log and the user); empty when nothing failed or the writer cannot say.
  virtual QVString GetFailureText() const { return QVString(); }
  // Before BeginWriting: EndWriting asks `check` about the complete file before it gives it
  // the output's name, and fails with the check's words when it refuses, leaving a file
  // already under that name as it was. A writer that names no file of its own ignores it.
  virtual void SetCheckBeforeNaming(QVWrittenFileCheck /*check*/) {}
};
