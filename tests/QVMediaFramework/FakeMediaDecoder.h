// A concrete decoder for the decoder base's tests: frame n is filled with byte n (mod 256),
// audio is one running byte counter cut into packets, and a shared log counts scans,
// seeks and decodes. Switches make frames fail, end the media or hold decoding.
#pragma once

#include "QVMediaDecoder.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qvtest {

// What a fake decoder did; shared with the test and kept after the decoder is gone.
class FakeDecoderLog {
 public:
  int KeyFrameScans() const;
  int FrameTimeScans() const;
  int Seeks() const;
  int Decodes() const;
  std::vector<int64_t> SeekFrames() const;
  std::vector<int64_t> Produced() const;  // frames decoded, in order
  std::set<std::thread::id> Threads() const;
  int InFlight() const;
  int InFlightAtDestruction() const;
  void ResetCounts();

  // While held, every decode waits inside the decoder until released.
  void Hold(bool on);
  // Waits (at most 10 s, a bound that only a broken decoder reaches) until `done` holds.
  template <class Predicate>
  bool WaitUntil(Predicate done) {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(*this); });
  }

 private:
  friend class FakeMediaDecoder;
  mutable std::recursive_mutex m_mutex;  // the accessors run inside WaitUntil's predicate too
  std::condition_variable_any m_changed;
  int m_keyFrameScans = 0;
  int m_frameTimeScans = 0;
  int m_decodes = 0;
  std::vector<int64_t> m_seekFrames;
  std::vector<int64_t> m_produced;
  std::set<std::thread::id> m_threads;
  bool m_hold = false;
  int m_inFlight = 0;
  int m_inFlightAtDestruction = -1;
};

struct FakeDecoderSetup {
  int64_t frameCount = 100;
  double frameRate = 30.0;
  int32_t frameSize = 16;
  std::vector<int32_t> keyFrames = {0, 30, 60};
  std::vector<uint64_t> frameTimes;  // not empty: variable frame rate with these times
  std::map<int64_t, QVErrorCodeEnum> frameResults;  // a frame's decode result (1: not filled)
  bool failKeyFrameScan = false;
  bool keepLastFrame = true;
  int16_t usePreviewThread = 1;
  int32_t packetSize = 8192;
  int32_t bytesPerSecond = 88200;
  int64_t packetCount = 1000;  // then 61
};

class FakeMediaDecoder : public QVMediaDecoder {
 public:
  FakeMediaDecoder(const QVString& workingFolder, const QVString& file, FakeDecoderSetup setup,
                   std::shared_ptr<FakeDecoderLog> log);
  ~FakeMediaDecoder() override;

  QVErrorCodeEnum GetNextAudioData(unsigned char* buffer, int32_t size, int32_t& got) override;

  using QVMediaDecoder::GetBitsPerPixel;
  using QVMediaDecoder::GetFrameNumberForTimeStamp;
  // The frame-by-number path, without post-processing.
  QVErrorCodeEnum FetchFrame(std::vector<unsigned char>& buffer, int64_t frame,
                             bool force = false);
  int64_t LastDecodedFrame() const { return m_lastDecodedFrame; }
  QVErrorCodeEnum ConstructionResult() const { return m_constructionResult; }
  int PostProcessingCalls() const { return m_postProcessingCalls; }
  uint64_t LastPostProcessingTime() const { return m_lastPostProcessingTime; }

 protected:
  QVErrorCodeEnum PopulateFrameTimeStampsFromVideo() override;
  QVErrorCodeEnum DoVideoFramePostProcessing(unsigned char* buffer, int32_t size,
                                             uint64_t timeNS100,
                                             IQVMouseHighlightData* highlight) override;

 private:
  QVErrorCodeEnum PopulateKeyFramesFromVideo() override;
  QVErrorCodeEnum GetVideoDataForFrameInternal(unsigned char* buffer, int32_t size,
                                               int64_t frame) override;
  QVErrorCodeEnum DecodeVideoData(QVProcessStateInfo state, unsigned char* buffer) override;
  QVErrorCodeEnum Produce(unsigned char* buffer, int64_t frame);

  FakeDecoderSetup m_setup;
  std::shared_ptr<FakeDecoderLog> m_log;
  int64_t m_position = -1;
  int64_t m_packetsGiven = 0;
  QVErrorCodeEnum m_constructionResult = kQVErrSuccess;
  int m_postProcessingCalls = 0;
  uint64_t m_lastPostProcessingTime = 0;
};

// A time inside frame n (its middle), so no rounding can move it to a neighbour.
uint64_t TimeOfFrame(int64_t frame, double frameRate = 30.0);

}  // namespace qvtest
