/*
 * Checks the results of QVTNUtils functions and of NarrowToBytes against fixed expected values:
 * version texts, help addresses, names, time arithmetic, pixel copies, XML characters, device
 * lookup and UTF-8 output. Most groups are a table of rows, a fixture that receives one row as its
 * parameter, a test body that calls the function with the row's inputs, and an instantiation that
 * names the tests. The pixel tests fill the destination with kUntouched first, so a byte that was
 * skipped can be told from one that was written. No test depends on another or on their order.
 */
#include "tenareccore/model/utils/QVTNUtils.h"

#include "NamedCases.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Version, help address, names of modes -------------------------------------------

TEST(QVTNUtilsVersionTest, TwoAndFourDigitTexts) {
  // The two texts share their leading numbers, so a version change touches both lines. The
  // manifest test expects the same four numbers again, joined by commas, in the root's creator
  // attribute.
  EXPECT_EQ(QVTNUtils::GetTwoDigitAppVersionNumber(), QVString("9.0"));
  EXPECT_EQ(QVTNUtils::GetFourDigitAppVersionNumber(), QVString("9.0.0.130"));
}

// One language ID and the folder expected at the end of the address. The whole ID counts, not its
// language half: "fr_FR" gives "fr" while "fr_CA" falls back to "en", as do unlisted and empty
// IDs.
struct HelpCase {
  const char* name;
  const char* languageID;
  const char* folder;
};
QV_PRINT_CASE_NAME(HelpCase)

const HelpCase kHelpCases[] = {
    {"english", "en_US", "en"},  {"japanese", "ja_JP", "jp"}, {"french", "fr_FR", "fr"},
    {"german", "de_DE", "de"},   {"spanish", "es_ES", "es"},  {"korean_falls_back", "ko_KR", "en"},
    {"canadian_french_falls_back", "fr_CA", "en"}, {"empty_falls_back", "", "en"},
};

class HelpBaseURLTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpBaseURLTest, BaseAddressThenLanguageFolder) {
  const HelpCase& c = GetParam();
  const std::string url = QVTNUtils::ConstructHelpBaseURL(c.languageID).GetUTF8String();
  EXPECT_EQ(url, std::string("https://help.tenarec.invalid/") + c.folder);
}

// The third argument generates the test names. googletest accepts only letters, digits and
// underscores there and needs the names to be unique, which is why the rows use names such as
// "korean_falls_back".
INSTANTIATE_TEST_SUITE_P(Languages, HelpBaseURLTest, ::testing::ValuesIn(kHelpCases),
                         qvtest::CaseName());

TEST(QVTNUtilsNamesTest, AppTypeNamesAndUnknownType) {
  EXPECT_EQ(QVTNUtils::AppTypeEnumToString(kQVTNAppTypeStandalone), QVString("AmbrelStandalone"));
  EXPECT_EQ(QVTNUtils::AppTypeEnumToString(kQVTNAppTypeCloudClient), QVString("AmbrelCloudClient"));
  EXPECT_EQ(QVTNUtils::AppTypeEnumToString(kQVTNAppTypeCloudWorker), QVString("AmbrelCloudWorker"));
  // Values beside the three named types give an empty text, so a caller can test the result with
  // IsEmpty instead of checking the range first.
  EXPECT_TRUE(QVTNUtils::AppTypeEnumToString(static_cast<QVTNAppType>(3)).IsEmpty());
  EXPECT_TRUE(QVTNUtils::AppTypeEnumToString(static_cast<QVTNAppType>(-1)).IsEmpty());
}

TEST(QVTNUtilsNamesTest, HeadlessModesAreOneToFour) {
  EXPECT_FALSE(QVTNUtils::IsHeadlessMode(kQVTNAppModeUI));
  // The mode is streamed into the message because a failure inside the loop would otherwise not
  // tell which of the four values failed.
  for (int mode = 1; mode <= 4; ++mode) {
    EXPECT_TRUE(QVTNUtils::IsHeadlessMode(static_cast<QVTNAppMode>(mode))) << mode;
  }
  // The neighbours of the range, 5 and -1, are not headless, so a plain "differs from
  // kQVTNAppModeUI" check would fail here.
  EXPECT_FALSE(QVTNUtils::IsHeadlessMode(static_cast<QVTNAppMode>(5)));
  EXPECT_FALSE(QVTNUtils::IsHeadlessMode(static_cast<QVTNAppMode>(-1)));
}

// ---- Time and size arithmetic ---------------------------------------------------------

