/*
 * Stands in for a real decoder in tests of the base class: it makes up frames and audio from a
 * setup and records in a shared log what it was asked to do. A seek or a decode sets the position
 * and ends in Produce, which fills the buffer with a value taken from the frame number. Test
 * threads read the log while decoding threads write it, so both sides take its mutex. The log is
 * held by shared pointer and can be read after the decoder is gone.
 */
#include "FakeMediaDecoder.h"

#include <cstring>
#include <utility>

namespace qvtest {

int FakeDecoderLog::KeyFrameScans() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_keyFrameScans;
}
int FakeDecoderLog::FrameTimeScans() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_frameTimeScans;
}
int FakeDecoderLog::Seeks() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return static_cast<int>(m_seekFrames.size());
}
int FakeDecoderLog::Decodes() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_decodes;
}
// Returns a copy made under the lock, so a test can walk through it while decoding threads go on
// adding frames.
std::vector<int64_t> FakeDecoderLog::SeekFrames() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_seekFrames;
}
std::vector<int64_t> FakeDecoderLog::Produced() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_produced;
}
std::set<std::thread::id> FakeDecoderLog::Threads() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_threads;
}
int FakeDecoderLog::InFlight() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_inFlight;
}
int FakeDecoderLog::InFlightAtDestruction() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_inFlightAtDestruction;
}
// Clears decodes, seeks and produced frames only. The in-flight count must stay, because a frame
// now in Produce will still subtract itself from it.
void FakeDecoderLog::ResetCounts() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_decodes = 0;
  m_seekFrames.clear();
  m_produced.clear();
}
// While this is on, each frame that enters Produce stops there until it is switched off. The
// waiting threads recheck the flag only when woken, hence the notify.
void FakeDecoderLog::Hold(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_hold = on;
  m_changed.notify_all();
}

FakeMediaDecoder::FakeMediaDecoder(const QVString& workingFolder, const QVString& file,
                                   FakeDecoderSetup setup, std::shared_ptr<FakeDecoderLog> log)
    : QVMediaDecoder(workingFolder, file, kQVVideoFourCC32Bit),
      m_setup(std::move(setup)),
      m_log(std::move(log)) {
  IQVVideoDecoderData& video = *m_videoDetails;
  video.m_frameRate = m_setup.frameRate;
  video.m_frameCount = m_setup.frameCount;
  video.m_frameSizeBytes = m_setup.frameSize;
  m_audioDetails->m_maxPacketSize = m_setup.packetSize;
  m_audioDetails->m_bytesPerSecond = m_setup.bytesPerSecond;
  m_usePreviewThread = m_setup.usePreviewThread;
  if (!m_setup.frameTimes.empty()) {
    m_skipFrameTimeStamps = false;
    video.m_isConstantFrameRate = false;
  }
  // Runs in this constructor because the overrides below cannot be reached while the base class is
  // still being constructed. The first error is kept, and the time stamps are skipped after a
  // failed key frame scan.
  m_constructionResult = PopulateKeyFrames();
  if (m_constructionResult == kQVErrSuccess) {
    m_constructionResult = PopulateFrameTimeStamps();
  }
  if (m_setup.keepLastFrame) {
    m_keepLastFrame = 1;
    UpdateCacheLastDecodedFrameDetails();
  }
}

FakeMediaDecoder::~FakeMediaDecoder() {
  // Has to come first, while this class's overrides and members still exist. The count taken
  // afterwards shows whether a frame was still being produced.
  DoPreDestructOperations();
  std::lock_guard<std::recursive_mutex> lock(m_log->m_mutex);
  m_log->m_inFlightAtDestruction = m_log->m_inFlight;
}

// The buffer is not resized here, so the caller must make it at least frameSize bytes long, the
// amount Produce fills.
QVErrorCodeEnum FakeMediaDecoder::FetchFrame(std::vector<unsigned char>& buffer, int64_t frame,
                                             bool force) {
  return GetVideoDataForFrameNoPostProcessing(buffer.data(), static_cast<int32_t>(buffer.size()),
                                              frame, force);
}

