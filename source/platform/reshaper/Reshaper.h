// The audio conversion library: WAV to MP3, MP3 to WAV and MP3 to MP3. Each call reads the
// whole input and writes the output under a temporary name beside it, renamed over the
// output only when everything worked, so a failure leaves an older file as it was and no
// new one. Failures are logged with the reason and reported as false.
//
// WAV input: 16-bit PCM, one or two channels, at a rate MP3 has (8000 to 48000 Hz), which
// the MP3 keeps. The bit rate, in bits per second, must be one MP3 has at that rate (32000 to 320000 from 32 kHz up, 8000 to 160000 at 16 to 24 kHz, 8000 to 64000
// below), else the call is refused. LAME's tag frame is written over the first frame at the
// end, so decoders give back exactly as many samples as were encoded. WAV output: 16-bit PCM
// at the MP3's rate.
#pragma once

#include "ReshaperExport.h"

#include <string>

// Encoding quality: fast is LAME's quality 7; high is its standard quality 3 (what the lame
// tool uses when told nothing).
enum _MP3S_ENC_QUAL {
  MP3S_ENC_QUAL_FAST = 0,
  MP3S_ENC_QUAL_HIGH = 1,
};

// A status listener; this library accepts null and reports nothing through it.
class IStatus;

class RESHAPER_EXPORT Reshaper {
 public:
  Reshaper();
  ~Reshaper();
  Reshaper(const Reshaper&) = delete;
  Reshaper& operator=(const Reshaper&) = delete;

  // `mono` makes one channel (two are mixed); otherwise the input's channels are kept.
  bool ConvertWavToMp3(std::u16string input, std::u16string output, int bitRate, bool mono,
                       _MP3S_ENC_QUAL quality, IStatus* status);
  bool ConvertMp3ToWav(std::u16string input, std::u16string output, bool mono,
                       IStatus* status);
  bool ConvertMp3ToMP3(std::u16string input, std::u16string output, int bitRate, bool mono,
                       _MP3S_ENC_QUAL quality);
};
