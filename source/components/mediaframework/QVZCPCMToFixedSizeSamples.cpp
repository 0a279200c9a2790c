/*
 * Cuts a stream of PCM audio blocks into chunks of one fixed size and pushes them to the target.
 * PushSample checks a block, compares its time with the end of the previous one, fills larger gaps
 * with silence and copies the bytes into m_buffer; whenever that buffer is full,
 * InternalPushSample sends it as a new sample. Output times are counted from the chunks sent, not
 * copied from the input, so the inserted silence is what keeps the two in step. The chunk size
 * must be set, both sides connected and BeginPushing called before samples are accepted;
 * EndPushing sends the last, partly filled chunk.
 */
#include "QVZCPCMToFixedSizeSamples.h"

#include "QVAudioSample.h"
#include "QVFLVPubLogger.h"
#include "detail/QVLinkLog.h"

#include "QVLock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// 8 bits per byte × 10,000,000 ticks per second.
constexpr uint64_t kBitTicksPerSecond = 80000000;
constexpr int64_t kDriftLimit = 8192;
const char* const kCategory = "FLV Publish";

// Takes a setter's value once.
template <class T>
QVErrorCodeEnum SetOnce(T& field, bool& isSet, T value) {
  if (isSet) {
    return kQVErrAlreadySet;
  }
  field = value;
  isSet = true;
  return kQVErrSuccess;
}

// A 128-bit magnitude, for the gap arithmetic: the 32-bit build has no 128-bit integer.
struct QVWideMagnitude {
  uint64_t hi;
  uint64_t lo;
};

QVWideMagnitude Times(QVWideMagnitude v, uint32_t factor) {
  // Multiplies by 32-bit halves so that no partial product overflows 64 bits; each upper half is
  // carried into the next step. Bits beyond 128 are dropped.
  const uint64_t low = (v.lo & 0xFFFFFFFFu) * factor;
  const uint64_t high = (v.lo >> 32) * factor + (low >> 32);
  return {v.hi * factor + (high >> 32), (high << 32) | (low & 0xFFFFFFFFu)};
}

// Long division by 32-bit digits, rounding toward zero.
QVWideMagnitude Over(QVWideMagnitude v, uint32_t divisor) {
  uint64_t digits[4] = {v.hi >> 32, v.hi & 0xFFFFFFFFu, v.lo >> 32, v.lo & 0xFFFFFFFFu};
  uint64_t remainder = 0;
  for (uint64_t& digit : digits) {
    // The remainder is below the divisor, so each quotient digit fits in 32 bits again. The
    // divisor must not be zero; the callers here use 8 and 10,000,000.
    const uint64_t current = (remainder << 32) | digit;
    digit = current / divisor;
    remainder = current % divisor;
  }
  return {(digits[0] << 32) | digits[1], (digits[2] << 32) | digits[3]};
}

// (late × rate × bits / 8) × channels / 10,000,000 in 128 bits, each division rounding
// toward zero, and the result's low 64 bits: a far-off time stays defined.
int64_t GapBytes(int64_t late, uint32_t rate, uint32_t bits, uint32_t channels) {
  const bool negative = late < 0;
  // Negated as unsigned, because the most negative int64_t has no positive counterpart.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(late) : static_cast<uint64_t>(late);
  QVWideMagnitude v{0, magnitude};
  // For 100,000 ticks late at 44,100 Hz, 16 bits and 2 channels, this line gives 8,820,000,000 and
  // the next 1,764 bytes.
  v = Over(Times(Times(v, rate), bits), 8);
  v = Over(Times(v, channels), 10000000);
  return static_cast<int64_t>(negative ? 0 - v.lo : v.lo);
}

}  // namespace

QVZCPCMToFixedSizeSamples::QVZCPCMToFixedSizeSamples() : m_logger(QVFLVPubLogger::GetLogger()) {}

