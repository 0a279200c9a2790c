#include "QVWAVExporter.h"

#include "QVAudioClipBase.h"
#include "QVAudioFormat.h"
#include "QVWAVHeader.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVString.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kWriteChunkFrames = kQVAudioClipSampleRate;
constexpr uint64_t kLargestDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

QVWAVExporter::QVWAVExporter(QVAudioController& /*controller*/) {}
QVWAVExporter::~QVWAVExporter() = default;

bool QVWAVExporter::WriteClip(IQVStream* stream, const QVAudioClipBase& clip, int64_t fromFrame,
                              int64_t toFrame) {
  if (fromFrame == 0 && toFrame == 0) toFrame = clip.GetFrameCount();
  toFrame = std::min(toFrame, clip.GetFrameCount());
  if (!stream || fromFrame < 0 || toFrame < fromFrame) return false;
  const uint64_t dataBytes = static_cast<uint64_t>(toFrame - fromFrame) * kQVAudioClipFrameBytes;
  if (dataBytes > kLargestDataBytes) return false;
  if (!WriteWAVEheaderToStream(stream, kQVAudioClipSampleRate, kQVAudioClipChannels,
                               static_cast<uint32_t>(dataBytes)))
    return false;
  std::vector<int16_t> chunk;
  for (int64_t at = fromFrame; at < toFrame; at += kWriteChunkFrames) {
    const int64_t frames = std::min(kWriteChunkFrames, toFrame - at);
    chunk.resize(static_cast<size_t>(frames) * kQVAudioClipChannels);
    clip.ReadFrames(at, frames, chunk.data());
    const uint64_t bytes = chunk.size() * sizeof(int16_t);
    if (stream->Write(chunk.data(), bytes) != bytes) return false;
  }
  return true;
}

bool QVWAVExporter::ExportClip(const QVString& file, const QVAudioClipBase* clip,
                               int64_t fromFrame, int64_t toFrame) {
  const std::string path = file.GetUTF8String();
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(file));
  if (!clip || !stream) {
    QV_LOG("QVWAVExporter: cannot write '%s'", path.c_str());
    return false;
  }
  if (!WriteClip(stream.get(), *clip, fromFrame, toFrame) || !stream->Close()) {
    QV_LOG("QVWAVExporter: writing '%s' failed", path.c_str());
    return false;
  }
  return true;
}

namespace {

constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kHeaderBytes = 44;

void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool WriteU32At(IQVStream* stream, int64_t offset, uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return stream->Seek(offset, kQVSeekFromStart) && stream->Write(bytes, 4) == 4;
}

}  // namespace

bool QVWAVExporter::WriteWaveHeader(IQVStream* stream, int sampleRate, int numChannels) {
  if (!stream || sampleRate <= 0 || numChannels <= 0 || numChannels > 0xFFFF / 2) return false;
  const uint16_t blockAlign = static_cast<uint16_t>(numChannels * (kBitsPerSample / 8));
  std::array<uint8_t, kHeaderBytes> header{};
  std::memcpy(&header[0], "RIFF", 4);
  PutU32(&header[4], kHeaderBytes - 8);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutU32(&header[16], 16);
  PutU16(&header[20], 1);
  PutU16(&header[22], static_cast<uint16_t>(numChannels));
  PutU32(&header[24], static_cast<uint32_t>(sampleRate));
  PutU32(&header[28], static_cast<uint32_t>(sampleRate) * blockAlign);
  PutU16(&header[32], blockAlign);
  PutU16(&header[34], kBitsPerSample);
  std::memcpy(&header[36], "data", 4);
  PutU32(&header[40], 0);
  return stream->Write(header.data(), header.size()) == header.size();
}

bool QVWAVExporter::UpdateWaveHeader(IQVStream* stream, uint64_t dataBytes) {
  if (!stream || dataBytes > std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8)) {
    return false;
  }
  const uint32_t data = static_cast<uint32_t>(dataBytes);
  return WriteU32At(stream, 4, data + kHeaderBytes - 8) && WriteU32At(stream, 40, data) &&
         stream->Seek(0, kQVSeekFromEnd);
}
