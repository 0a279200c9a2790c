// Slide shows played from deck files: reading the file, the shown slide on a manual clock
// as the automation objects report it, the show's window, and the shown slide's picture.
#include "QVOfficeSlideShow.h"

#include "OfficeFixture.h"

#include "NamedCases.h"

#include "QVTime.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qvtest::OfficeFixture;

class SlideShowTest : public OfficeFixture {
 protected:
  void SetUp() override {
    OfficeFixture::SetUp();
    // The clock counts in units of 100 ns, 10000 to a millisecond, so the starting 50000 ms is
    // 500000000. The lambda reads m_nowMS on each call, so a test moves time by assigning to that
    // field.
    QVTime::SetClockForTesting([this] { return m_nowMS * 10000; });
  }
  void TearDown() override {
    OfficeFixture::TearDown();
    // The lambda holds this fixture's address and must not outlive it, so the clock is put back
    // before the object goes away.
    QVTime::SetClockForTesting(nullptr);
  }

  // Writes `text` to `name` in the test's folder and gives the file's path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = TempDir() / name;
    // Names may hold a folder, such as art/sky.png, which has to exist before the file can be
    // opened.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the line ends exactly as the test wrote them. The stream is a temporary,
    // so the file is closed before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  bool Play(const std::string& deck) {
    QVString error;
    // The deck is always written as deck.txt, so a later call replaces the file. A test that needs
    // a second deck beside it writes that one itself.
    const bool played = QVOfficePlayDeckFile(QVString(Write("deck.txt", deck)), &error);
    EXPECT_TRUE(played) << error.GetUTF8String();
    return played;
  }

  // The id of the slide the first slide-show window shows, read as the slide tracker reads it,
  // and, when asked, the view's seconds since that slide came on screen.
  int32_t ShownSlideId(COleDispatchDriver& app, float* elapsedSeconds = nullptr) {
    std::vector<LPDISPATCH> windows = SlideShowWindows(app);
    // No window gives 0, which cannot be mistaken for a slide since the ids start at 256. The
    // elapsed time is then left as the caller set it.
    if (windows.empty()) return 0;
    COleDispatchDriver window(windows[0]);
    LPDISPATCH view;
    window.GetProperty(2003, VT_DISPATCH, &view);
    COleDispatchDriver viewDriver(view);
    if (elapsedSeconds != nullptr) viewDriver.GetProperty(2009, VT_R4, elapsedSeconds);
    LPDISPATCH slide;
    viewDriver.GetProperty(2004, VT_DISPATCH, &slide);
    COleDispatchDriver slideDriver(slide);
    int32_t id = 0;
    slideDriver.GetProperty(2009, VT_I4, &id);
    return id;
  }

  static std::string Title(HWND window) {
    // The title is cut to 127 characters, as the last place is kept for the terminating zero.
    char16_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return QVString(std::u16string(text)).GetUTF8String();
  }

  // Starting away from zero shows up a view that reports the clock itself instead of the time
  // since the slide appeared.
  uint64_t m_nowMS = 50000;
};

// ---- Deck files ------------------------------------------------------------------------------

TEST_F(SlideShowTest, ReadsSlideLinesSkippingCommentsAndBlankLines) {
  // Only the eight signature bytes are real PNG. The reader accepts the file on those, without
  // decoding the picture.
  Write("art/sky.png", std::string("\x89PNG\r\n\x1A\n", 8) + "rest");
  // The text mixes both kinds of line end, has a line of blanks only, and ends without a line
  // break. The fifth line is cut at its first and last bar, giving 2.5, "Two | bars" and
  // art/sky.png.
  const std::string deck = Write("deck.txt",
                                 "# A deck\r\n"
                                 "\r\n"
                                 "4 | Opening | #102030\r\n"
                                 "   \n"
                                 "2.5 |   Two | bars   | art/sky.png\n"
                                 ".25 | | #abcDEF");
  std::vector<QVOfficeDeckSlide> slides;
  QVString error;
  ASSERT_TRUE(QVOfficeReadDeckFile(QVString(deck), &slides, &error)) << error.GetUTF8String();
  ASSERT_EQ(3u, slides.size());
  EXPECT_EQ(4000, slides[0].durationMS);
  EXPECT_EQ("Opening", slides[0].title.GetUTF8String());
  EXPECT_EQ(0x102030, slides[0].backgroundRGB);
  EXPECT_TRUE(slides[0].backgroundPicture.IsEmpty());
  EXPECT_EQ(2500, slides[1].durationMS);
  EXPECT_EQ("Two | bars", slides[1].title.GetUTF8String()) << "the background follows the last bar";
  // -1 stands for no colour when the background is a picture.
  EXPECT_EQ(-1, slides[1].backgroundRGB);
  EXPECT_EQ((TempDir() / "art/sky.png").string(), slides[1].backgroundPicture.GetUTF8String())
      << "relative to the deck's folder";
  // The seconds may start with the point: .25 becomes 250 ms.
  EXPECT_EQ(250, slides[2].durationMS);
  EXPECT_TRUE(slides[2].title.IsEmpty());
  EXPECT_EQ(0xABCDEF, slides[2].backgroundRGB);

  EXPECT_FALSE(QVOfficeReadDeckFile(QVString((TempDir() / "none.txt").string()), &slides, &error));
  EXPECT_NE(std::string::npos, error.GetUTF8String().find("cannot read"));
}

