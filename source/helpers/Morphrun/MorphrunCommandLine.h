// The audio converter's command line: the options, which conversion two file names ask for,
// and the one call of the conversion library whose result is the exit code (0 success, 1
// every refusal and failure; nothing is printed). The library type is a parameter so that
// the choice can be checked against a recording stand-in; the program passes Reshaper.
#pragma once

#include "Reshaper.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MorphrunSettings {
  std::u16string input;
  std::u16string output;
  bool hasInput = false;
  bool hasOutput = false;
  int bitRateKbps = -1;  // -1: not given
  int quality = 1;
  bool mono = false;
};

// A decimal integer as the C library's wide atoi reads it: leading white space, a sign, then
// digits up to the first other character; no digits give 0, values beyond int give INT_MAX
// or INT_MIN.
inline int MorphrunReadInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Reads the options after the program name; false when the program must end with 1.
inline bool MorphrunReadOptions(const std::vector<std::u16string>& arguments,
                                MorphrunSettings& settings) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& option = arguments[i];
    if (option == u"-mono") {
      settings.mono = true;
      continue;
    }
    if (option != u"-if" && option != u"-of" && option != u"-br" && option != u"-quality") {
      return false;
    }
    if (i + 1 == arguments.size()) {
      break;  // an option without its value does nothing and ends the scan
    }
    const std::u16string& value = arguments[++i];
    if (option == u"-if") {
      settings.input = value;
      settings.hasInput = true;
    } else if (option == u"-of") {
      settings.output = value;
      settings.hasOutput = true;
    } else if (option == u"-br") {
      settings.bitRateKbps = MorphrunReadInt(value);
    } else {
      settings.quality = MorphrunReadInt(value);
      if (settings.quality != 0 && settings.quality != 1) return false;
    }
  }
  return true;
}

// Whether the path's last three characters, ignoring ASCII case, are `ending` (lower case).
// The caller makes sure the path has three.
inline bool MorphrunEndsWith(const std::u16string& path, const char16_t (&ending)[4]) {
  for (size_t i = 0; i < 3; ++i) {
    char16_t c = path[path.size() - 3 + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != ending[i]) return false;
  }
  return true;
}

// bitRateKbps × 1000 in `bitRate`; false when that does not fit an int.
inline bool MorphrunBitsPerSecond(int bitRateKbps, int& bitRate) {
  const long long product = static_cast<long long>(bitRateKbps) * 1000;
  if (product > INT_MAX || product < INT_MIN) return false;
  bitRate = static_cast<int>(product);
  return true;
}

// The whole program after the program name. `makeLibrary` may give null (exit 1).
template <class Library>
int MorphrunMain(const std::vector<std::u16string>& arguments,
                 const std::function<std::unique_ptr<Library>()>& makeLibrary) {
  MorphrunSettings settings;
  if (!MorphrunReadOptions(arguments, settings) || !settings.hasInput || !settings.hasOutput) {
    return 1;
  }
  // The conversion is told by the last three characters of each path; a shorter path names
  // no conversion.
  if (settings.input.size() < 3 || settings.output.size() < 3) {
    return 1;
  }
  const bool inputMp3 = MorphrunEndsWith(settings.input, u"mp3");
  const bool outputMp3 = MorphrunEndsWith(settings.output, u"mp3");
  const bool outputWav = MorphrunEndsWith(settings.output, u"wav");

  std::unique_ptr<Library> library = makeLibrary();
  if (!library) {
    return 1;
  }
  const auto quality = static_cast<_MP3S_ENC_QUAL>(settings.quality);
  int bitRate = 0;
  bool converted = false;
  if (!inputMp3 && outputMp3) {
    if (settings.bitRateKbps == -1 || !MorphrunBitsPerSecond(settings.bitRateKbps, bitRate)) {
      return 1;
    }
    converted = library->ConvertWavToMp3(settings.input, settings.output, bitRate,
                                         settings.mono, quality, nullptr);
  } else if (inputMp3 && outputWav) {
    converted = library->ConvertMp3ToWav(settings.input, settings.output, settings.mono,
                                         nullptr);
  } else if (inputMp3 && outputMp3) {
    if (settings.bitRateKbps < 1 || !MorphrunBitsPerSecond(settings.bitRateKbps, bitRate)) {
      return 1;
    }
    converted = library->ConvertMp3ToMP3(settings.input, settings.output, bitRate,
                                         settings.mono, quality);
  } else {
    return 1;
  }
  return converted ? 0 : 1;
}
