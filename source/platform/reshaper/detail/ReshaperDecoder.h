// mpg123's MP3 decoder over one file, giving 16-bit samples; the encoder's delay and padding
// (from LAME's tag frame) are cut off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

class ReshaperDecoder {
 public:
  enum Result { kSamples, kEnd, kError };

  ReshaperDecoder();
  ~ReshaperDecoder();
  ReshaperDecoder(const ReshaperDecoder&) = delete;
  ReshaperDecoder& operator=(const ReshaperDecoder&) = delete;

  // Opens the file and learns its format; `mono` mixes two channels into one.
  bool Open(const std::string& path, bool mono, std::string& reason);
  int SampleRate() const { return m_rate; }
  int Channels() const { return m_channels; }
  // Replaces `samples` with the next interleaved samples.
  Result Read(std::vector<int16_t>& samples, std::string& reason);

 private:
  mpg123_handle_struct* m_handle = nullptr;
  int m_rate = 0;
  int m_channels = 0;
};
