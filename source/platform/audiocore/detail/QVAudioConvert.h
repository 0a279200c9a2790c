// Turning the samples of a WAV file into the clips' format (44100 Hz, stereo, 16 bits).
#pragma once

#include "detail/QVAudioFrameSource.h"
#include "detail/QVWAVChunks.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QVRegularFile;

struct QVSampleLayout {
  int channels = 0;
  int sampleRate = 0;
  int bytesPerSample = 0;  // 1, 2, 3, 4 or 8
  bool isFloat = false;
};

// The sample layout a format chunk states; false with the reason for a zero rate, channel
// count or sample size, a rate outside 1000..768000 Hz, or a sample encoding other than
// integer PCM and float.
bool QVDescribeWAVSamples(const QVWAVLayout& layout, QVSampleLayout& format, std::string& reason);

// The samples of a WAV file in any other format, converted to the clips' format as they are
// read (rate, channels and encoding through libswresample where they differ from the
// clips'), so its memory does not follow the file's length or what its header claims.
// Conversion goes in blocks of one second of output, each from the file's samples of that
// second with a lead-in before it for the resampler's filter, so a block is the same
// whatever was read before it; the last block converted is kept for the reads after it.
class QVConvertedWAVFrames : public QVAudioFrameSource {
 public:
  // `frames` whole frames of `format` from byte `dataOffset` of the file. Null, with the
  // reason, when the converter cannot take the format.
  static std::shared_ptr<QVConvertedWAVFrames> Make(std::shared_ptr<const QVRegularFile> file,
                                                    uint64_t dataOffset, int64_t frames,
                                                    const QVSampleLayout& format,
                                                    std::string& reason);
  ~QVConvertedWAVFrames() override;

  int64_t GetFrameCount() const override { return m_frames; }
  void Read(int64_t first, int64_t count, int16_t* out) const override;

 private:
  QVConvertedWAVFrames(std::shared_ptr<const QVRegularFile> file, uint64_t dataOffset,
                       int64_t fileFrames, const QVSampleLayout& format);
  // Block `block` into m_block (whose frames beyond the file's are silence).
  void ConvertBlock(int64_t block) const;
  // `count` file frames from frame `first`, widened to a format the converter takes;
  // what the file no longer holds is silence.
  void ReadFileFrames(int64_t first, int64_t count, std::vector<uint8_t>& out) const;

  std::shared_ptr<const QVRegularFile> m_file;
  uint64_t m_dataOffset;
  int64_t m_fileFrames;
  QVSampleLayout m_format;
  int64_t m_frames;
  int64_t m_leadInFrames;  // file frames before a block (but the first) fed and dropped
  mutable std::mutex m_mutex;
  mutable int64_t m_blockNumber = -1;
  mutable std::vector<int16_t> m_block;
};
