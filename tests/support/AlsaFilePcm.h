// A microphone without a sound card: ALSA's `file` plugin over the `null` slave reads its
// sound from a file of raw 16-bit stereo at 44,100 Hz, defined in a configuration that
// ALSA_CONFIG_PATH names (the system's configuration first). Header-only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qvtest {

inline constexpr char kAlsaFilePcm[] = "tenarec_test_microphone";
inline constexpr char kAlsaFilePcmName[] = "Tenarec test microphone";

// One second of a 440 Hz tone, 16-bit stereo at 44,100 Hz.
inline std::vector<int16_t> AlsaTestTone() {
  std::vector<int16_t> samples(44100 * 2);
  for (int i = 0; i < 44100; ++i) {
    const auto v = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    samples[2 * i] = samples[2 * i + 1] = v;
  }
  return samples;
}

// Writes `sound` to `folder`/tone.raw and the configuration defining kAlsaFilePcm to
// `folder`/asound.conf, and points ALSA_CONFIG_PATH at it (unset it after the test).
inline void DefineAlsaFilePcm(const std::filesystem::path& folder, const std::vector<int16_t>& sound) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path infile = folder / "tone.raw";
  std::ofstream(infile, std::ios::binary)
      .write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(sound.size() * 2));
  const std::filesystem::path config = folder / "asound.conf";
  std::ofstream out(config);
  out << "</usr/share/alsa/alsa.conf>\n"
      << "pcm." << kAlsaFilePcm << " {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
      << "  infile \"" << infile.string() << "\"\n  format \"raw\"\n"
      << "  hint.description \"" << kAlsaFilePcmName << "\"\n}\n";
  out.close();
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

}  // namespace qvtest
