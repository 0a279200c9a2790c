/*
 * Loads a whole WAV file into memory and converts its samples to the rate and channel count of a
 * capture format. ParseWave checks the file and locates the samples inside the loaded bytes;
 * QVDShowReadMicrophoneFile then runs them through libswresample in one call and drains the
 * remainder with a second. Failures return false with a reason in the error string, and the PCM
 * output is meant for use only after true.
 */
#include "detail/QVDShowMicrophoneFile.h"

#include "QVFFmpegHolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// WAV numbers are little-endian, and reading them byte by byte works at any alignment. The bytes
// 80 BB 00 00 give 0xBB80, or 48000, through LE32.
uint16_t LE16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LE32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// samples points into the file's bytes rather than owning a copy, so that vector must outlive this
// struct. A frame is one sample for each channel.
struct WaveFile {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  const BYTE* samples = nullptr;
  size_t frames = 0;
};

// Walks the RIFF chunks up to "data"; a data chunk longer than the file (a recording cut
// short) is taken as far as the file goes.
bool ParseWave(const std::vector<BYTE>& file, WaveFile* wave, std::string* error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    *error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const BYTE* chunk = file.data() + at;
    const uint32_t size = LE32(chunk + 4);
    at += 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The second test keeps the 16 bytes read below inside the file when it ends within this
      // chunk.
      if (size < 16 || at + 16 > file.size()) {
        *error = "its format chunk is too short";
        return false;
      }
      // The byte rate at offset 8 and the block alignment at 12 are passed over; the frame size is
      // worked out from the channel count instead.
      wave->formatTag = LE16(file.data() + at);
      wave->channels = LE16(file.data() + at + 2);
      wave->rate = LE32(file.data() + at + 4);
      wave->bits = LE16(file.data() + at + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = "it has no format chunk before its samples";
        return false;
      }
      constexpr uint16_t kExtensible = 0xFFFE;
      if ((wave->formatTag != WAVE_FORMAT_PCM && wave->formatTag != kExtensible) ||
          wave->bits != 16 || wave->channels == 0 || wave->rate == 0) {
        *error = "it is not 16-bit PCM (format " + std::to_string(wave->formatTag) + ", " +
                 std::to_string(wave->bits) + " bits, " + std::to_string(wave->channels) +
                 " channels, " + std::to_string(wave->rate) + " Hz)";
        return false;
      }
      const size_t available = std::min<size_t>(size, file.size() - at);
      wave->samples = file.data() + at;
      // Rounds down to whole frames: 10 bytes of stereo at 4 bytes a frame give 2 frames, and the
      // last 2 bytes are dropped.
      wave->frames = available / (2u * wave->channels);
      return true;
    }
    // RIFF pads chunks to an even length without counting the pad byte in the size, so a chunk of
    // 27 bytes moves on by 28.
    at += size + (size & 1);
  }
  *error = "it has no data chunk";
  return false;
}

}  // namespace

bool QVDShowReadMicrophoneFile(const std::string& path, const WAVEFORMATEX& format,
                               std::vector<BYTE>* pcm, std::string* error) {
  pcm->clear();
  if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 ||
      format.nChannels == 0 || format.nSamplesPerSec == 0) {
    *error = "the capture format is not 16-bit PCM";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    *error = std::string("it cannot be opened: ") + std::strerror(errno);
    return false;
  }
  const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "it cannot be read";
    return false;
  }
  WaveFile wave;
  if (!ParseWave(file, &wave, error)) {
    return false;
  }
  // A file without samples is a success with empty output, and no resampler is set up.
  if (wave.frames == 0) {
    return true;
  }
  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, wave.channels);
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, format.nChannels);
  SwrContext* raw = nullptr;
  int result = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16,
                                   static_cast<int>(format.nSamplesPerSec), &inLayout,
                                   AV_SAMPLE_FMT_S16, static_cast<int>(wave.rate), 0, nullptr);
  // The holder takes over the context before any return, so the error paths free it. The layouts
  // can go now because the context keeps its own copies.
  QVSwrContextPtr swr(raw);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (result < 0 || (result = swr_init(swr.get())) < 0) {
    *error = "libswresample: " + QVAVErrorText(result);
    return false;
  }
  // Room for the converted length rounded up, plus some slack. 1000 frames from 44100 to 48000 Hz
  // come to 1088.4, so 1089 + 256 = 1345 frames.
  const int64_t capacity =
      av_rescale_rnd(static_cast<int64_t>(wave.frames), format.nSamplesPerSec, wave.rate,
                     AV_ROUND_UP) + 256;
  const size_t frameBytes = 2u * format.nChannels;
  pcm->resize(static_cast<size_t>(capacity) * frameBytes);
  uint8_t* out = pcm->data();
  const uint8_t* samples = wave.samples;
  const int got = swr_convert(swr.get(), &out, static_cast<int>(capacity), &samples,
                              static_cast<int>(wave.frames));
  if (got < 0) {
    *error = "libswresample: " + QVAVErrorText(got);
    return false;
  }
  // A resampler holds back some input for its filter. Null input makes it give up the rest,
  // written right after the first got frames; without this the end of the sound would be missing.
  uint8_t* tail = pcm->data() + static_cast<size_t>(got) * frameBytes;
  const int flushed = swr_convert(swr.get(), &tail, static_cast<int>(capacity - got), nullptr, 0);
  if (flushed < 0) {
    *error = "libswresample: " + QVAVErrorText(flushed);
    return false;
  }
  // Cuts the buffer from its estimated capacity to the frames really written, so no silence trails
  // the sound.
  pcm->resize(static_cast<size_t>(got + flushed) * frameBytes);
  return true;
}