QVErrorCodeEnum FakeMediaDecoder::GetNextAudioData(unsigned char* buffer, int32_t size,
                                                   int32_t& got) {
  got = 0;
  if (m_packetsGiven >= m_setup.packetCount) {
    return kQVErrEndOfMedia;
  }
  // A buffer that is too small does not use up the packet, so a retry with a larger one gets the
  // same data.
  if (size < m_setup.packetSize) {
    return kQVErrFailed;
  }
  // The byte values run on across packets: with packets of 300 bytes the second starts at 300 &
  // 0xFF = 44, so a lost or repeated packet shows in the data.
  const int64_t first = m_packetsGiven * m_setup.packetSize;
  for (int32_t i = 0; i < m_setup.packetSize; ++i) {
    buffer[i] = static_cast<unsigned char>((first + i) & 0xFF);
  }
  ++m_packetsGiven;
  got = m_setup.packetSize;
  return kQVErrSuccess;
}

QVErrorCodeEnum FakeMediaDecoder::PopulateKeyFramesFromVideo() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_log->m_mutex);
    ++m_log->m_keyFrameScans;
  }
  if (m_setup.failKeyFrameScan) {
    return kQVErrFailed;
  }
  for (int32_t key : m_setup.keyFrames) {
    m_videoDetails->m_keyFrameNumbers.push_back(key);
    // The start time of the key frame in units of 100 ns: frame 30 at 30 frames a second gives
    // 10000000, one second.
    m_videoDetails->m_keyFrameTimes.insert(
        static_cast<uint64_t>(key * 10000000.0 / m_setup.frameRate));
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum FakeMediaDecoder::PopulateFrameTimeStampsFromVideo() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_log->m_mutex);
    ++m_log->m_frameTimeScans;
  }
  for (uint64_t time : m_setup.frameTimes) {
    m_videoDetails->m_frameTimes[time] = -1;  // the base numbers them
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum FakeMediaDecoder::DoVideoFramePostProcessing(unsigned char*, int32_t,
                                                             uint64_t timeNS100,
                                                             IQVMouseHighlightData*) {
  ++m_postProcessingCalls;
  m_lastPostProcessingTime = timeNS100;
  return kQVErrSuccess;
}

QVErrorCodeEnum FakeMediaDecoder::GetVideoDataForFrameInternal(unsigned char* buffer, int32_t,
                                                               int64_t frame) {
  {
    // The lock ends with this block, before Produce is called. The mutex is recursive and a wait
    // releases it only once, so an outer lock would keep Hold from ever getting in.
    std::lock_guard<std::recursive_mutex> lock(m_log->m_mutex);
    m_log->m_seekFrames.push_back(frame);
  }
  m_position = frame;
  return Produce(buffer, frame);
}

QVErrorCodeEnum FakeMediaDecoder::DecodeVideoData(QVProcessStateInfo, unsigned char* buffer) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_log->m_mutex);
    ++m_log->m_decodes;
  }
  // Decoding needs an earlier position to go on from and stops at the end: with 10 frames,
  // position 8 yields frame 9 and position 9 fails. The attempt has been counted by then.
  if (m_position < 0 || m_position + 1 >= m_setup.frameCount) {
    return kQVErrFailed;
  }
  return Produce(buffer, ++m_position);
}

QVErrorCodeEnum FakeMediaDecoder::Produce(unsigned char* buffer, int64_t frame) {
  {
    std::unique_lock<std::recursive_mutex> lock(m_log->m_mutex);
    ++m_log->m_inFlight;
    m_log->m_threads.insert(std::this_thread::get_id());
    m_log->m_changed.notify_all();
    // The wait gives up the mutex, so a test can see the raised in-flight count and then call
    // Hold(false).
    m_log->m_changed.wait(lock, [this] { return !m_log->m_hold; });
  }
  const auto special = m_setup.frameResults.find(frame);
  const QVErrorCodeEnum result =
      special == m_setup.frameResults.end() ? kQVErrSuccess : special->second;
  // Any result other than kQVErrFailed still delivers a picture. The fill value repeats every 256
  // frames, so frame 258 looks like frame 2.
  if (result != kQVErrFailed) {
    std::memset(buffer, static_cast<int>(frame & 0xFF), m_setup.frameSize);
  }
  std::lock_guard<std::recursive_mutex> lock(m_log->m_mutex);
  // Frames with a failing result are listed too, so this is the order of attempts.
  m_log->m_produced.push_back(frame);
  --m_log->m_inFlight;
  m_log->m_changed.notify_all();
  return result;
}

uint64_t TimeOfFrame(int64_t frame, double frameRate) {
  // Half a frame is added to land in the middle of the frame: frame 3 at 10 frames a second gives
  // 3500000, between 3000000 and 4000000.
  return static_cast<uint64_t>((static_cast<double>(frame) + 0.5) * 10000000.0 / frameRate);
}

}  // namespace qvtest
