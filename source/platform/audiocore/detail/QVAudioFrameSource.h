// Where a clip's frames come from: samples held in memory, or the samples of a 16-bit
// stereo 44100-Hz WAV file read from the file each time they are asked for. Clips hold
// stretches of sources and share them, so an edit or a cut copy never copies a sample.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QVRegularFile;

class QVAudioFrameSource {
 public:
  virtual ~QVAudioFrameSource();
  virtual int64_t GetFrameCount() const = 0;
  // `count` stereo frames from frame `first`, which the caller keeps inside the source;
  // frames the source cannot give (a file cut short since) are silence. Safe to call from
  // several threads at once.
  virtual void Read(int64_t first, int64_t count, int16_t* out) const = 0;
};

class QVMemoryFrames : public QVAudioFrameSource {
 public:
  explicit QVMemoryFrames(std::vector<int16_t> interleavedStereo);
  int64_t GetFrameCount() const override;
  void Read(int64_t first, int64_t count, int16_t* out) const override;

 private:
  std::vector<int16_t> m_samples;
};

// Keeps the file open (its name may be replaced meanwhile: the samples read stay those of
// the file opened) and reads with pread, through no buffer of its own, so the memory a
// clip of it takes does not grow with the file.
class QVWAVFileFrames : public QVAudioFrameSource {
 public:
  // `frames` stereo 16-bit frames from byte `dataOffset` of the file.
  QVWAVFileFrames(std::shared_ptr<const QVRegularFile> file, uint64_t dataOffset,
                  int64_t frames);

  int64_t GetFrameCount() const override { return m_frames; }
  void Read(int64_t first, int64_t count, int16_t* out) const override;

 private:
  std::shared_ptr<const QVRegularFile> m_file;
  uint64_t m_dataOffset;
  int64_t m_frames;
};
