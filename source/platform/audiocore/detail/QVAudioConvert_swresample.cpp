#include "detail/QVAudioConvert.h"

#include "QVAudioFormat.h"
#include "detail/QVRegularFile.h"

#include "QVLogger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrHolder = std::unique_ptr<SwrContext, SwrFree>;

std::string AVError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

AVSampleFormat SampleFormatOf(const QVSampleLayout& format) {
  if (format.isFloat) return format.bytesPerSample == 8 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
  switch (format.bytesPerSample) {
    case 1: return AV_SAMPLE_FMT_U8;
    case 2: return AV_SAMPLE_FMT_S16;
    default: return AV_SAMPLE_FMT_S32;  // 24-bit samples are widened first
  }
}

// One second of output: a whole number of frames at every rate, so a block starts on a
// file frame exactly.
constexpr int64_t kBlockFrames = kQVAudioClipSampleRate;
// About this many output frames are converted at a time.
constexpr int64_t kPieceOutputFrames = 4096;

// 16-bit mono at the clips' rate is only doubled.
bool DoubledOnly(const QVSampleLayout& format) {
  return !format.isFloat && format.bytesPerSample == 2 &&
         format.sampleRate == kQVAudioClipSampleRate && format.channels == 1;
}

// Mono stays mono through the resampler (its up-mix would lower the level) and is doubled
// afterwards; more channels are mixed down to stereo.
int ConvertedChannels(const QVSampleLayout& format) { return format.channels == 1 ? 1 : 2; }

// A converter from the format to the clips' rate and sample format; null with the reason.
SwrHolder MakeConverter(const QVSampleLayout& format, std::string& reason) {
  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, format.channels);
  if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC && format.channels > 2) {
    reason = "the format chunk gives " + std::to_string(format.channels) +
             " channels, which have no known arrangement to mix down to stereo";
    return nullptr;
  }
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, ConvertedChannels(format));
  SwrContext* raw = nullptr;
  int result = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, kQVAudioClipSampleRate,
                                   &inLayout, SampleFormatOf(format), format.sampleRate, 0,
                                   nullptr);
  SwrHolder swr(raw);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (result < 0 || (result = swr_init(swr.get())) < 0) {
    reason = "libswresample: " + AVError(result);
    return nullptr;
  }
  return swr;
}

}  // namespace

std::shared_ptr<QVConvertedWAVFrames> QVConvertedWAVFrames::Make(
    std::shared_ptr<const QVRegularFile> file, uint64_t dataOffset, int64_t frames,
    const QVSampleLayout& format, std::string& reason) {
  if (!DoubledOnly(format) && !MakeConverter(format, reason)) return nullptr;
  return std::shared_ptr<QVConvertedWAVFrames>(
      new QVConvertedWAVFrames(std::move(file), dataOffset, frames, format));
}

QVConvertedWAVFrames::QVConvertedWAVFrames(std::shared_ptr<const QVRegularFile> file,
                                           uint64_t dataOffset, int64_t fileFrames,
                                           const QVSampleLayout& format)
    : m_file(std::move(file)),
      m_dataOffset(dataOffset),
      m_fileFrames(fileFrames),
      m_format(format),
      m_frames(av_rescale_rnd(fileFrames, kQVAudioClipSampleRate, format.sampleRate,
                              AV_ROUND_UP)),
      m_leadInFrames(0) {
  if (format.sampleRate == kQVAudioClipSampleRate) return;  // nothing is filtered
  // Enough file frames to fill the resampler's filter (it spans more of them the further
  // the rate is above the clips'), rounded up to whole periods of the two rates so the
  // frames converted from them are a whole number too.
  const int64_t rate = format.sampleRate;
  const int64_t period = rate / std::gcd<int64_t>(rate, kQVAudioClipSampleRate);
  const int64_t span = 64 * ((rate + kQVAudioClipSampleRate - 1) / kQVAudioClipSampleRate) + 64;
  m_leadInFrames = (span + period - 1) / period * period;
}

QVConvertedWAVFrames::~QVConvertedWAVFrames() = default;

void QVConvertedWAVFrames::Read(int64_t first, int64_t count, int16_t* out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  while (count > 0) {
    const int64_t block = first / kBlockFrames;
    if (block != m_blockNumber) {
      ConvertBlock(block);
      m_blockNumber = block;
    }
    const int64_t offset = first - block * kBlockFrames;
    const int64_t frames =
        std::min(count, static_cast<int64_t>(m_block.size() / kQVAudioClipChannels) - offset);
    if (frames <= 0) {  // past the end: the caller keeps inside, but never read beyond
      std::memset(out, 0, static_cast<size_t>(count) * kQVAudioClipFrameBytes);
      return;
    }
    std::memcpy(out, m_block.data() + offset * kQVAudioClipChannels,
                static_cast<size_t>(frames) * kQVAudioClipFrameBytes);
    out += frames * kQVAudioClipChannels;
    first += frames;
    count -= frames;
  }
}

