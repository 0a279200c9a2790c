#include "QVZCPCMToFixedSizeSamples.h"

#include "QVAudioSample.h"
#include "QVFLVPubLogger.h"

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

unsigned LogId(const void* object) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

}  // namespace

QVZCPCMToFixedSizeSamples::QVZCPCMToFixedSizeSamples()
    : m_logger(QVFLVPubLogger::GetLogger()) {}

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
  return m_inConnected && m_outConnected && m_target != nullptr;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::PausePushing() {
  if (!m_outConnected || !m_inConnected || m_source == nullptr) {
    return kQVErrNotSet;
  }
  return m_source->PausePushing();
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::ResumePushing() {
  return m_outConnected && m_inConnected && m_source != nullptr ? kQVErrSuccess : kQVErrNotSet;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::ConnectOut(IQVPushSampleTarget* target) {
  QVLock lock(m_lock);
  if (target == nullptr) {
    return kQVErrBadArgument;
  }
  if (m_outConnected) {
    return kQVErrAlreadySet;
  }
  m_target = target;
  m_outConnected = true;
  m_logger.LogFmtd(kQVLogVerbose, kCategory, "%s : %d : Filter Out Connected .Target Filter = %u ",
                   __FILE__, __LINE__, LogId(target));
  return kQVErrSuccess;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::DisconnectOut() {
  QVLock lock(m_lock);
  if (!m_outConnected) {
    return kQVErrNotSet;
  }
  m_target = nullptr;
  m_outConnected = false;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::ConnectIn(IQVPushSampleSource* source) {
  QVLock lock(m_lock);
  if (source == nullptr) {
    return kQVErrBadArgument;
  }
  if (m_inConnected) {
    return kQVErrAlreadySet;
  }
  m_source = source;
  m_inConnected = true;
  m_logger.LogFmtd(kQVLogVerbose, kCategory, "%s : %d : Filter Out Connected .Target Filter = %u ",
                   __FILE__, __LINE__, LogId(source));
  return kQVErrSuccess;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::DisconnectIn() {
  QVLock lock(m_lock);
  if (!m_inConnected) {
    return kQVErrNotSet;
  }
  m_source = nullptr;
  m_inConnected = false;
  return kQVErrSuccess;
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
  m_begun = false;
  return m_target->PushingTerminated();
}

unsigned char QVZCPCMToFixedSizeSamples::IsFull() {
  return IsLinked() ? m_target->IsFull() : true;
}

uint64_t QVZCPCMToFixedSizeSamples::BitsPerSecond() const {
  return uint64_t{m_numChannels} * m_sampleRate * m_bitsPerSample;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::PushSample(IQVMediaSample* sample) {
  if (!m_begun || !IsLinked() || !m_chunkSizeSet) {
    return kQVErrNotSet;
  }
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
  SetNumChannels(audio->GetNumChannels());
  SetBitsPerSample(audio->GetBitsPerSample());
  SetSampleRate(audio->GetSampleRate());
  SetAudioGain(audio->GetAudioGain());
  if (BitsPerSecond() == 0) {
    return kQVErrBadArgument;
  }
  if (m_chunkDuration == 0) {
    m_chunkDuration = uint64_t{m_chunkSize} * kBitTicksPerSecond / BitsPerSecond();
  }
  const uint32_t size = audio->GetSampleSize();
  if (size == 0) {
    return kQVErrSuccess;
  }

  // Gap in bytes between where this block starts and where the last one ended: positive
  // when late, negative when overlapping. Wide arithmetic keeps a far-off time defined.
  const uint64_t time = audio->GetSampleTime();
  const __int128 late = static_cast<int64_t>(time - m_expectedInputTime);
  const __int128 gapBytes = (late * m_sampleRate * m_bitsPerSample / 8) * m_numChannels / 10000000;
  const int32_t gap = static_cast<int32_t>(static_cast<int64_t>(gapBytes));
  if (gap <= kDriftLimit && m_drift >= -kDriftLimit && m_drift <= kDriftLimit) {
    m_drift += gap;
  } else {
    int32_t silence = static_cast<int32_t>(gap + m_drift);
    m_drift = 0;
    if (silence <= 3) {
      m_drift = silence;  // negative drift is carried, never corrected by dropping audio
    } else {
      silence -= silence % 4;
      AddZerosToBuffer(static_cast<uint64_t>(silence));
    }
  }
  const QVErrorCodeEnum result = AddSampleDatatoBuffer(audio->GetSampleBuffer(), size);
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
      m_fillPosition = 0;
      m_outputTime += m_chunkDuration;
    }
  }
  return result;
}

QVErrorCodeEnum QVZCPCMToFixedSizeSamples::InternalPushSample() {
  auto* chunk = new (std::nothrow) QVAudioSample(m_buffer, m_capacity, m_outputTime,
                                                 m_numChannels, m_sampleRate, m_bitsPerSample,
                                                 m_gain, false);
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
                     __FILE__, __LINE__, LogId(chunk));
  }
  chunk->Release();
  return kQVErrSuccess;
}
