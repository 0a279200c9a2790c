/*
 * Checks a PCM format against MP3's rates, then drives one LAME encoder over 16-bit samples and
 * appends the bytes it produces to the caller's vector. Open creates and configures the handle
 * that Encode, Finish and TagFrame share, so a successful Open has to come first. Encode may run
 * many times, Finish follows the last samples, and TagFrame comes after Finish, when LAME knows
 * the stream's final totals. A failed Encode or Finish cuts the vector back to its old length and
 * leaves a text in the reason.
 */
#include "ReshaperEncoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <iterator>

namespace {

// MP3's bit rates (kbit/s) by MPEG version: MPEG-1 from 32 kHz, MPEG-2 from 16 kHz, MPEG-2.5
// below. LAME would quietly take the nearest; the caller asked for one exactly.
const int kMpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
const int kMpeg25Rates[] = {8, 16, 24, 32, 40, 48, 56, 64};
const int kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Expects a rate already found in kSampleRates, as anything below 16000 falls through to the last
// table. 144 kbit/s is refused at 44100 Hz but accepted at 22050 Hz, since only the MPEG-2 table
// holds it.
bool IsBitRateOf(int sampleRate, int kbps) {
  const auto has = [kbps](const auto& rates) {
    return std::find(std::begin(rates), std::end(rates), kbps) != std::end(rates);
  };
  if (sampleRate >= 32000) return has(kMpeg1Rates);
  if (sampleRate >= 16000) return has(kMpeg2Rates);
  return has(kMpeg25Rates);
}

std::string LameError(int code) {
  switch (code) {
    case -1: return "output buffer too small";
    case -2: return "out of memory";
    case -3: return "encoder parameters not initialised";
    case -4: return "psychoacoustic model failed";
    default: return "LAME error " + std::to_string(code);
  }
}

}  // namespace

ReshaperEncoder::ReshaperEncoder() = default;

ReshaperEncoder::~ReshaperEncoder() {
  // The handle is null when Open was not called or refused the input before lame_init.
  if (m_lame) lame_close(m_lame);
}

bool ReshaperEncoder::Open(int sampleRate, int channels, bool mono, int bitRateKbps,
                           int lameQuality, std::string& reason) {
  if (channels < 1 || channels > 2) {
    reason = std::to_string(channels) + " channels (MP3 takes one or two)";
    return false;
  }
  const bool mp3Rate =
      std::find(std::begin(kSampleRates), std::end(kSampleRates), sampleRate) !=
      std::end(kSampleRates);
  if (!mp3Rate) {
    reason = "sample rate " + std::to_string(sampleRate) + " Hz is not one MP3 has";
    return false;
  }
  if (!IsBitRateOf(sampleRate, bitRateKbps)) {
    reason = "no MP3 bit rate of " + std::to_string(bitRateKbps) + " kbit/s at " +
             std::to_string(sampleRate) + " Hz";
    return false;
  }
  m_lame = lame_init();
  if (!m_lame) {
    reason = "lame_init failed";
    return false;
  }
  m_channels = channels;
  lame_set_num_channels(m_lame, channels);
  lame_set_in_samplerate(m_lame, sampleRate);
  // Pinned to the input rate, because LAME may otherwise choose a lower output rate for a low bit
  // rate, and the bit rate was checked against this one.
  lame_set_out_samplerate(m_lame, sampleRate);
  lame_set_brate(m_lame, bitRateKbps);
  lame_set_VBR(m_lame, vbr_off);
  lame_set_quality(m_lame, lameQuality);
  // Two channels with `mono` set are mixed down by LAME; m_channels stays 2, so Encode still reads
  // the input as interleaved pairs.
  lame_set_mode(m_lame, mono || channels == 1 ? MONO : JOINT_STEREO);
  // The tag frame carries the encoder's delay and padding, so decoders trim them off.
  lame_set_bWriteVbrTag(m_lame, 1);
  const int status = lame_init_params(m_lame);
  if (status < 0) {
    reason = "lame_init_params: " + LameError(status);
    // The handle stays in m_lame here; the destructor releases it.
    return false;
  }
  return true;
}

bool ReshaperEncoder::Encode(const int16_t* samples, size_t frames, std::vector<uint8_t>& out,
                             std::string& reason) {
  if (frames == 0) return true;
  const size_t start = out.size();
  // LAME's own bound for the worst case of one call.
  out.resize(start + frames * 5 / 4 + 7200);
  // Only the room after the caller's existing bytes counts: 1152 frames give 1440 + 7200 = 8640.
  const int capacity = static_cast<int>(out.size() - start);
  int written;
  if (m_channels == 2) {
    written = lame_encode_buffer_interleaved(m_lame, const_cast<short*>(samples),
                                             static_cast<int>(frames), out.data() + start,
                                             capacity);
  } else {
    // One channel needs no interleaving; the same pointer serves for both sides.
    written = lame_encode_buffer(m_lame, samples, samples, static_cast<int>(frames),
                                 out.data() + start, capacity);
  }
  if (written < 0) {
    out.resize(start);
    reason = "lame_encode_buffer: " + LameError(written);
    return false;
  }
  // Zero is a normal result: LAME holds samples back until it can complete a frame.
  out.resize(start + static_cast<size_t>(written));
  return true;
}

bool ReshaperEncoder::Finish(std::vector<uint8_t>& out, std::string& reason) {
  const size_t start = out.size();
  out.resize(start + 7200);
  const int written = lame_encode_flush(m_lame, out.data() + start, 7200);
  if (written < 0) {
    out.resize(start);
    reason = "lame_encode_flush: " + LameError(written);
    return false;
  }
  out.resize(start + static_cast<size_t>(written));
  return true;
}

std::vector<uint8_t> ReshaperEncoder::TagFrame() {
  // With no buffer LAME only reports the size the tag frame needs; zero means there is none. The
  // second call fills the buffer.
  std::vector<uint8_t> frame(lame_get_lametag_frame(m_lame, nullptr, 0));
  if (frame.empty()) return frame;
  frame.resize(lame_get_lametag_frame(m_lame, frame.data(), frame.size()));
  return frame;
}