void QVConvertedWAVFrames::ReadFileFrames(int64_t first, int64_t count,
                                          std::vector<uint8_t>& out) const {
  const size_t frameBytes = static_cast<size_t>(m_format.channels) * m_format.bytesPerSample;
  const size_t bytes = static_cast<size_t>(count) * frameBytes;
  std::vector<uint8_t> read(bytes);
  const size_t got =
      m_file->ReadAt(m_dataOffset + static_cast<uint64_t>(first) * frameBytes, read.data(), bytes);
  std::fill(read.begin() + static_cast<std::ptrdiff_t>(got), read.end(), uint8_t{0});
  if (m_format.bytesPerSample != 3) {
    out = std::move(read);
    return;
  }
  // 24-bit samples have no libswresample format: widened to the top of 32 bits.
  out.assign(bytes / 3 * 4, 0);
  for (size_t i = 0, j = 0; i + 2 < bytes; i += 3, j += 4) std::memcpy(&out[j + 1], &read[i], 3);
}

void QVConvertedWAVFrames::ConvertBlock(int64_t block) const {
  const int64_t outFirst = block * kBlockFrames;
  const int64_t outCount = std::max<int64_t>(0, std::min(kBlockFrames, m_frames - outFirst));
  m_block.assign(static_cast<size_t>(outCount) * kQVAudioClipChannels, 0);
  std::vector<uint8_t> raw;
  if (DoubledOnly(m_format)) {
    const int64_t count = std::max<int64_t>(0, std::min(outCount, m_fileFrames - outFirst));
    ReadFileFrames(outFirst, count, raw);
    const auto* in = reinterpret_cast<const int16_t*>(raw.data());
    for (int64_t i = 0; i < count; ++i) m_block[2 * i] = m_block[2 * i + 1] = in[i];
    return;
  }
  std::string reason;
  SwrHolder swr = MakeConverter(m_format, reason);
  if (!swr) {
    QV_LOG("QVAudioConvert: second %lld stays silent: %s", static_cast<long long>(block),
           reason.c_str());
    return;
  }
  const int64_t rate = m_format.sampleRate;
  const int64_t inFirst = block * rate;
  const int64_t leadIn = std::min(inFirst, m_leadInFrames);
  const int64_t skip = leadIn * kQVAudioClipSampleRate / rate;  // whole: see m_leadInFrames
  const int64_t want = skip + outCount;
  const int64_t pieceFrames = std::max<int64_t>(16, kPieceOutputFrames * rate / kBlockFrames);
  const int channels = ConvertedChannels(m_format);
  std::vector<int16_t> converted;
  std::vector<int16_t> piece;
  int64_t at = inFirst - leadIn;
  int64_t have = 0;
  for (bool flushed = false; have < want && !flushed;) {
    const int64_t count = std::max<int64_t>(0, std::min(pieceFrames, m_fileFrames - at));
    flushed = count == 0;  // the file's end: what the filter still holds
    if (!flushed) ReadFileFrames(at, count, raw);
    at += count;
    const int capacity = swr_get_out_samples(swr.get(), static_cast<int>(count));
    if (capacity < 0) break;
    piece.resize(static_cast<size_t>(std::max(capacity, 1)) * channels);
    auto* outPtr = reinterpret_cast<uint8_t*>(piece.data());
    const uint8_t* inPtr = raw.data();
    const int got = swr_convert(swr.get(), &outPtr, capacity, flushed ? nullptr : &inPtr,
                                static_cast<int>(count));
    if (got < 0) {
      QV_LOG("QVAudioConvert: second %lld: libswresample: %s", static_cast<long long>(block),
             AVError(got).c_str());
      break;
    }
    converted.insert(converted.end(), piece.begin(), piece.begin() + got * channels);
    have += got;
  }
  const int64_t usable = std::min(outCount, have - skip);
  for (int64_t i = 0; i < usable; ++i) {
    const size_t from = static_cast<size_t>(skip + i) * channels;
    m_block[2 * i] = converted[from];
    m_block[2 * i + 1] = converted[from + channels - 1];
  }
}
