// Which library call a command line makes, with which values, and the exit code.
#include "MorphrunCommandLine.h"

#include "NamedCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the library's calls as one line each and answers with `succeed`.
struct RecordingReshaper {
  // Points to a list owned by the test, because the recorder itself is handed over in a unique_ptr
  // and the calls must still be readable once it is gone.
  std::vector<std::string>* calls;
  bool succeed;

  // Narrows each UTF-16 unit to one char, which keeps the text intact for ASCII only. Paths in the
  // table have to stay ASCII.
  static std::string Text(const std::u16string& text) { return std::string(text.begin(), text.end()); }

  // MorphrunMain takes the library's type as a template argument, so this struct needs no common
  // base class, but its method names and parameters must keep matching the calls made there.
  bool ConvertWavToMp3(std::u16string in, std::u16string out, int bitRate, bool mono,
                       _MP3S_ENC_QUAL quality, IStatus* status) {
    // The rate is logged as received, in bits per second: "-br 64" shows up as 64000. A status
    // pointer that is not null adds " status", so the expected lines without that word also
    // require a null pointer.
    calls->push_back("WavToMp3 " + Text(in) + " " + Text(out) + " " + std::to_string(bitRate) +
                     (mono ? " mono" : " stereo") + " q" + std::to_string(quality) +
                     (status ? " status" : ""));
    return succeed;
  }
  // Takes neither rate nor quality, so a row converting to WAV can give "-br x" and still expect a
  // plain call.
  bool ConvertMp3ToWav(std::u16string in, std::u16string out, bool mono, IStatus* status) {
    calls->push_back("Mp3ToWav " + Text(in) + " " + Text(out) + (mono ? " mono" : " stereo") +
                     (status ? " status" : ""));
    return succeed;
  }
  bool ConvertMp3ToMP3(std::u16string in, std::u16string out, int bitRate, bool mono,
                       _MP3S_ENC_QUAL quality) {
    calls->push_back("Mp3ToMp3 " + Text(in) + " " + Text(out) + " " + std::to_string(bitRate) +
                     (mono ? " mono" : " stereo") + " q" + std::to_string(quality));
    return succeed;
  }
};

// One command line with its expected outcome. The rows fill the fields by position, so a new field
// or a changed order affects the whole table. The largest rate accepted is 2147483, as 2147483 x
// 1000 still fits a 32-bit int and 2147484 x 1000 does not.
struct CommandCase {
  const char* name;
  // Options without the program name in front. Number texts are read up to the first character
  // that does not belong: " +96kbit" counts as 96 and "hi" as 0.
  std::vector<const char*> arguments;
  // Stays true in the rows that expect no call, so their exit code 1 must come from the command
  // line being refused and not from a failed conversion.
  bool librarySucceeds;
  int exitCode;
  const char* call;  // "" when the library must not be called
};
QV_PRINT_CASE_NAME(CommandCase)