QVZCPCMToFixedSizeSamples::~QVZCPCMToFixedSizeSamples() { delete[] m_buffer; }

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::SetChunkSize(uint32_t bytes) {
  if (bytes == 0 && !m_chunkSizeSet) {
    return kQVErrBadArgument;  // a chunk of nothing would never fill
  }
  return SetOnce(m_chunkSize, m_chunkSizeSet, bytes);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::SetBitsPerSample(uint32_t bits) {
  return SetOnce(m_bitsPerSample, m_bitsPerSampleSet, bits);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::SetSampleRate(uint32_t rate) {
  return SetOnce(m_sampleRate, m_sampleRateSet, rate);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::SetNumChannels(uint32_t channels) {
  return SetOnce(m_numChannels, m_numChannelsSet, channels);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::SetAudioGain(float gain) {
  return SetOnce(m_gain, m_gainSet, gain);
}

bool QVZCPCMToFixedSizeSamples::IsLinked() const {
  // The source counts too, although pushing uses only the target: samples are refused until both
  // sides are connected.
  return m_inConnected && m_outConnected && m_target != nullptr;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::PausePushing() {
  if (!m_outConnected || !m_inConnected || m_source == nullptr) {
    return kQVErrNotSet;
  }
  return m_source->PausePushing();
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::ResumePushing() {
  // Unlike PausePushing, nothing is passed on to the source; the result only tells whether both
  // links are up.
  return m_outConnected && m_inConnected && m_source != nullptr ? kQVErrSuccess : kQVErrNotSet;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::ConnectOut(IQVPushSampleTarget* target) {
  QVLock lock(m_lock);
  return qvmedia_detail::Link(m_target, m_outConnected, target, m_logger);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::DisconnectOut() {
  QVLock lock(m_lock);
  return qvmedia_detail::Unlink(m_target, m_outConnected);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::ConnectIn(IQVPushSampleSource* source) {
  QVLock lock(m_lock);
  return qvmedia_detail::Link(m_source, m_inConnected, source, m_logger);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::DisconnectIn() {
  QVLock lock(m_lock);
  return qvmedia_detail::Unlink(m_source, m_inConnected);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::BeginPushing() {
  m_begun = true;
  return IsLinked() ? m_target->BeginPushing() : kQVErrNotSet;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::SetDuration(uint64_t) { return kQVErrSuccess; }

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::EndPushing() {
  if (!IsLinked()) {
    return kQVErrNotSet;
  }
  // Zeros complete the open chunk, which makes AddToBuffer push it. This has to come before the
  // target's EndPushing, or the tail would arrive after the end. At position 0 nothing is waiting,
  // so no chunk of pure silence is added.
  if (m_buffer != nullptr && m_fillPosition > 0) {
    AddZerosToBuffer(m_capacity - m_fillPosition);
  }
  m_begun = false;
  return m_target->EndPushing();
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::PushingTerminated() {
  if (!IsLinked()) {
    return kQVErrNotSet;
  }
  // Unlike EndPushing, this does not send the partly filled chunk.
  m_begun = false;
  return m_target->PushingTerminated();
}

unsigned char QVZCPCMToFixedSizeSamples::IsFull() { return IsLinked() ? m_target->IsFull() : true; }

uint64_t QVZCPCMToFixedSizeSamples::BitsPerSecond() const {
  return uint64_t{m_numChannels} * m_sampleRate * m_bitsPerSample;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::PushSample(IQVMediaSample* sample) {
  if (!m_begun || !IsLinked() || !m_chunkSizeSet) {
    return kQVErrNotSet;
  }
  // Allocated with the first sample, when the chunk size is known to be set and, thanks to
  // SetChunkSize, not zero.
  if (m_buffer == nullptr) {
    m_buffer = new (std::nothrow) unsigned char[m_chunkSize];
    if (m_buffer == nullptr) {
      m_capacity = 0;
      return kQVErrNoRoom;
    }
    m_capacity = m_chunkSize;
  }
  auto* audio = sample != nullptr && sample->GetType() == kQVMediaSampleAudio
                    ? dynamic_cast<QVAudioSample*>(sample)
                    : nullptr;
  if (audio == nullptr || audio->GetAudioType() != kQVAudioSamplePCM) {
    return kQVErrBadArgument;
  }
  // A format without channels, rate or bits has no duration: refused before it divides
  // by zero or becomes the filter's.
  if (audio->GetNumChannels() == 0 || audio->GetSampleRate() == 0 ||
      audio->GetBitsPerSample() == 0) {
    return kQVErrBadArgument;
  }
  // These take effect only where no value was set before. Later blocks get kQVErrAlreadySet, which
  // is ignored, so the format and gain set first stay in force.
  SetNumChannels(audio->GetNumChannels());
  SetBitsPerSample(audio->GetBitsPerSample());
  SetSampleRate(audio->GetSampleRate());
  SetAudioGain(audio->GetAudioGain());
  // The block's own values are not zero, but a setter called earlier may have stored a zero, and
  // the divisions below need a nonzero rate.
  if (BitsPerSecond() == 0) {
    return kQVErrBadArgument;
  }
  if (m_chunkDuration == 0) {
    // In ticks, rounded down: 3,840 bytes at 48,000 Hz, 16 bits and 2 channels last 200,000 ticks,
    // or 20 ms.
    m_chunkDuration = uint64_t{m_chunkSize} * kBitTicksPerSecond / BitsPerSecond();
  }
  const uint32_t size = audio->GetSampleSize();
  if (size == 0) {
    return kQVErrSuccess;
  }

  // Gap in bytes between where this block starts and where the last one ended: positive
  // when late, negative when overlapping. Wide arithmetic keeps a far-off time defined.
  const uint64_t time = audio->GetSampleTime();
  // The unsigned difference read as signed gives early blocks a negative value: time 900 against
  // an expected 1,000 is -100.
  const int64_t late = static_cast<int64_t>(time - m_expectedInputTime);
  const int32_t gap =
      static_cast<int32_t>(GapBytes(late, m_sampleRate, m_bitsPerSample, m_numChannels));
  // Small gaps are only summed up, so timestamp jitter inserts nothing. With a drift of 8,000, a
  // gap of 400 raises it to 8,400; the next block, even with gap 0, finds it over the limit and
  // takes the other branch, which inserts 8,400 zero bytes and restarts the drift at 0.
  if (gap <= kDriftLimit && m_drift >= -kDriftLimit && m_drift <= kDriftLimit) {
    m_drift += gap;
  } else {
    int32_t silence = static_cast<int32_t>(gap + m_drift);
    m_drift = 0;
    if (silence <= 3) {
      m_drift = silence;  // negative drift is carried, never corrected by dropping audio
    } else {
      // Whole groups of four bytes keep 16-bit stereo frames aligned: 10,003 becomes 10,000.
      silence -= silence % 4;
      AddZerosToBuffer(static_cast<uint64_t>(silence));
    }
  }
  const QVErrorCodeEnum result = AddSampleDatatoBuffer(audio->GetSampleBuffer(), size);
  // Based on this block's own time, not on the previous expectation, so each gap is measured once
  // and only m_drift accumulates.
  m_expectedInputTime = time + uint64_t{size} * kBitTicksPerSecond / BitsPerSecond();
  return result;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::AddZerosToBuffer(uint64_t count) {
  return AddToBuffer(nullptr, count);
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::AddSampleDatatoBuffer(const unsigned char* data,
                                                                 uint32_t size) {
  if (data == nullptr) {
    return kQVErrBadArgument;
  }
  return AddToBuffer(data, size);
}

// Null data means zeros. The buffer must exist with a capacity above zero, or the loop would never
// advance. With a capacity of 4,096 and a position of 4,000, 300 bytes are split: 96 complete the
// chunk and 204 open the next one.
QVErrorCodeEnum QVZCPCMToFixedSizeSamples::AddToBuffer(const unsigned char* data, uint64_t size) {
  QVErrorCodeEnum result = kQVErrSuccess;
  uint64_t placed = 0;
  while (placed < size) {
    const uint64_t room = m_capacity - m_fillPosition;
    const uint64_t count = std::min(room, size - placed);
    if (data != nullptr) {
      std::memcpy(m_buffer + m_fillPosition, data + placed, count);
    } else {
      std::memset(m_buffer + m_fillPosition, 0, count);
    }
    m_fillPosition += static_cast<uint32_t>(count);
    placed += count;
    if (m_fillPosition == m_capacity) {
      result = InternalPushSample();
      // Position and time move on even if the push failed, so a lost chunk leaves a hole instead
      // of shifting all later audio.
      m_fillPosition = 0;
      m_outputTime += m_chunkDuration;
    }
  }
  return result;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::InternalPushSample() {
  // m_buffer still belongs to this object, which refills it for the next chunk and deletes it in
  // the destructor.
  auto* chunk = new (std::nothrow) QVAudioSample(m_buffer, m_capacity, m_outputTime, m_numChannels,
                                                 m_sampleRate, m_bitsPerSample, m_gain, false);
  if (chunk == nullptr || chunk->GetSampleBuffer() == nullptr) {
    if (chunk != nullptr) {
      chunk->Release();
    }
    return kQVErrNoRoom;
  }
  QVErrorCodeEnum result = chunk->SetAudioType(kQVAudioSampleChunk);
  if (result != kQVErrSuccess) {
    m_logger.LogFmtd(kQVLogError, kCategory,
                     "%s : %d : Audio Sample SetAudioType Failed : ErrorCode = %d ", __FILE__,
                     __LINE__, result);
    chunk->Release();
    return result;
  }
  // A chunk completed while no target is connected is released and counts as success.
  if (m_outConnected && m_target != nullptr) {
    result = m_target->PushSample(chunk);
    if (result != kQVErrSuccess) {
      m_logger.LogFmtd(kQVLogError, kCategory,
                       "%s : %d : Audio Sample PushSample Failed : ErrorCode = %d ", __FILE__,
                       __LINE__, result);
      chunk->Release();
      return result;
    }
    m_logger.LogFmtd(kQVLogVerbose, kCategory, "%s : %d : AudioSample %u Written to Target ",
                     __FILE__, __LINE__, qvmedia_detail::LogId(chunk));
  }
  // Drops the reference held since creation, as each earlier return does once a chunk exists.
  chunk->Release();
  return kQVErrSuccess;
}