struct BadDeckCase {
  const char* name;
  const char* text;
  // The error starts "deck.txt:<line>: " (just "deck.txt: " for line 0) and holds `says`.
  int line;
  // Only a part of the message, so a row can name just the rejected value, such as "not '0'".
  const char* says;
};
QV_PRINT_CASE_NAME(BadDeckCase)

const BadDeckCase kBadDeckCases[] = {
    {"no_bars", "4 | One | #000000\n\n5 One #000000\n", 3,
     "expected '<seconds> | <title> | <background>'"},
    {"one_bar", "4 | #000000", 1, "expected '<seconds> | <title> | <background>'"},
    {"no_background", "4 | One |  ", 1, "expected '<seconds> | <title> | <background>'"},
    {"no_seconds", "# c\n | One | #000000", 2, "expected '<seconds> | <title> | <background>'"},
    {"seconds_in_words", "four | One | #000000", 1,
     "seconds must be a positive decimal number, not 'four'"},
    {"zero_seconds", "0 | One | #000000", 1, "not '0'"},
    {"negative_seconds", "-2 | One | #000000", 1, "not '-2'"},
    {"exponent_seconds", "1e3 | One | #000000", 1, "not '1e3'"},
    {"two_points", "1.2.3 | One | #000000", 1, "not '1.2.3'"},
    {"under_a_millisecond", "0.0001 | One | #000000", 1, "not '0.0001'"},
    {"short_colour", "4 | One | #12345", 1, "background colour must be #RRGGBB, not '#12345'"},
    {"not_hex_colour", "4 | One | #12345G", 1, "not '#12345G'"},
    {"missing_picture", "1 | A | #000000\n4 | One | missing.png", 2, "no picture file '"},
    {"not_a_picture", "4 | One | notes.png", 1, "is not a PNG or JPEG picture"},
    {"only_comments", "# nothing here\n\n", 0, "no slides"},
    {"empty_file", "", 0, "no slides"},
};

// Takes the fixture's clock and folder and runs once for each row of the table.
class BadDeckTest : public SlideShowTest, public ::testing::WithParamInterface<BadDeckCase> {};

TEST_P(BadDeckTest, IsRefusedNamingTheLine) {
  // Makes the not_a_picture row fail on the file's contents, not because the file is absent.
  Write("notes.png", "plain text, not a picture");
  const BadDeckCase& row = GetParam();
  std::vector<QVOfficeDeckSlide> slides;
  QVString error;
  EXPECT_FALSE(QVOfficeReadDeckFile(QVString(Write("deck.txt", row.text)), &slides, &error));
  // One bad line refuses the whole deck: in the missing_picture row the first line is good, yet no
  // slide is handed back.
  EXPECT_TRUE(slides.empty());
  const std::string at =
      row.line == 0 ? std::string("deck.txt: ") : "deck.txt:" + std::to_string(row.line) + ": ";
  // With a start position of 0, rfind can match only at the beginning, so this checks a prefix
  // such as "deck.txt:3: ".
  EXPECT_EQ(0u, error.GetUTF8String().rfind(at, 0)) << error.GetUTF8String();
  EXPECT_NE(std::string::npos, error.GetUTF8String().find(row.says)) << error.GetUTF8String();

  // Playing the same text must fail as well, and before any presentation is opened.
  EXPECT_FALSE(QVOfficePlayDeckFile(QVString(Write("deck.txt", row.text)), &error));
  EXPECT_TRUE(QVOfficeTesting::PresentationsForTesting().empty()) << "nothing opened";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDeckTest, ::testing::ValuesIn(kBadDeckCases),
                         qvtest::CaseName());

// ---- Playing -----------------------------------------------------------------------------------

