// Test doubles of the media pipeline's neighbours: a push target that records what reaches
// it, a media writer that records its calls (with fail and hold switches), and the writer
// settings records.
#pragma once

#include "IQVAudioEncoderSettings.h"
#include "IQVMediaWriter.h"
#include "IQVMuxerSettings.h"
#include "IQVPushSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "IQVVideoEncoderSettings.h"

#include "QVErrorCodeEnum.h"
#include "QVString.h"
#include "QVUINTSize.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

// What one sample looked like when it was pushed.
struct PushedSample {
  int type = -1;
  uint64_t time = 0;
  bool keyFrame = false;
  uint32_t size = 0;
  std::vector<unsigned char> bytes;
  const IQVMediaSample* address = nullptr;
  QVUINTSize frameSize;       // video only
  uint32_t bitsPerPixel = 0;  // video only
};

// A push source that records the pause requests that reach it.
class RecordingSource : public IQVPushSampleSource {
 public:
  QVErrorCodeEnum PausePushing() override {
    ++pauseCount;
    return pauseResult;
  }
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget*) override { return kQVErrSuccess; }
  QVErrorCodeEnum DisconnectOut() override { return kQVErrSuccess; }

  int pauseCount = 0;
  QVErrorCodeEnum pauseResult = kQVErrSuccess;
};

class RecordingTarget : public IQVPushSampleTarget {
 public:
  QVErrorCodeEnum BeginPushing() override;
  QVErrorCodeEnum PushSample(IQVMediaSample* sample) override;
  QVErrorCodeEnum SetDuration(uint64_t) override { return kQVErrSuccess; }
  QVErrorCodeEnum EndPushing() override;
  QVErrorCodeEnum PushingTerminated() override;
  unsigned char IsFull() override { return full; }
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource*) override { return kQVErrSuccess; }
  QVErrorCodeEnum DisconnectIn() override { return kQVErrSuccess; }

  // The times of the samples pushed, in order.
  std::vector<uint64_t> Times() const;

  int beginCount = 0;
  int endCount = 0;
  int terminatedCount = 0;
  QVErrorCodeEnum beginResult = kQVErrSuccess;
  QVErrorCodeEnum pushResult = kQVErrSuccess;  // what PushSample answers
  QVErrorCodeEnum endResult = kQVErrSuccess;
  unsigned char full = false;
  std::vector<PushedSample> samples;
};

// One call that reached the writer.
struct WriterCall {
  std::string name;  // "Video", "Audio", "Mouse", "CtrlKey", "Begin", "End"
  uint64_t time = 0;
  bool keyFrame = false;
  int32_t width = 0;
  int32_t bitsPerPixel = 0;
  uint32_t size = 0;
  float gain = 0.0f;
  int16_t flag = 0;  // show flag of a mouse sample, pressed state of a control key
  QVIntRect bounds;
  QVPoint hotSpot;
  QVMouseButtonEnum button = kQVMouseButtonNone;
  uint32_t clickCount = 0;
  std::vector<unsigned char> bytes;
};

// Shared between the test and its writer, which the encoder filter owns and deletes.
struct WriterRecord {
  std::mutex mutex;
  std::vector<WriterCall> calls;
  bool deleted = false;
  // Switches.
  QVErrorCodeEnum beginResult = kQVErrSuccess;
  QVErrorCodeEnum endResult = kQVErrSuccess;
  QVErrorCodeEnum writeResult = kQVErrSuccess;  // every write answers this...
  int failWriteNumber = -1;       // ...or only the write with this number (0 = the first)
  bool createOutputFile = false;  // BeginWriting creates the muxer's output file
  bool holdWrites = false;        // each write yields inside the call, widening overlaps
  // Observations.
  int writesSeen = 0;
  std::atomic<int> callsInProgress{0};
  std::atomic<int> mostCallsAtOnce{0};

  std::vector<std::string> CallNames();
  int Count(const std::string& name);
  std::vector<WriterCall> Calls(const std::string& name);
};

class FakeMediaWriter : public IQVMediaWriter {
 public:
  explicit FakeMediaWriter(std::shared_ptr<WriterRecord> record) : m_record(std::move(record)) {}
  ~FakeMediaWriter() override;

  QVErrorCodeEnum WriteVideoSample(unsigned char* frame, int32_t width, int32_t bitsPerPixel,
                                   uint64_t time, bool keyFrame) override;
  QVErrorCodeEnum WriteMouseDataSample(unsigned char* cursorBits, uint32_t size,
                                       int32_t bitsPerPixel, uint64_t time, QVIntRect bounds,
                                       QVPoint hotSpot, QVMouseButtonEnum button,
                                       uint32_t clickCount, int16_t show) override;
  QVErrorCodeEnum WriteAudioSample(unsigned char* pcm, uint32_t size, float gain) override;
  QVErrorCodeEnum WriteCtrlKeyDataSample(int16_t pressed, uint64_t time) override;
  QVErrorCodeEnum BeginWriting(IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
                               IQVMuxerSettings* muxer) override;
  QVErrorCodeEnum EndWriting() override;
  void SetAborted() override;

 private:
  QVErrorCodeEnum Write(WriterCall call);

  std::shared_ptr<WriterRecord> m_record;
};

struct FakeVideoSettings : IQVVideoEncoderSettings {
  explicit FakeVideoSettings(double rate = 30.0) : frameRate(rate) {}
  double GetFrameRate() const override { return frameRate; }
  double frameRate;
};

struct FakeAudioSettings : IQVAudioEncoderSettings {};

struct FakeMuxerSettings : IQVMuxerSettings {
  explicit FakeMuxerSettings(QVString path = QVString()) : outputPath(std::move(path)) {}
  QVString GetOutputFilePath() const override { return outputPath; }
  QVString outputPath;
};

}  // namespace qvtest