const CommandCase kCommandCases[] = {
    {"wav_to_mp3_at_64", {"-if", "talk.wav", "-of", "talk.mp3", "-br", "64"}, true, 0,
     "WavToMp3 talk.wav talk.mp3 64000 stereo q1"},
    {"failed_conversion_exits_1", {"-if", "talk.wav", "-of", "talk.mp3", "-br", "64"}, false, 1,
     "WavToMp3 talk.wav talk.mp3 64000 stereo q1"},
    {"wav_to_mp3_without_bit_rate", {"-if", "talk.wav", "-of", "talk.mp3"}, true, 1, ""},
    {"wav_to_mp3_bit_rate_0_is_passed_on", {"-of", "talk.mp3", "-br", "0", "-if", "talk.wav"},
     true, 0, "WavToMp3 talk.wav talk.mp3 0 stereo q1"},
    {"mono_quality_0_and_later_options_win",
     {"-mono", "-if", "x.wav", "-if", "in.wav", "-of", "o.mp3", "-br", "128", "-quality", "0"},
     true, 0, "WavToMp3 in.wav o.mp3 128000 mono q0"},
    {"bit_rate_read_like_wtoi", {"-if", "a.wav", "-of", "b.mp3", "-br", " +96kbit"}, true, 0,
     "WavToMp3 a.wav b.mp3 96000 stereo q1"},
    {"mp3_to_mp3_case_blind", {"-if", "a.mp3", "-of", "b.MP3", "-br", "32"}, true, 0,
     "Mp3ToMp3 a.mp3 b.MP3 32000 stereo q1"},
    {"mp3_to_mp3_needs_bit_rate_1", {"-if", "a.mp3", "-of", "b.MP3", "-br", "0"}, true, 1, ""},
    {"mp3_to_wav_mono_ignores_rate_and_quality",
     {"-if", "a.mp3", "-of", "b.WaV", "-mono", "-br", "x", "-quality", "0"}, true, 0,
     "Mp3ToWav a.mp3 b.WaV mono"},
    {"wav_to_wav", {"-if", "a.wav", "-of", "b.wav", "-br", "64"}, true, 1, ""},
    {"mp3_to_ogg", {"-if", "a.mp3", "-of", "b.ogg", "-br", "64"}, true, 1, ""},
    {"aac_input_is_taken_as_wav", {"-if", "sound.aac", "-of", "b.mp3", "-br", "64"}, true, 0,
     "WavToMp3 sound.aac b.mp3 64000 stereo q1"},
    {"quality_2_exits_at_once", {"-if", "a.wav", "-of", "b.mp3", "-br", "64", "-quality", "2"},
     true, 1, ""},
    {"quality_no_number_is_0", {"-if", "a.wav", "-of", "b.mp3", "-br", "64", "-quality", "hi"},
     true, 0, "WavToMp3 a.wav b.mp3 64000 stereo q0"},
    {"unknown_argument", {"-if", "a.wav", "-of", "b.mp3", "-br", "64", "-fast"}, true, 1, ""},
    {"stray_value", {"a.wav", "-if", "a.wav", "-of", "b.mp3", "-br", "64"}, true, 1, ""},
    {"option_case_matters", {"-IF", "a.wav", "-of", "b.mp3", "-br", "64"}, true, 1, ""},
    {"missing_output", {"-if", "a.wav", "-br", "64"}, true, 1, ""},
    {"last_option_without_value_ends_scan", {"-if", "a.wav", "-of", "b.mp3", "-br", "64", "-of"},
     true, 0, "WavToMp3 a.wav b.mp3 64000 stereo q1"},
    {"short_input_path", {"-if", "p3", "-of", "b.mp3", "-br", "64"}, true, 1, ""},
    {"short_output_path", {"-if", "a.mp3", "-of", "av", "-br", "64"}, true, 1, ""},
    {"three_character_paths", {"-if", "mp3", "-of", "wav"}, true, 0, "Mp3ToWav mp3 wav stereo"},
    {"largest_bit_rate_that_fits", {"-if", "a.wav", "-of", "b.mp3", "-br", "2147483"}, true, 0,
     "WavToMp3 a.wav b.mp3 2147483000 stereo q1"},
    {"bit_rate_overflowing_int", {"-if", "a.wav", "-of", "b.mp3", "-br", "2147484"}, true, 1, ""},
    {"bit_rate_beyond_int_text", {"-if", "a.mp3", "-of", "b.mp3", "-br", "99999999999"}, true, 1,
     ""},
    {"negative_bit_rate_overflowing", {"-if", "a.wav", "-of", "b.mp3", "-br", "-2147484"}, true,
     1, ""},
};

class MorphrunCommandLineTest : public ::testing::TestWithParam<CommandCase> {};

// Comparing the whole list checks the number of calls, the method chosen and its values in one
// step.
TEST_P(MorphrunCommandLineTest, CallsTheLibraryOnceOrNotAtAll) {
  const CommandCase& row = GetParam();
  std::vector<std::u16string> arguments;
  for (const char* argument : row.arguments) {
    // Builds the UTF-16 string from a pair of char pointers, widening one character at a time,
    // since u16string has no constructor from a char string. The length leaves out the terminating
    // zero.
    arguments.emplace_back(argument, argument + std::char_traits<char>::length(argument));
  }
  std::vector<std::string> calls;
  const std::function<std::unique_ptr<RecordingReshaper>()> make = [&] {
    // The recorder gets the address of the local list, which outlives the call to MorphrunMain
    // below.
    return std::make_unique<RecordingReshaper>(RecordingReshaper{&calls, row.librarySucceeds});
  };
  EXPECT_EQ(row.exitCode, MorphrunMain<RecordingReshaper>(arguments, make));
  // An empty text stands for an empty list, not for a list holding one empty line; otherwise rows
  // without a call would fail against zero recorded calls.
  const std::vector<std::string> expected =
      *row.call ? std::vector<std::string>{row.call} : std::vector<std::string>{};
  EXPECT_EQ(expected, calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, MorphrunCommandLineTest, ::testing::ValuesIn(kCommandCases),
                         qvtest::CaseName());

// The arguments form a complete WAV to MP3 command, so the exit code 1 is down to the factory
// returning a null pointer, which must not be dereferenced.
TEST(MorphrunCommandLine, ALibraryThatCannotBeMadeExitsWith1) {
  const std::function<std::unique_ptr<RecordingReshaper>()> none = [] {
    return std::unique_ptr<RecordingReshaper>();
  };
  EXPECT_EQ(1, MorphrunMain<RecordingReshaper>({u"-if", u"a.wav", u"-of", u"b.mp3", u"-br", u"64"},
                                               none));
}

}  // namespace
