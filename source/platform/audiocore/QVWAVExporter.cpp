/*
 * WAV data is written in two ways. WriteClip knows the length beforehand, so it writes a final
 * header and then the samples in chunks; ExportClip wraps it with opening and closing the file. A
 * writer that does not know its length calls WriteWaveHeader first, appends its samples, and calls
 * UpdateWaveHeader last.
 */
#include "QVWAVExporter.h"

#include "QVAudioClipBase.h"
#include "QVAudioFormat.h"
#include "QVWAVHeader.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVString.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One second of sound per pass, 176400 bytes, bounds the buffer however long the clip is.
constexpr int64_t kWriteChunkFrames = kQVAudioClipSampleRate;
// The RIFF size field holds the data size plus 36 and must itself fit in 32 bits.
constexpr uint64_t kLargestDataBytes = 0xFFFFFFFFull - 36;

// Shifting the bytes out puts the lowest first on any host, as WAV requires: 0x01020304 is written
// as 04 03 02 01.
bool WriteU32At(IQVStream* stream, int64_t offset, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return stream->Seek(offset, kQVSeekFromStart) && stream->Write(bytes, 4) == 4;
}

}  // namespace

QVWAVExporter::QVWAVExporter(QVAudioController& /*controller*/) {}
QVWAVExporter::~QVWAVExporter() = default;

bool QVWAVExporter::WriteClip(IQVStream* stream, const QVAudioClipBase& clip, int64_t fromFrame,
                              int64_t toFrame) {
  // Only the pair 0, 0 means the whole clip; another empty range, such as 5 to 5, writes a header
  // without samples.
  if (fromFrame == 0 && toFrame == 0) toFrame = clip.GetFrameCount();
  // Clipping the end comes before the range check, so a start beyond the clip's end is refused
  // before anything is written.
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
  // Close runs only after a complete write, and its failure fails the export too.
  if (!WriteClip(stream.get(), *clip, fromFrame, toFrame) || !stream->Close()) {
    QV_LOG("QVWAVExporter: writing '%s' failed", path.c_str());
    return false;
  }
  return true;
}

bool QVWAVExporter::WriteWaveHeader(IQVStream* stream, int sampleRate, int numChannels) {
  // The channel limit keeps the 16-bit block size from overflowing: 32767 channels of 2 bytes make
  // 65534, one more would make 65536.
  if (!stream || sampleRate <= 0 || numChannels <= 0 || numChannels > 0x7FFF) return false;
  return WriteWAVEheaderToStream(stream, static_cast<uint32_t>(sampleRate),
                                 static_cast<uint16_t>(numChannels), 0);
}

bool QVWAVExporter::UpdateWaveHeader(IQVStream* stream, uint64_t dataBytes) {
  if (!stream || dataBytes > kLargestDataBytes) return false;
  const uint32_t data = static_cast<uint32_t>(dataBytes);
  // The offsets are those of the 44-byte header and count from the stream's start, so the header
  // must lie there. For 1000 data bytes, 1036 goes to offset 4 and 1000 to offset 40.
  return WriteU32At(stream, 4, data + 36) && WriteU32At(stream, 40, data) &&
         stream->Seek(0, kQVSeekFromEnd);
}