TEST_F(SlideShowTest, ShownSlideFollowsTheDurationsOnTheClock) {
  ASSERT_TRUE(Play("4 | One | #000000\n2.5 | | #FFFFFF\n1 | Three | #808080\n"));
  EXPECT_TRUE(QVOfficeTesting::IsApplicationRunningForTesting());
  const std::vector<QVOfficePresentation> open = QVOfficeTesting::PresentationsForTesting();
  ASSERT_EQ(1u, open.size());
  EXPECT_EQ("deck.txt", open[0].name.GetUTF8String());
  ASSERT_EQ(3u, open[0].slides.size());
  EXPECT_TRUE(open[0].slides[0].hasTitle);
  EXPECT_FALSE(open[0].slides[1].hasTitle) << "an empty title is no title";
  EXPECT_EQ(0xFFFFFF, open[0].slides[1].backgroundRGB);
  // The deck's 2.5 seconds arrive in the presentation as the slide's advance time in milliseconds.
  EXPECT_EQ(2500, open[0].slides[1].advanceAfterMS);

  COleDispatchDriver app;
  Connect(&app);
  const std::vector<LPDISPATCH> windows = SlideShowWindows(app);
  ASSERT_EQ(1u, windows.size());
  COleDispatchDriver window(windows[0]);
  int32_t active = 0;
  window.GetProperty(2011, VT_I4, &active);
  EXPECT_NE(0, active);

  // Slides 256, 257, 258 change at 4 s and 6.5 s; the last one stays. The view tells how
  // long the shown slide has been on screen.
  struct Shown {
    uint64_t atMS;
    int32_t id;
    float elapsedSeconds;
  };
  // Times are counted from the show's start. A slide's end already belongs to the next one, so
  // 3999 still shows 256 and 4000 shows 257. At 60000 the last slide is long past its own second
  // but stays, on screen for 60 - 6.5 = 53.5 s.
  const Shown kShown[] = {{0, 256, 0.0f},      {3999, 256, 3.999f}, {4000, 257, 0.0f},
                          {6499, 257, 2.499f}, {6500, 258, 0.0f},   {60000, 258, 53.5f}};
  // The clock has not moved since Play, so this is also the moment the show began.
  const uint64_t start = m_nowMS;
  for (const Shown& shown : kShown) {
    m_nowMS = start + shown.atMS;
    // A value no view would report, so a property that is never written fails the check.
    float elapsed = -1.0f;
    EXPECT_EQ(shown.id, ShownSlideId(app, &elapsed)) << "at " << shown.atMS << " ms";
    EXPECT_NEAR(shown.elapsedSeconds, elapsed, 1e-4) << "at " << shown.atMS << " ms";
  }
}

TEST_F(SlideShowTest, ShowWindowIsInFrontWhileTheShowRuns) {
  ASSERT_TRUE(Play("4 | One | #000000\n"));
  // The handle is kept so that the test can ask later whether this window still exists.
  const HWND first = GetForegroundWindow();
  EXPECT_EQ("Slide Show - deck.txt", Title(first));

  // Another deck's show ends the first one's.
  QVString error;
  // Called directly because Play would reuse the name deck.txt, and the two titles could not be
  // told apart.
  ASSERT_TRUE(QVOfficePlayDeckFile(QVString(Write("other.txt", "2 | Other | #FFFFFF")), &error));
  EXPECT_FALSE(IsWindow(first));
  const HWND second = GetForegroundWindow();
  EXPECT_EQ("Slide Show - other.txt", Title(second));
  COleDispatchDriver app;
  Connect(&app);
  EXPECT_EQ(1u, SlideShowWindows(app).size());

  // A script taking the show over stops its clock but it stays the played show.
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(QVString("other.txt"), 1));
  QVOfficeEndDeckSlideShow();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_NE(second, GetForegroundWindow());
  EXPECT_TRUE(SlideShowWindows(app).empty());
  // Ending a show destroys its window, but both presentations remain open.
  EXPECT_EQ(2u, QVOfficeTesting::PresentationsForTesting().size()) << "the decks stay open";

  // The application's reset ends a show too.
  ASSERT_TRUE(Play("4 | One | #000000\n"));
  const HWND third = GetForegroundWindow();
  ASSERT_TRUE(IsWindow(third));
  QVOfficeTesting::ResetForTesting();
  EXPECT_FALSE(IsWindow(third));
}

// ---- The shown slide's picture -----------------------------------------------------------------

constexpr int kWidth = 320;
// A third of this is 60 rows, the band the title has to stay in.
constexpr int kHeight = 180;

// Stops nothing on failure, since a function with a result can only use EXPECT. A full picture is
// 320 * 180 * 4 = 230400 bytes.
std::vector<uint8_t> Render() {
  std::vector<uint8_t> bgra;
  EXPECT_TRUE(QVOfficeRenderShownSlide(kWidth, kHeight, &bgra));
  EXPECT_EQ(static_cast<size_t>(kWidth) * kHeight * 4, bgra.size());
  return bgra;
}

