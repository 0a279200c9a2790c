/*
 * Decodes one MP3 file through mpg123. Open fixes the output format and records its rate and
 * channel count; Read then delivers blocks and holds the stream to those recorded values. Read
 * needs a successful Open before it.
 */
#include "ReshaperDecoder.h"

#include <mpg123.h>

#include <mutex>

namespace {

std::string HandleError(mpg123_handle* handle) { return mpg123_strerror(handle); }

}  // namespace

ReshaperDecoder::ReshaperDecoder() = default;

ReshaperDecoder::~ReshaperDecoder() {
  if (m_handle) {
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
  }
}

bool ReshaperDecoder::Open(const std::string& path, bool mono, std::string& reason) {
  static std::once_flag started;
  // The library is set up once per process, even when several threads open decoders together.
  std::call_once(started, [] { mpg123_init(); });
  int error = MPG123_OK;
  // Kept in the member from the start, so the destructor also frees it after a failure further
  // down.
  m_handle = mpg123_new(nullptr, &error);
  if (!m_handle) {
    reason = std::string("mpg123_new: ") + mpg123_plain_strerror(error);
    return false;
  }
  long flags = MPG123_GAPLESS | MPG123_QUIET;
  if (mono) flags |= MPG123_MONO_MIX;
  if (mpg123_param(m_handle, MPG123_ADD_FLAGS, flags, 0) != MPG123_OK ||
      mpg123_open(m_handle, path.c_str()) != MPG123_OK) {
    reason = HandleError(m_handle);
    return false;
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK) {
    reason = HandleError(m_handle);
    return false;
  }
  // 16-bit samples at the stream's own rate, and one channel when mixing.
  const int wanted = mono ? MPG123_MONO : channels;
  // Clearing the accepted formats first leaves the one set here as the only choice. The second
  // mpg123_getformat reads back what will be delivered: a 44100 Hz stereo file with `mono` gives
  // 44100 and 1.
  if (mpg123_format_none(m_handle) != MPG123_OK ||
      mpg123_format(m_handle, rate, wanted, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK) {
    reason = HandleError(m_handle);
    return false;
  }
  m_rate = static_cast<int>(rate);
  m_channels = channels;
  return true;
}

ReshaperDecoder::Result ReshaperDecoder::Read(std::vector<int16_t>& samples,
                                              std::string& reason) {
  samples.resize(16384);
  size_t done = 0;
  const int status = mpg123_read(m_handle, samples.data(), samples.size() * sizeof(int16_t),
                                 &done);
  // mpg123 counts bytes, so 32768 bytes are 16384 samples.
  samples.resize(done / sizeof(int16_t));
  if (status == MPG123_OK) return kSamples;
  // The end may arrive together with the last samples; those go out first, and kEnd follows on a
  // call that brings none.
  if (status == MPG123_DONE) return samples.empty() ? kEnd : kSamples;
  if (status == MPG123_NEW_FORMAT) {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(m_handle, &rate, &channels, &encoding);
    // A notice of the same format is no change, and its block may be empty. A different one is
    // refused, because the output was set up for a single format.
    if (rate == m_rate && channels == m_channels) return kSamples;
    reason = "the stream changes its format part-way";
    return kError;
  }
  reason = HandleError(m_handle);
  return kError;
}
