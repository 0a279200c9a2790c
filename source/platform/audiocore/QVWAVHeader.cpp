/*
 * WAV headers are read, written and repaired here. Reading and repairing both rely on
 * QVReadWAVLayout to find the chunks, while writing fills a fixed 44-byte block. The repair reads
 * the layout through a stream, then reopens the file to overwrite just its two size fields.
 */
#include "QVWAVHeader.h"

#include "detail/QVWAVChunks.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVStreamUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

bool ReadWAVEheaderFromStream(IQVStream* stream, QVWAVHeader& header) {
  QVWAVLayout layout;
  if (!QVReadWAVLayout(stream, layout)) return false;
  // The caller's record is reset only after the layout was read, so a failed read leaves it as it
  // was.
  header = QVWAVHeader();
  std::memcpy(header.chunkID, "RIFF", 4);
  header.chunkSize = layout.riffSize;
  std::memcpy(header.format, "WAVE", 4);
  std::memcpy(header.subchunk1ID, "fmt ", 4);
  header.subchunk1Size = layout.formatChunkSize;
  header.audioFormat = layout.audioFormat;
  header.numChannels = layout.numChannels;
  header.sampleRate = layout.sampleRate;
  header.byteRate = layout.byteRate;
  header.blockAlign = layout.blockAlign;
  header.bitsPerSample = layout.bitsPerSample;
  std::memcpy(header.subchunk2ID, "data", 4);
  header.subchunk2Size = layout.dataSize;
  return true;
}

bool WriteWAVEheaderToStream(IQVStream* stream, uint32_t sampleRate, uint16_t numChannels,
                             uint32_t dataBytes) {
  constexpr uint16_t kBits = 16;
  uint8_t bytes[44] = {};
  size_t at = 0;
  // Both helpers advance `at`, so the order of the calls below is the file's layout, and their
  // sizes must add up to 44. Values go out lowest byte first: 44100 (0xAC44) becomes 44 AC 00 00.
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
  };
  auto tag = [&](const char* text) {
    std::memcpy(bytes + at, text, 4);
    at += 4;
  };
  const uint16_t blockAlign = static_cast<uint16_t>(numChannels * kBits / 8);
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
  // samples.
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(numChannels, 2);
  put(sampleRate, 4);
  // Bytes per second: 44100 Hz stereo has 4-byte frames, which gives 176400.
  put(sampleRate * blockAlign, 4);
  put(blockAlign, 2);
  put(kBits, 2);
  tag("data");
  put(dataBytes, 4);
  return stream && stream->Write(bytes, sizeof(bytes)) == sizeof(bytes);
}

QVWAVRepairResult QVRepairWAVHeaderSizes(const QVPath& file) {
  const std::string path = file.GetUTF8Path();
  QVWAVLayout layout;
  {
    // The inner scope closes this stream before the file is opened again for writing.
    const std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(file));
    if (!stream || !QVReadWAVLayout(stream.get(), layout)) {
      QV_LOG("QVRepairWAVHeaderSizes: '%s' is not a WAVE file that can be read", path.c_str());
      return QVWAVRepairResult::kFailed;
    }
  }
  if (!layout.sizesNeverWritten) {
    return QVWAVRepairResult::kComplete;
  }
  // A block size of 0 counts as 1, which avoids a division by zero in the next step.
  const uint32_t frameBytes = layout.blockAlign > 0 ? layout.blockAlign : 1;
  // A frame cut off at the end is left out of the size: 1003 bytes of 4-byte frames count as 1000.
  const uint32_t dataBytes = layout.dataSize - layout.dataSize % frameBytes;
  // With samples starting at 44, 1000 bytes of them give 36 + 1000 = 1036. Larger offsets account
  // for chunks lying before the data.
  const uint32_t riffBytes = static_cast<uint32_t>(layout.dataOffset - 8 + dataBytes);
  uint8_t riff[4];
  uint8_t data[4];
  for (int i = 0; i < 4; ++i) {
    riff[i] = static_cast<uint8_t>(riffBytes >> (8 * i));
    data[i] = static_cast<uint8_t>(dataBytes >> (8 * i));
  }
  // Two fields rewritten where they are: the samples, however many, stay where they lie.
  FILE* out = std::fopen(path.c_str(), "r+b");
  // The data chunk's size field is the 4 bytes just before the samples. The chain stops at the
  // first step that fails.
  bool written = out != nullptr && std::fseek(out, 4, SEEK_SET) == 0 &&
                 std::fwrite(riff, 1, 4, out) == 4 &&
                 std::fseek(out, static_cast<long>(layout.dataOffset - 4), SEEK_SET) == 0 &&
                 std::fwrite(data, 1, 4, out) == 4;
  // Closing flushes the buffered bytes, so a failure here means the new sizes may not have reached
  // the file.
  if (out != nullptr && std::fclose(out) != 0) {
    written = false;
  }
  if (!written) {
    QV_LOG("QVRepairWAVHeaderSizes: '%s': %s", path.c_str(), std::strerror(errno));
    return QVWAVRepairResult::kFailed;
  }
  QV_LOG("QVRepairWAVHeaderSizes: '%s' was cut off; its header now states %u bytes of samples",
         path.c_str(), dataBytes);
  return QVWAVRepairResult::kRepaired;
}