TEST(QVTNUtilsTimeTest, TicksToMillisecondsTruncates) {
  // Ten thousand ticks make a millisecond and the remainder is dropped: 9999 gives 0, 10000 gives
  // 1, and 15000000 / 10000 gives 1500.
  EXPECT_EQ(QVTNUtils::CalculateTimeInMSecs(0), 0);
  EXPECT_EQ(QVTNUtils::CalculateTimeInMSecs(9999), 0);
  EXPECT_EQ(QVTNUtils::CalculateTimeInMSecs(10000), 1);
  EXPECT_EQ(QVTNUtils::CalculateTimeInMSecs(15000000), 1500);
  // Beyond the range of int: saturates instead of an undefined conversion.
  EXPECT_EQ(QVTNUtils::CalculateTimeInMSecs(UINT64_MAX), INT_MAX);
}

TEST(QVTNUtilsTimeTest, TicksToSecondsIsNotRounded) {
  // Ten million ticks make a second, so 15000000 gives 1.5. The fraction is kept here, unlike in
  // the millisecond version.
  EXPECT_DOUBLE_EQ(QVTNUtils::CalculateTimeInSecs(15000000), 1.5);
  EXPECT_DOUBLE_EQ(QVTNUtils::CalculateTimeInSecs(9999999), 0.9999999);
}

TEST(QVTNUtilsTimeTest, RotationLeftOverAndFrameSize) {
  // The angle is in degrees and the four results follow 1 - cos(angle): 60 gives 1 - 0.5 = 0.5 and
  // 180 gives 1 + 1 = 2. The last three allow a tolerance because the angle in radians is not
  // exact in floating point.
  EXPECT_FLOAT_EQ(QVTNUtils::CalculateLeftOverDueToRotation(0), 0.0f);
  EXPECT_NEAR(QVTNUtils::CalculateLeftOverDueToRotation(90), 1.0f, 1e-6);
  EXPECT_NEAR(QVTNUtils::CalculateLeftOverDueToRotation(180), 2.0f, 1e-6);
  EXPECT_NEAR(QVTNUtils::CalculateLeftOverDueToRotation(60), 0.5f, 1e-6);
  // Width times height times bytes per pixel: 1280 * 720 * 4 = 3686400.
  EXPECT_EQ(QVTNUtils::CalculateFrameSize(1280, 720, 4), 3686400u);
}

// ---- Names and extensions -------------------------------------------------------------

struct NameCase {
  const char* name;
  // The last ".xml" is cut wherever it stands, even inside a name. Then the number is added, then
  // the extension: "presenter_video.xml", 2 and "rdmp4" become "presenter_video",
  // "presenter_video2" and "presenter_video2.rdmp4".
  const char* base;
  // Zero adds no number. Other values are appended as written, so -1 turns "clip" into "clip-1".
  int number;
  // Given without its dot. An empty text adds neither dot nor extension.
  const char* ext;
  const char* expected;
};
QV_PRINT_CASE_NAME(NameCase)

const NameCase kNameCases[] = {
    {"xml_removed_no_number_no_ext", "camera.xml", 0, "", "camera"},
    {"number_and_extension", "camera", 3, "wmv", "camera3.wmv"},
    {"manifest_name_to_media_file", "presenter_video.xml", 2, "rdmp4", "presenter_video2.rdmp4"},
    {"only_last_xml_removed", "a.xml.xml", 0, "", "a.xml"},
    {"xml_inside_name_removed", "my.xmlfile", 0, "txt", "myfile.txt"},
    {"negative_number_kept", "clip", -1, "", "clip-1"},
    {"no_xml_untouched", "presentation_video", 0, "mp4", "presentation_video.mp4"},
};

class GenerateNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(GenerateNameTest, BuildsName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(QVTNUtils::GenerateName(c.base, c.number, c.ext).GetUTF8String(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, GenerateNameTest, ::testing::ValuesIn(kNameCases),
                         qvtest::CaseName());

// The last occurrence of the old extension is cut out and the new one goes to the end of what is
// left: "a.txt.bak" with "txt" and "new" becomes "a.bak" and then "a.bak.new". When nothing
// matches, the path comes back unchanged and the new extension is not used.
struct ExtensionCase {
  const char* name;
  const char* path;
  // Given without a dot, but matched with one, so the bare path "wav" is left as it is.
  const char* oldExt;
  const char* newExt;
  const char* expected;
};
QV_PRINT_CASE_NAME(ExtensionCase)

const ExtensionCase kExtensionCases[] = {
    {"simple", "talk.wav", "wav", "mp3", "talk.mp3"},
    {"cut_where_it_stands", "a.txt.bak", "txt", "new", "a.bak.new"},
    {"absent_extension_unchanged", "a.wav", "mp3", "anything", "a.wav"},
    {"last_occurrence_cut", "x.wav.wav", "wav", "mp3", "x.wav.mp3"},
    {"dot_required", "wav", "wav", "mp3", "wav"},
    {"folder_part_kept", "/p/mt/presenter_video.wmv", "wmv", "wav", "/p/mt/presenter_video.wav"},
};

class ReplaceExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ReplaceExtensionTest, Replaces) {
  const ExtensionCase& c = GetParam();
  EXPECT_EQ(QVTNUtils::ReplaceExtension(c.path, c.oldExt, c.newExt).GetUTF8String(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ReplaceExtensionTest, ::testing::ValuesIn(kExtensionCases),
                         qvtest::CaseName());

// ---- Pixel copies -----------------------------------------------------------------------

// Destination bytes that a copy leaves alone keep this value.
const unsigned char kUntouched = 0xEE;

using PlainCopy = std::function<void(const unsigned char*, unsigned char*, int)>;

struct PixelCase {
  const char* name;
  PlainCopy copy;
  Bytes source;  // allocated with exactly this size, so reading past it is caught
  // Counts source bytes, not pixels. With 4 bytes of three-byte pixels one pixel is copied and the
  // fourth byte is ignored; zero and negative lengths copy nothing.
  int len;
  Bytes expected;  // the destination afterwards; its size is the destination's size
};
QV_PRINT_CASE_NAME(PixelCase)

const unsigned char U = kUntouched;

// The place and the source of alpha differ between the functions: CopyBGRtoBGRA writes 255 last,
// CopyRGBtoARGB writes 255 first, and CopyBGRtoARGB reverses the colours but leaves the first byte
// as it was, hence the U in its row.
const PixelCase kPixelCases[] = {
    {"bgr_to_bgra", QVTNUtils::CopyBGRtoBGRA, {1, 2, 3}, 3, {1, 2, 3, 255}},
    {"bgr_to_bgra_two_pixels", QVTNUtils::CopyBGRtoBGRA, {1, 2, 3, 4, 5, 6}, 6,
     {1, 2, 3, 255, 4, 5, 6, 255}},
    {"bgr_to_bgra_partial_pixel_not_read", QVTNUtils::CopyBGRtoBGRA, {1, 2, 3, 4}, 4,
     {1, 2, 3, 255, U, U, U, U}},
    {"bgr_to_bgra_zero_length", QVTNUtils::CopyBGRtoBGRA, {1, 2, 3}, 0, {U, U, U, U}},
    {"bgr_to_bgra_negative_length", QVTNUtils::CopyBGRtoBGRA, {1, 2, 3}, -3, {U, U, U, U}},
    {"rgb_to_argb", QVTNUtils::CopyRGBtoARGB, {1, 2, 3}, 3, {255, 1, 2, 3}},
    {"rgb_to_argb_partial_pixel_not_read", QVTNUtils::CopyRGBtoARGB, {1, 2, 3, 4, 5}, 5,
     {255, 1, 2, 3, U, U, U, U}},
    {"bgr_to_argb_leaves_alpha", QVTNUtils::CopyBGRtoARGB, {1, 2, 3}, 3, {U, 3, 2, 1}},
    {"bgra_to_bgr", QVTNUtils::CopyBGRAtoBGR, {1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 3, 5, 6, 7}},
    {"bgra_to_bgr_partial_pixel_not_read", QVTNUtils::CopyBGRAtoBGR, {1, 2, 3, 4, 5, 6}, 6,
     {1, 2, 3, U, U, U}},
};

class PlainPixelCopyTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PlainPixelCopyTest, CopiesWholePixelsOnly) {
  const PixelCase& c = GetParam();
  const Bytes source = c.source;
  // Sized by the expected bytes and filled with the marker, so one comparison shows wrong values
  // and also writes to places that should have been left alone.
  Bytes destination(c.expected.size(), kUntouched);
  c.copy(source.data(), destination.data(), c.len);
  EXPECT_EQ(destination, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, PlainPixelCopyTest, ::testing::ValuesIn(kPixelCases),
                         qvtest::CaseName());

TEST(ConvertBGRAtoARGBTest, ReversesEachWholePixelInPlace) {
  Bytes one = {1, 2, 3, 4};
  QVTNUtils::ConvertBGRAtoARGB(one.data(), 4);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_EQ(one, (Bytes{4, 3, 2, 1}));

  // The trailing partial pixel is neither read nor written.
  Bytes partial = {1, 2, 3, 4, 5, 6, 7};
  QVTNUtils::ConvertBGRAtoARGB(partial.data(), 7);
  EXPECT_EQ(partial, (Bytes{4, 3, 2, 1, 5, 6, 7}));
}

using FlipCopy = std::function<void(const unsigned char*, const int&, unsigned char*, int)>;

// A picture of `rows` rows of `width` BGR pixels whose bytes count up from 1.
Bytes CountingPicture(int width, int rows) {
  // The cast comes first so that the product is computed in size_t rather than int.
  Bytes picture(static_cast<size_t>(width) * rows * 3);
  // Values would wrap after 255, but the 2 by 3 picture used here has 18 bytes, so its bytes are
  // all different and a misplaced pixel shows.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<unsigned char>(i + 1);
  return picture;
}

TEST(FlipCopyTest, BGRtoBGRAPutsSourceRowZeroInLastRowWithOpaqueAlpha) {
  const int width = 2;
  const Bytes source = CountingPicture(width, 3);
  Bytes destination(width * 3 * 4, kUntouched);
  QVTNUtils::CopyBGRtoBGRAFlipAlongYAxis(source.data(), width, destination.data(),
                                         static_cast<int>(source.size()));
  for (int row = 0; row < 3; ++row) {
    for (int x = 0; x < width; ++x) {
      // Source and destination step by 3 and 4 bytes per pixel. Row 0, pixel 1 is read at (0 * 2 +
      // 1) * 3 = 3 and expected at (2 * 2 + 1) * 4 = 20.
      const unsigned char* in = &source[(row * width + x) * 3];
      const unsigned char* out = &destination[((2 - row) * width + x) * 4];
      EXPECT_EQ(out[0], in[0]);
      EXPECT_EQ(out[1], in[1]);
      EXPECT_EQ(out[2], in[2]);
      EXPECT_EQ(out[3], 255) << "row " << row << " pixel " << x;
    }
  }
}

// With one pixel per row, source row 1 {4, 5, 6} lands first as 6, 5, 4 and row 0 lands last as 3,
// 2, 1, each behind an alpha byte that keeps the marker.
TEST(FlipCopyTest, BGRtoARGBReversesColoursAndLeavesAlpha) {
  const int width = 1;
  const Bytes source = {1, 2, 3, 4, 5, 6};
  Bytes destination(8, kUntouched);
  QVTNUtils::CopyBGRtoARGBFlipAlongYAxis(source.data(), width, destination.data(), 6);
  EXPECT_EQ(destination, (Bytes{U, 6, 5, 4, U, 3, 2, 1}));
}

struct FlipEdgeCase {
  const char* name;
  FlipCopy copy;
  int width;
  int sourceBytes;  // the source buffer holds exactly this many bytes
  // The source bytes divided by the row size, rounded down: 14 bytes at 2 * 3 = 6 bytes per row
  // give 2 rows. It is 0 when the width is zero or negative.
  int rowsCopied;   // of a 2-pixel-wide destination
};
QV_PRINT_CASE_NAME(FlipEdgeCase)

const FlipEdgeCase kFlipEdgeCases[] = {
    {"bgra_less_than_one_row_copies_nothing", QVTNUtils::CopyBGRtoBGRAFlipAlongYAxis, 2, 5, 0},
    {"bgra_zero_width_copies_nothing", QVTNUtils::CopyBGRtoBGRAFlipAlongYAxis, 0, 12, 0},
    {"bgra_negative_width_copies_nothing", QVTNUtils::CopyBGRtoBGRAFlipAlongYAxis, -2, 12, 0},
    {"bgra_partial_last_row_not_read", QVTNUtils::CopyBGRtoBGRAFlipAlongYAxis, 2, 14, 2},
    {"argb_zero_width_copies_nothing", QVTNUtils::CopyBGRtoARGBFlipAlongYAxis, 0, 12, 0},
    {"argb_partial_last_row_not_read", QVTNUtils::CopyBGRtoARGBFlipAlongYAxis, 2, 13, 2},
};

class FlipEdgeTest : public ::testing::TestWithParam<FlipEdgeCase> {};

TEST_P(FlipEdgeTest, CopiesOnlyWholeRows) {
  const FlipEdgeCase& c = GetParam();
  const Bytes source(static_cast<size_t>(c.sourceBytes), 7);
  Bytes destination(2 * 3 * 4, kUntouched);
  c.copy(source.data(), c.width, destination.data(), c.sourceBytes);
  size_t written = 0;
  // Counts bytes that differ from the marker. This works because neither the source value 7 nor an
  // alpha of 255 equals 0xEE.
  for (unsigned char byte : destination) written += byte != kUntouched;
  // Three colour bytes of each pixel are always written; the fourth only by the BGRA copy.
  EXPECT_GE(written, static_cast<size_t>(c.rowsCopied) * 2 * 3);
  // Two rows allow 12 to 16 written bytes, which covers both formats. For zero rows both bounds
  // are 0, so a single written byte fails.
  EXPECT_LE(written, static_cast<size_t>(c.rowsCopied) * 2 * 4);
}

INSTANTIATE_TEST_SUITE_P(Edges, FlipEdgeTest, ::testing::ValuesIn(kFlipEdgeCases),
                         qvtest::CaseName());

// ---- XML characters, devices, caption bytes --------------------------------------------

struct XMLCharCase {
  const char* name;
  uint16_t unit;
  bool invalid;
};
QV_PRINT_CASE_NAME(XMLCharCase)

const XMLCharCase kXMLCharCases[] = {
    {"nul", 0x0000, true},          {"tab", 0x0009, false},
    {"line_feed", 0x000A, false},   {"vertical_tab", 0x000B, true},
    {"carriage_return", 0x000D, false}, {"unit_separator", 0x001F, true},
    {"space", 0x0020, false},       {"last_before_surrogates", 0xD7FF, false},
    {"high_surrogate", 0xD800, true}, {"low_surrogate", 0xDFFF, true},
    {"private_use", 0xE000, false}, {"replacement_char", 0xFFFD, false},
    {"fffe", 0xFFFE, true},         {"ffff", 0xFFFF, true},
};

class XMLCharTest : public ::testing::TestWithParam<XMLCharCase> {};

// The check sees one UTF-16 unit at a time, so either half of a surrogate pair is invalid by
// itself. Text that may hold characters above U+FFFF needs its pairs recognised before this check
// is applied.
TEST_P(XMLCharTest, ClassifiesCodeUnit) {
  EXPECT_EQ(QVTNUtils::IsInvalidXMLChar(GetParam().unit), GetParam().invalid);
}

INSTANTIATE_TEST_SUITE_P(Units, XMLCharTest, ::testing::ValuesIn(kXMLCharCases),
                         qvtest::CaseName());

TEST(GetAudioDeviceIDTest, FirstDeviceWhoseNameOccursInTheGivenName) {
  // A map is walked in ascending key order, so device 3 is tried before 7. Both names occur in
  // "Microphone (USB Audio Device)" and 3 wins. The empty name of device 9 occurs in any text, yet
  // "Speakers" gives -1, so empty device names have to be passed over.
  const std::map<int, QVString> devices = {
      {5, "Line In"}, {3, "Microphone (USB Audio"}, {7, "Microphone"}, {9, ""}};
  EXPECT_EQ(QVTNUtils::GetAudioDeviceID("Microphone (USB Audio Device)", devices), 3);
  EXPECT_EQ(QVTNUtils::GetAudioDeviceID("Microphone (Webcam)", devices), 7);
  EXPECT_EQ(QVTNUtils::GetAudioDeviceID("Speakers", devices), -1);
  EXPECT_EQ(QVTNUtils::GetAudioDeviceID("", devices), -1);
  EXPECT_EQ(QVTNUtils::GetAudioDeviceID("Line In", {}), -1);
}

struct NarrowCase {
  const char* name;
  std::u16string text;
  Bytes expected;
};
QV_PRINT_CASE_NAME(NarrowCase)

const NarrowCase kNarrowCases[] = {
    {"ascii_one_byte_per_unit", u"Hi there.", {'H', 'i', ' ', 't', 'h', 'e', 'r', 'e', '.'}},
    {"empty", u"", {}},
    {"latin1_as_utf8", u"caf\u00E9", {'c', 'a', 'f', 0xC3, 0xA9}},
    {"japanese_as_utf8", u"\u65E5\u672C", {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}},
    {"pair_above_bmp", u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
    {"unpaired_half_replaced", std::u16string(1, char16_t(0xD800)), {0xEF, 0xBF, 0xBD}},
};

class NarrowToBytesTest : public ::testing::TestWithParam<NarrowCase> {};

// A surrogate pair must come out as one four-byte sequence, not as two three-byte ones. A half
// without its partner becomes EF BF BD, the encoding of U+FFFD, so the output stays valid UTF-8.
TEST_P(NarrowToBytesTest, WritesUTF8) {
  const std::vector<uint8_t> bytes = NarrowToBytes(QVString(GetParam().text));
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, NarrowToBytesTest, ::testing::ValuesIn(kNarrowCases),
                         qvtest::CaseName());

}  // namespace
