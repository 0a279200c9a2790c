// LAME's MP3 encoder, one file's worth, constant bit rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct lame_global_struct;

class ReshaperEncoder {
 public:
  ReshaperEncoder();
  ~ReshaperEncoder();
  ReshaperEncoder(const ReshaperEncoder&) = delete;
  ReshaperEncoder& operator=(const ReshaperEncoder&) = delete;

  // False, with the reason, when LAME cannot encode this input at `bitRateKbps`.
  bool Open(int sampleRate, int channels, bool mono, int bitRateKbps, int lameQuality,
            std::string& reason);
  // Appends the MP3 bytes of `frames` interleaved frames to `out`.
  bool Encode(const int16_t* samples, size_t frames, std::vector<uint8_t>& out,
              std::string& reason);
  // Appends the last frames.
  bool Finish(std::vector<uint8_t>& out, std::string& reason);
  // The tag frame to write over the file's first frame once everything is written.
  std::vector<uint8_t> TagFrame();

 private:
  lame_global_struct* m_lame = nullptr;
  int m_channels = 0;
  std::vector<int16_t> m_left;
  std::vector<int16_t> m_right;
};