// Rows run from the top, with four bytes per pixel in the order blue, green, red, alpha. Pixel (2,
// 2) starts at byte (2 * 320 + 2) * 4 = 2568. It fits only buffers kWidth wide, x and y must lie
// inside the picture, and the pointer is good only while the vector lives.
const uint8_t* PixelAt(const std::vector<uint8_t>& bgra, int x, int y) {
  return &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
}

TEST_F(SlideShowTest, UntitledSlideIsItsBackgroundColour) {
  std::vector<uint8_t> bgra;
  EXPECT_FALSE(QVOfficeRenderShownSlide(kWidth, kHeight, &bgra)) << "no show";
  ASSERT_TRUE(Play("4 | | #204080\n"));
  bgra = Render();
  size_t others = 0;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    // #204080 is stored as 80 40 20 in this byte order. Odd pixels are counted, so a wrong picture
    // gives one failure and not up to 57600.
    others +=
        !(bgra[i] == 0x80 && bgra[i + 1] == 0x40 && bgra[i + 2] == 0x20 && bgra[i + 3] == 255);
  }
  EXPECT_EQ(0u, others);
  QVOfficeEndDeckSlideShow();
  EXPECT_FALSE(QVOfficeRenderShownSlide(kWidth, kHeight, &bgra)) << "the show ended";
}

// Both shades are greys, with the same value in each channel, so one byte of a pixel is enough to
// compare.
struct TitleCase {
  const char* name;
  const char* background;
  uint8_t backgroundValue;
  uint8_t textValue;
};
QV_PRINT_CASE_NAME(TitleCase)

const TitleCase kTitleCases[] = {
    {"white_on_dark", "#000000", 0, 255},
    {"black_on_light", "#FFFFFF", 255, 0},
};

class TitleTest : public SlideShowTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, TitleIsDrawnCentredInTheUpperThirdInTheContrastingShade) {
  const TitleCase& row = GetParam();
  ASSERT_TRUE(Play(std::string("4 | Hello | ") + row.background + "\n"));
  const std::vector<uint8_t> bgra = Render();
  int text = 0;
  int below = 0;
  // Starting values beyond the two edges, so the first text pixel found sets both.
  int left = kWidth;
  int right = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The background is 255 away from the text's shade and is passed over by the limit of 64.
      const uint8_t* pixel = PixelAt(bgra, x, y);
      // Near the text's shade: a glyph's inside, not its softened edge.
      if (std::abs(pixel[1] - row.textValue) > 64) continue;
      // From row 60 down the pixels are only counted, so stray ones do not shift the title's
      // measured left and right edges.
      if (y >= kHeight / 3) {
        ++below;
        continue;
      }
      ++text;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_GT(text, 40) << "the title's strokes";
  EXPECT_EQ(0, below) << "nothing below the upper third";
  // The middle of the outermost strokes may be 4 pixels off 160, as glyphs do not fill their cells
  // evenly.
  EXPECT_NEAR(kWidth / 2, (left + right) / 2, 4) << "centred";
  // A pixel near the corner lies clear of the centred title.
  EXPECT_EQ(row.backgroundValue, PixelAt(bgra, 2, 2)[0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleTest, ::testing::ValuesIn(kTitleCases), qvtest::CaseName());

TEST_F(SlideShowTest, PictureBackgroundIsStretchedOverTheSlide) {
  // Two by two: red, green above blue, white.
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const std::string picture = (TempDir() / "pics/quad.png").string();
  std::filesystem::create_directories(TempDir() / "pics");
  // The last argument is the bytes in a row: two pixels of three bytes. The writer returns 0 when
  // it fails.
  ASSERT_NE(0, stbi_write_png(picture.c_str(), 2, 2, 3, rgb, 6));
  // The path is relative to the deck's folder, which is the temporary folder the picture was
  // written under.
  ASSERT_TRUE(Play("4 | | pics/quad.png\n"));
  const std::vector<uint8_t> bgra = Render();
  const struct {
    int x, y;
    uint8_t b, g, r;
  } kCorners[] = {{0, 0, 0, 0, 255},
                  {kWidth - 1, 0, 0, 255, 0},
                  {0, kHeight - 1, 255, 0, 0},
                  {kWidth - 1, kHeight - 1, 255, 255, 255}};
  // Only the four corners are compared, since stretching two pixels over 320 may blend the colours
  // in between. The expected values stand in the buffer's order of blue, green, red.
  for (const auto& corner : kCorners) {
    const uint8_t* pixel = PixelAt(bgra, corner.x, corner.y);
    EXPECT_EQ(corner.b, pixel[0]) << corner.x << "," << corner.y;
    EXPECT_EQ(corner.g, pixel[1]) << corner.x << "," << corner.y;
    EXPECT_EQ(corner.r, pixel[2]) << corner.x << "," << corner.y;
    EXPECT_EQ(255, pixel[3]);
  }
}

}  // namespace
