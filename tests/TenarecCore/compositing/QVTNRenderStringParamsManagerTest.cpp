// Render-string parameters: placement of lower thirds, title texts and captions, the font
// choice, the fade, the background bands and boxes, the failures, and the title box's
// textures over many frames. Output 1280 x 720 with the settings' default margins unless a
// case says otherwise. Test fonts are built in memory: every letter is 10 pixels wide,
// 'a' 7, and "AV" kerns by -2.
#include "tenareccore/compositing/QVTNRenderStringParamsManager.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "FakeRenderer.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Checks how a manager turns text entries and a play time into positioned, coloured strings and
// background objects. The fixture holds a fake renderer, two fonts and three settings structs; a
// test alters the settings, passes them in through the Initialize methods and then queries the
// manager, so a later change to a struct has no effect until the next Initialize. Positions count
// pixels from the centre of the output with y upwards: 1280 x 720 reaches from -640 to 640 and
// from -360 to 360. Fade times are shared by all managers, so they are reset between tests.
QV_TEST_STATE_RESET([] { QVTNRenderStringParamsManager::ResetFadeDurationsForTesting(); });

// Only the capitals A to Z and 'a' get an advance; the caption tests use characters outside this
// set on purpose. The size goes into the descriptor alone, so a text measures the same in the 26
// and the 13 font.
QVTexturedFont MakeFont(int size) {
  QVTexturedFont font;
  font.m_descriptor = QVFontDescriptor("Bitmap Sans", size, 20, 0);
  for (char16_t c = u'A'; c <= u'Z'; ++c) font.m_fontCharacterInfo[c].xadvance = 10;
  font.m_fontCharacterInfo[u'a'].xadvance = 7;
  // Kerning is stored with the first letter under the one that follows, so it works in one
  // direction: "AV" is 2 narrower, "VA" is not.
  font.m_fontCharacterInfo[u'A'].m_kerning[u'V'] = -2;
  return font;
}

// The defaults give a window from 10000 to 15000 and position 5, the centre. Tests that ask at
// 11000 or 12000 are inside it and, with the default fade times, outside any fade.
QVTNGenericTextEntry GenericEntry(std::vector<QVString> texts, int startMS = 10000, int durationMS = 5000,
                           int position = 5) {
  QVTNGenericTextEntry e;
  e.startTimeMS = startMS;
  e.durationMS = durationMS;
  e.m_textStrings = std::move(texts);
  e.position = position;
  return e;
}

// Parentheses pick the constructor that takes a count and a character; braces would make a string
// of the two values.
QVString Repeat(char16_t c, size_t n) { return QVString(std::u16string(n, c)); }

// Google Test builds a new fixture for each test, so changed settings and fonts do not carry over.
// The class-wide fade times are the exception.
class RenderStringParamsTest : public qvtest::TestHome {
 protected:
  // Hands over the settings as they are at the moment of the call, so change them first. It may be
  // called again with another size, which replaces the earlier set-up. The fonts go in twice for
  // the lower third, once for the title and once for the subtitle.
  void InitializeAll(const QVUINTSize& size) {
    m_manager.InitializeLowerThirdParams(m_renderer, size, m_lowerThird, &m_hd, &m_sd, &m_hd, &m_sd);
    m_manager.InitializeTitleTextParams(m_renderer, size, m_title, &m_hd, &m_sd);
    m_manager.InitializeClosedCaptionParams(m_renderer, size, m_caption, &m_hd, &m_sd);
    m_manager.InitializaLowerThirdBackgroundRenderObject(m_renderer, size, m_lowerThird);
    m_manager.InitializeClosedCaptionBackgroundRenderObject(m_renderer, size, m_caption);
    m_manager.InitializeTitleTextBackgroundRenderObject(m_renderer, size, m_title);
  }

  qvtest::FakeRenderer m_renderer;
  QVTexturedFont m_hd = MakeFont(26);
  QVTexturedFont m_sd = MakeFont(13);
  QVTNLowerThirdInitializationParams m_lowerThird;
  QVTNTitleTextInitializationParams m_title;
  QVTNClosedCaptionInitializationParams m_caption;
  // Declared last and therefore destroyed first, while the renderer and the fonts whose addresses
  // it was given still exist.
  QVTNRenderStringParamsManager m_manager;
};

// On 1280 x 720 the title stands 10 % in from the left, -640 + 128 = -512, and 15 % up, -360 + 108
// = -252. The subtitle stands 10 % up, -360 + 72 = -288.
TEST_F(RenderStringParamsTest, LowerThirdStandsAtItsMarginsOnEverySize) {
  InitializeAll({1280, 720});
  const QVTNGenericTextEntry entry = GenericEntry({"Name", "Role"});
  EXPECT_EQ(m_manager.GetLowerThirdTitleRenderString(entry, 12000).m_position, QVVector3f(-512, -252, 0));
  const QVRenderString sub = m_manager.GetLowerThirdSubTitleRenderString(entry, 12000);
  EXPECT_EQ(sub.m_text, QVString("Role"));
  EXPECT_EQ(sub.m_position, QVVector3f(-512, -288, 0));
  EXPECT_EQ(sub.m_borderWidthPercentage, m_lowerThird.m_fontBorderThickness);
  EXPECT_EQ(sub.m_borderColor, m_lowerThird.m_fontBorderColor);
  // The same manager at half the size: -320 + 64 = -256 and -180 + 54 = -126, so the margins are
  // fractions of the output and not fixed pixels.
  InitializeAll({640, 360});
  EXPECT_EQ(m_manager.GetLowerThirdTitleRenderString(entry, 12000).m_position, QVVector3f(-256, -126, 0));
}

struct FontChoiceCase {
  const char* name;
  QVUINTSize size;
  // Copied into m_forceWGLFonts of all three kinds of text; it wins even when bitmap fonts are
  // supplied.
  bool forceOutline;
  // False passes null for both fonts, which leads to the outline font although the switch is off.
  bool withFonts;
  // An outline font scales with the output height: 26 x 360 / 720 = 13 and 26 x 1080 / 720 = 39. A
  // bitmap font keeps its own size, so 26 or 13 tells which of the two was chosen.
  int expectSize;
  const char* expectName;
};
QV_PRINT_CASE_NAME(FontChoiceCase)

const FontChoiceCase kFontChoices[] = {
    {"outline_hd_keeps_26", {1280, 720}, true, true, 26, "Calibri"},
    {"outline_640_halves_to_13", {640, 360}, true, true, 13, "Calibri"},
    {"outline_1920_grows_to_39", {1920, 1080}, true, true, 39, "Calibri"},
    {"no_bitmap_font_scales_like_outline", {640, 360}, false, false, 13, "Calibri"},
    {"bitmap_hd_uses_the_hd_font", {1280, 720}, false, true, 26, "Bitmap Sans"},
    {"bitmap_1920_uses_the_sd_font", {1920, 1080}, false, true, 13, "Bitmap Sans"},
};

// The shared fixture is already a test class, so only the parameter interface is added; deriving
// from TestWithParam as well would bring in the test base class twice.
class FontChoiceTest : public RenderStringParamsTest,
                       public ::testing::WithParamInterface<FontChoiceCase> {};

// Calls the three Initialize methods directly because InitializeAll always passes fonts, and some
// rows need null ones.
TEST_P(FontChoiceTest, FollowsTheSizeClassAndTheOutlineSwitch) {
  const FontChoiceCase& c = GetParam();
  m_lowerThird.m_forceWGLFonts = m_title.m_forceWGLFonts = m_caption.m_forceWGLFonts = c.forceOutline;
  QVTexturedFont* hd = c.withFonts ? &m_hd : nullptr;
  QVTexturedFont* sd = c.withFonts ? &m_sd : nullptr;
  m_manager.InitializeLowerThirdParams(m_renderer, c.size, m_lowerThird, hd, sd, hd, sd);
  m_manager.InitializeTitleTextParams(m_renderer, c.size, m_title, hd, sd);
  m_manager.InitializeClosedCaptionParams(m_renderer, c.size, m_caption, hd, sd);
  for (const QVFontDescriptor& font :
       {m_manager.GetLowerThirdTitleFontDescriptor(), m_manager.GetTitleTextFontDescriptor(),
        m_manager.GetClosedCaptionFontDescriptor()}) {
    EXPECT_EQ(font.m_size, c.expectSize);
    EXPECT_EQ(font.m_name, QVString(c.expectName));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FontChoiceTest, ::testing::ValuesIn(kFontChoices), qvtest::CaseName());

// Alpha of a lower third starting at 10000 for 5000 ms with a fade time of 2000 ms.
struct FadeCase {
  const char* name;
  int fadeMS;
  // Play time on the same clock as the entry's start, not the time since the fade began.
  int timeMS;
  float expectAlpha;  // of the maximum 0.8; negative: an error
};
QV_PRINT_CASE_NAME(FadeCase)

const FadeCase kFades[] = {
    {"fade_in_starts_at_zero", 2000, 8000, 0.0f},
    {"half_way_in", 2000, 9000, 0.4f},
    {"full_at_the_start", 2000, 10000, 0.8f},
    {"full_at_the_end", 2000, 15000, 0.8f},
    {"half_way_out", 2000, 16000, 0.4f},
    {"fade_out_ends_at_zero", 2000, 17000, 0.0f},
    {"before_the_window", 2000, 7999, -1.0f},
    {"after_the_window", 2000, 17001, -1.0f},
    {"no_fade_full_at_the_start", 0, 10000, 0.8f},
    {"no_fade_full_at_the_end", 0, 15000, 0.8f},
    {"no_fade_nothing_before", 0, 9999, -1.0f},
};

class FadeTest : public RenderStringParamsTest, public ::testing::WithParamInterface<FadeCase> {};

// The fade lies outside the entry's window: 2000 ms of it widen 10000 to 15000 into 8000 to 17000.
// At 9000 half of the fade has passed, so alpha is 0.5 x 0.8 = 0.4; at 16000 half of it is left,
// again 0.4. Both outer ends still count as inside, with alpha 0.
TEST_P(FadeTest, LowerThirdAndTitleTextFadeAlike) {
  const FadeCase& c = GetParam();
  m_lowerThird.m_fadeDurationMS = static_cast<unsigned>(c.fadeMS);
  // A maximum below 1 shows that the fade scales the colour's own alpha; with 1 the two could not
  // be told apart.
  m_lowerThird.m_titleColor = QVColor4f(1, 1, 1, 0.8f);
  m_title.m_fadeDurationMS = static_cast<unsigned>(c.fadeMS);
  m_title.m_textColor = QVColor4f(1, 1, 1, 0.8f);
  // Must follow the changes to the settings above, since the manager gets them here.
  InitializeAll({1280, 720});
  const QVTNGenericTextEntry lower = GenericEntry({"Name", "Role"});
  const QVTNGenericTextEntry title = GenericEntry({"TITLE"});
  // One millisecond outside the widened window is an error and not an invisible text, so callers
  // have to select the entry by time before they ask.
  if (c.expectAlpha < 0) {
    qvtest::LogCapture log;
    QV_EXPECT_KEY(m_manager.GetLowerThirdTitleRenderString(lower, c.timeMS), "kQVErrorInternal");
    QV_EXPECT_KEY(m_manager.GetLowerThirdBackgroundRenderObject(lower, c.timeMS), "kQVErrorInternal");
    QV_EXPECT_KEY(m_manager.GetTitleTextRenderString(title, c.timeMS), "kQVErrorInternal");
    EXPECT_TRUE(log.Contains("QVTNRenderStringParamsManager::GetLowerThirdStringAlpha, elapsedTime < 0 "
                             "|| elapsedTime > m_lowerThirdTimeMS"));
    EXPECT_TRUE(log.Contains("QVTNRenderStringParamsManager::GetTitleTextAlpha, elapsedTime < 0 || "
                             "elapsedTime > m_lowerThirdTimeMS"));
    // The getters below would raise for these times, so the error rows end here.
    return;
  }
  EXPECT_FLOAT_EQ(m_manager.GetLowerThirdTitleRenderString(lower, c.timeMS).m_color.a, c.expectAlpha);
  EXPECT_FLOAT_EQ(m_manager.GetTitleTextRenderString(title, c.timeMS).m_color.a, c.expectAlpha);
  // The band behind a lower third fades to full opacity.
  EXPECT_FLOAT_EQ(m_manager.GetLowerThirdBackgroundRenderObject(lower, c.timeMS).GetTransform().GetColor().a,
                  c.expectAlpha / 0.8f);
}

INSTANTIATE_TEST_SUITE_P(Cases, FadeTest, ::testing::ValuesIn(kFades), qvtest::CaseName());

// The upper limit is inclusive: 1.0 passes and 1.0001 fails. The entry without duration is asked
// for at its own start time, so it is the duration that is refused and not the time, as the logged
// text confirms.
TEST_F(RenderStringParamsTest, MaximumAlphaAboveOneAndDurationsOfZeroAreErrors) {
  m_lowerThird.m_titleColor = QVColor4f(1, 1, 1, 1.0f);
  InitializeAll({1280, 720});
  EXPECT_FLOAT_EQ(m_manager.GetLowerThirdTitleRenderString(GenericEntry({"a", "b"}), 12000).m_color.a, 1.0f);
  m_lowerThird.m_titleColor = QVColor4f(1, 1, 1, 1.0001f);
  // The new colour takes effect only through this second initialization.
  InitializeAll({1280, 720});
  qvtest::LogCapture log;
  QV_EXPECT_KEY(m_manager.GetLowerThirdTitleRenderString(GenericEntry({"a", "b"}), 12000), "kQVErrorInternal");
  QV_EXPECT_KEY(m_manager.GetTitleTextRenderString(GenericEntry({"a"}, 10000, 0), 10000), "kQVErrorInternal");
  EXPECT_TRUE(log.Contains("QVTNRenderStringParamsManager::GetLowerThirdStringAlpha, m_durationMs <= 0 || "
                           "inMaxAlpha < 0 || inMaxAlpha > 1.0f"));
  EXPECT_TRUE(log.Contains("QVTNRenderStringParamsManager::GetTitleTextAlpha, m_durationMs <= 0 || "
                           "inMaxAlpha < 0 || inMaxAlpha > 1.0f"));
}

struct TitlePlaceCase {
  const char* name;
  // Values 1 to 9 name places on a three by three grid, in the order of the table and not row by
  // row. The row with 0 shows that a number outside it puts the text at the output's corner.
  int position;
  // Left edge and height of the text, not its centre. A right-hand text of 200 pixels stands at
  // 640 - 192 - 200 = 248, a centred one at -200 / 2 = -100.
  QVVector3f expect;
};
QV_PRINT_CASE_NAME(TitlePlaceCase)

// A text 200 pixels wide, margins left 10, right 15, top 10, bottom 15.
const TitlePlaceCase kTitlePlaces[] = {
    {"top_left", 1, {-512, 252, 0}},     {"top_right", 2, {248, 252, 0}},
    {"bottom_left", 3, {-512, -288, 0}}, {"bottom_right", 4, {248, -288, 0}},
    {"centre", 5, {-100, 0, 0}},         {"top_centre", 6, {-100, 252, 0}},
    {"middle_left", 7, {-512, 0, 0}},    {"middle_right", 8, {248, 0, 0}},
    {"bottom_centre", 9, {-100, -288, 0}}, {"unknown_is_the_corner", 0, {-640, -360, 0}},
};

class TitlePlaceTest : public RenderStringParamsTest,
                       public ::testing::WithParamInterface<TitlePlaceCase> {};

// Twenty letters of 10 pixels give the width of 200 that the table counts on.
TEST_P(TitlePlaceTest, StandsOnTheGrid) {
  InitializeAll({1280, 720});
  const QVRenderString s =
      m_manager.GetTitleTextRenderString(GenericEntry({Repeat(u'W', 20)}, 10000, 5000, GetParam().position), 11000);
  EXPECT_EQ(s.m_position, GetParam().expect);
  // At 1280 x 720 with the default settings the 26 font is chosen, and the string carries that
  // font's descriptor unchanged.
  EXPECT_EQ(s.m_font, m_hd.m_descriptor);
  EXPECT_EQ(s.m_borderWidthPercentage, m_title.m_fontBorderThickness);
}

INSTANTIATE_TEST_SUITE_P(Cases, TitlePlaceTest, ::testing::ValuesIn(kTitlePlaces), qvtest::CaseName());

TEST_F(RenderStringParamsTest, TitleBoxIsCentredOnTheTextAndTransparent) {
  InitializeAll({1280, 720});
  // Forgets the calls made during initialization, so the count below covers this one request.
  m_renderer.ClearCalls();
  // The box is 240 wide for a text of 200, which leaves 20 on either side. Objects are placed by
  // their centre and texts by their left edge, so x is -512 + 200 / 2 = -412.
  const QVLargeRenderObject3D box = m_manager.GetTitleTextBackgroundRenderObject(
      m_renderer, GenericEntry({Repeat(u'W', 20)}, 10000, 5000, 1), 11000);
  EXPECT_EQ(m_renderer.CountCalls("TextureManager.LoadTexture(240x72)"), 1u);
  EXPECT_EQ(box.GetLargeTexturedQuad().GetQuad(), QVQuad3D::Centered(240, 72));
  // y truncated from the double sum 251.99999..., the text itself stands at 252.
  EXPECT_EQ(box.GetTransform().GetTranslation(), QVVector3f(-412, 251, 0));
  EXPECT_EQ(box.GetTransform().GetColor().a, 0.0f);
  // Position 12 is not on the grid. The box then starts from the centre of the output, 0 + 200 / 2
  // = 100, unlike the text, which goes to the corner for position 0.
  const QVLargeRenderObject3D other = m_manager.GetTitleTextBackgroundRenderObject(
      m_renderer, GenericEntry({Repeat(u'W', 20)}, 10000, 5000, 12), 11000);
  EXPECT_EQ(other.GetTransform().GetTranslation(), QVVector3f(100, 0, 0));
  // An entry without texts raises std::out_of_range here and not the internal error key that the
  // string getters give.
  EXPECT_THROW(m_manager.GetTitleTextBackgroundRenderObject(m_renderer, GenericEntry({}), 11000),
               std::out_of_range);
}

// Ten thousand frames of a title keep one box texture; a new rendering set-up drops it.
TEST_F(RenderStringParamsTest, TitleBoxTexturesStayFlatOverManyFrames) {
  InitializeAll({1280, 720});
  // Taken after initialization, which may have loaded textures of its own; the test looks only at
  // the growth from here.
  const size_t before = m_renderer.GetFakeTextureManager().LiveTextures().size();
  // The last frame is at 9999 x 33 = 329967 ms, so a duration of 400000 keeps every frame inside
  // the window, where a later one would raise.
  const QVTNGenericTextEntry entry = GenericEntry({"TITLE"}, 0, 400000, 9);
  for (int frame = 0; frame < 10000; ++frame) {
    // The returned object is discarded each time, so the one texture still alive afterwards is
    // held by the manager.
    m_manager.GetTitleTextBackgroundRenderObject(m_renderer, entry, frame * 33);
  }
  EXPECT_EQ(m_renderer.GetFakeTextureManager().LiveTextures().size(), before + 1);
  // Initializing the box again releases the kept texture, which brings the count back to where it
  // began.
  m_manager.InitializeTitleTextBackgroundRenderObject(m_renderer, {1280, 720}, m_title);
  EXPECT_EQ(m_renderer.GetFakeTextureManager().LiveTextures().size(), before);
}

// The 43 letters of 7 pixels are 301 wide; half of that is 150.5, and the fraction is cut to give
// -150. An even width would not show the cut.
TEST_F(RenderStringParamsTest, CaptionIsCentredOnItsWidthAboveTheBottomMargin) {
  // Captions take the colour but not its alpha: 0.3 goes in and 1.0 comes out. The request at time
  // 0, long before the entry's start of 10000, also succeeds, so captions neither fade nor check
  // the time.
  m_caption.m_fontColor = QVColor4f(1, 1, 0, 0.3f);
  InitializeAll({1280, 720});
  const std::vector<QVRenderString> lines =
      m_manager.GetClosedCaptionRenderStringVector(GenericEntry({Repeat(u'a', 43)}), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].m_position, QVVector3f(-150, -252, 0));
  EXPECT_EQ(lines[0].m_color, QVColor4f(1, 1, 0, 1.0f));
  // Characters the bitmap font lacks are drawn from outlines: half the font size (26) wide
  // each, a wide East Asian one the whole size.
  const std::vector<QVRenderString> unknown =
      m_manager.GetClosedCaptionRenderStringVector(GenericEntry({"???"}), 0);
  // Three characters of 13 make 39, and half of that, 19.5, is cut to 19.
  EXPECT_EQ(unknown[0].m_position.x, -19.0f);
  // The last character is a surrogate pair in UTF-16. It has to count once, as 26; counting both
  // halves would move the caption further left.
  const std::vector<QVRenderString> mixed =
      m_manager.GetClosedCaptionRenderStringVector(GenericEntry({u"AB\u65e5\U0001F600"}), 0);
  EXPECT_EQ(mixed[0].m_position.x, -36.0f);  // (10 + 10 + 26 + 26) / 2
  // A caption needs at least one text; an empty list raises the internal error.
  QV_EXPECT_KEY(m_manager.GetClosedCaptionRenderStringVector(GenericEntry({}), 0), "kQVErrorInternal");
}

TEST_F(RenderStringParamsTest, CaptionWiderThanNineTenthsOfTheFrameIsCutIntoLines) {
  InitializeAll({1280, 720});
  // 200 letters of 10 pixels: 2000 > 1152, so two lines of 100 letters, the second one
  // font size lower.
  const std::vector<QVRenderString> lines =
      m_manager.GetClosedCaptionRenderStringVector(GenericEntry({Repeat(u'W', 200)}), 0);
  // ASSERT and not EXPECT, because the lines below index into the vector and must not run if it is
  // shorter.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].m_text, Repeat(u'W', 100));
  EXPECT_EQ(lines[1].m_text, Repeat(u'W', 100));
  // Each line is centred on its own width: 100 letters are 1000 wide, so x is -500. The first line
  // keeps the bottom-margin height, and further lines go downwards from it, -252 - 26 = -278.
  EXPECT_EQ(lines[0].m_position, QVVector3f(-500, -252, 0));
  EXPECT_EQ(lines[1].m_position, QVVector3f(-500, -278, 0));
}

// The width is 28, half of it 14. Without the kerning of "AV" it would be 30 and x would be -15.
TEST_F(RenderStringParamsTest, WidthAddsAdvancesAndKerning) {
  InitializeAll({1280, 720});
  // "AVA": 10 - 2 + 10 + 10, centred.
  EXPECT_EQ(m_manager.GetTitleTextRenderString(GenericEntry({"AVA"}), 11000).m_position.x, -14.0f);
}

// The bitmap fonts are passed in but must be ignored, because the switch forces outlines. With
// their advances "ABCD" would be 40 wide and stand at -20.
TEST_F(RenderStringParamsTest, WithoutABitmapFontWidthsAreEstimatedFromTheFontSize) {
  m_title.m_forceWGLFonts = true;
  m_manager.InitializeTitleTextParams(m_renderer, {1280, 720}, m_title, &m_hd, &m_sd);
  // Half of size 26 for each Latin character, the whole size for a wide one.
  EXPECT_EQ(m_manager.GetTitleTextRenderString(GenericEntry({"ABCD"}), 11000).m_position.x, -26.0f);
  // Two wide characters of 26 measure the same as four Latin ones of 13, 52 in both cases, hence
  // the same position.
  EXPECT_EQ(m_manager.GetTitleTextRenderString(GenericEntry({u"\u3042\u3044"}), 11000).m_position.x, -26.0f);
}

// The rectangles are fractions of the output with v counted from the bottom. The lower-third one,
// 0.1 to 0.5 by 0.2 to 0.3, is 512 x 72 with its centre at 0.3 x 1280 - 640 = -256 and 0.25 x 720
// - 360 = -180.
TEST_F(RenderStringParamsTest, BackgroundBandsSitOnTheirRectangle) {
  m_caption.m_backgroundCoord = QVTextureCoord2D(0, 0, 1, 0.1);
  m_lowerThird.m_backgroundCoord = QVTextureCoord2D(0.1, 0.2, 0.5, 0.3);
  m_lowerThird.m_backgroundEdgeMaskEnable = true;
  m_lowerThird.m_backgroundEdgeMaskCoord = QVTextureCoord2D(0.1, 0.1, 0.9, 0.9);
  InitializeAll({1280, 720});
  const QVLargeRenderObject3D band = m_manager.GetClosedCaptionBackgroundRenderObject();
  EXPECT_EQ(band.GetLargeTexturedQuad().GetQuad(), QVQuad3D::Centered(1280, 72));
  EXPECT_EQ(band.GetTransform().GetTranslation(), QVVector3f(0, -324, 0));
  EXPECT_FLOAT_EQ(band.GetTransform().GetColor().a, 0.7f);
  const QVLargeRenderObject3D lower = m_manager.GetLowerThirdBackgroundRenderObject(GenericEntry({"a", "b"}), 12000);
  EXPECT_EQ(lower.GetLargeTexturedQuad().GetQuad(), QVQuad3D::Centered(512, 72));
  EXPECT_EQ(lower.GetTransform().GetTranslation(), QVVector3f(-256, -180, 0));
  // With the edge mask enabled, the mask rectangle arrives as the quad's first set of texture
  // coordinates, while the effect parameters checked below stay at their defaults.
  EXPECT_EQ(lower.GetLargeTexturedQuad().GetTexturedQuadVector()[0].GetTextureCoordVector()[0],
            m_lowerThird.m_backgroundEdgeMaskCoord);
  EXPECT_EQ(m_manager.GetLowerThirdBackgroundEffectParams(), QVTNRenderEffectParams());
}

// A caption shown with a lower third goes above it, clear of its band (or of its texts, when
// its band is the whole picture); its own band goes with it when it is a strip. On 1280 x 720
// with the default margins (caption and lower-third title both at 15 %).
struct CaptionLiftCase {
  const char* name;
  QVTextureCoord2D lowerThirdBand;
  QVTextureCoord2D captionBand;
  unsigned captionMargin;  // percent
  float lift;              // pixels
  // False means that the caption's band must stay exactly where it was, even though its text may
  // move.
  bool bandMoves;
};

const CaptionLiftCase kCaptionLifts[] = {
    // The installation's settings: lower-third band 7.1 % to 21.6 %, caption band 12.5 % to
    // 20.8 %: the caption's band goes 1 % of the height (7.2) above the lower third's band,
    // 0.216 x 720 - 0.125 x 720 + 7.2 higher.
    {"strips_clear_the_lower_thirds_band", QVTextureCoord2D(0.051, 0.071, 0.953, 0.216),
     QVTextureCoord2D(0.051, 0.125, 0.953, 0.207), 15, 72.72f, true},
    // Whole-picture bands: the line's descenders (a third of 26 below -252) clear the lower
    // third's title (26 high on -252) by 7.2; the caption's band stays.
    {"whole_picture_bands_clear_its_texts", QVTextureCoord2D(0, 0, 1, 1),
     QVTextureCoord2D(0, 0, 1, 1), 15, 41.0f, false},
    {"caption_already_above_stays", QVTextureCoord2D(0, 0, 1, 0.1), QVTextureCoord2D(0, 0.5, 1, 0.6),
     55, 0.0f, false},
};

class CaptionLiftTest : public RenderStringParamsTest,
                        public ::testing::WithParamInterface<CaptionLiftCase> {};

// Compares positions before and after the lift. Every line must rise by the same amount, which
// keeps the 26 pixels between them, and x must not change.
TEST_P(CaptionLiftTest, CaptionWithALowerThirdGoesAboveIt) {
  const CaptionLiftCase& c = GetParam();
  m_lowerThird.m_backgroundCoord = c.lowerThirdBand;
  m_caption.m_backgroundCoord = c.captionBand;
  // The margin decides the starting height of the caption's text: 55 % puts it at -360 + 396 = 36,
  // already clear of the lower third, so nothing is lifted.
  m_caption.m_bottomMarginPercentage = c.captionMargin;
  InitializeAll({1280, 720});
  // Two lines, which keep together.
  const std::vector<QVRenderString> before =
      m_manager.GetClosedCaptionRenderStringVector(GenericEntry({Repeat(u'W', 200)}), 0);
  ASSERT_EQ(before.size(), 2u);
  const QVLargeRenderObject3D bandBefore = m_manager.GetClosedCaptionBackgroundRenderObject();
  // The lift changes its two arguments in place, so it works on copies and the originals remain
  // for the comparison.
  std::vector<QVRenderString> lines = before;
  QVLargeRenderObject3D band = bandBefore;
  m_manager.LiftClosedCaptionOverLowerThird(lines, band);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].m_position.y - before[i].m_position.y, c.lift, 0.05f) << "line " << i;
    EXPECT_EQ(lines[i].m_position.x, before[i].m_position.x);
  }
  // The band is held to the text's own lift when it is a strip and to zero otherwise. The
  // tolerance absorbs the rounding of float positions.
  EXPECT_NEAR(band.GetTransform().GetTranslation().y - bandBefore.GetTransform().GetTranslation().y,
              c.bandMoves ? c.lift : 0.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptionLiftTest, ::testing::ValuesIn(kCaptionLifts),
                         qvtest::CaseName());

// The rectangle runs from u 0.5 back to 0.1, a width of -0.4 of the output. Unlike a zero output
// size, this raises nothing: the message is logged and the caption simply has no band.
TEST_F(RenderStringParamsTest, NegativeBackgroundIsLoggedAndLeftEmpty) {
  m_caption.m_backgroundCoord = QVTextureCoord2D(0.5, 0, 0.1, 0.1);
  qvtest::LogCapture log;
  m_manager.InitializeClosedCaptionBackgroundRenderObject(m_renderer, {1280, 720}, m_caption);
  EXPECT_TRUE(m_manager.GetClosedCaptionBackgroundRenderObject().GetLargeTexturedQuad().IsEmpty());
  EXPECT_TRUE(log.Contains("QVTNRenderStringParamsManager::InitializeClosedCaptionBackgroundRenderObject, "
                           "backgroundObjectWidth < 0 || backgroundObjectHeight < 0"));
}

// One zero dimension is enough to fail, and each kind of text is tried with a different
// combination. The size has to be checked before any setting is stored: the fade of 500 must not
// replace the class-wide 2000, and the title's font descriptor must stay empty.
TEST_F(RenderStringParamsTest, ZeroOutputSizeFailsAndChangesNothing) {
  m_lowerThird.m_fadeDurationMS = 500;
  qvtest::LogCapture log;
  QV_EXPECT_KEY(m_manager.InitializeLowerThirdParams(m_renderer, {0, 720}, m_lowerThird, nullptr,
                                                     nullptr, nullptr, nullptr),
                "kQVErrorInternal");
  QV_EXPECT_KEY(m_manager.InitializeTitleTextParams(m_renderer, {1280, 0}, m_title, nullptr, nullptr),
                "kQVErrorInternal");
  QV_EXPECT_KEY(m_manager.InitializeClosedCaptionParams(m_renderer, {0, 0}, m_caption, nullptr, nullptr),
                "kQVErrorInternal");
  EXPECT_EQ(QVTNRenderStringParamsManager::GetLowerThirdFadeDurationMS(), 2000);
  EXPECT_EQ(m_manager.GetTitleTextFontDescriptor(), QVFontDescriptor());
  // All three messages differ only in the method's name, so the expected text is put together from
  // it.
  for (const char* kind : {"InitializeLowerThirdParams", "InitializeTitleTextParams",
                           "InitializeClosedCaptionParams"}) {
    EXPECT_TRUE(log.Contains(std::string("QVTNRenderStringParamsManager::") + kind +
                             ", inOutputSize.m_width == 0 || inOutputSize.m_height == 0"));
  }
}

// A lower third needs exactly two texts and a title exactly one. The time of 12000 is inside the
// window, so only the number of texts can cause these errors.
TEST_F(RenderStringParamsTest, WrongNumberOfTextsIsAnError) {
  InitializeAll({1280, 720});
  qvtest::LogCapture log;
  QV_EXPECT_KEY(m_manager.GetLowerThirdTitleRenderString(GenericEntry({"one"}), 12000), "kQVErrorInternal");
  QV_EXPECT_KEY(m_manager.GetLowerThirdSubTitleRenderString(GenericEntry({"one"}), 12000), "kQVErrorInternal");
  QV_EXPECT_KEY(m_manager.GetTitleTextRenderString(GenericEntry({"one", "two"}), 12000), "kQVErrorInternal");
  EXPECT_TRUE(log.Contains("QVTNRenderStringParamsManager::GetLowerThirdSubTitleRenderString, "
                           "inEntry.m_textStrings.size() != kLowerThirdNumTextFields"));
  EXPECT_TRUE(log.Contains("QVTNRenderStringParamsManager::GetTitleTextRenderString, "
                           "inEntry.m_textStrings.size() != kTitleTextNumTextFields"));
}

// The first two checks see the state before any initialization and hold only because the fade
// times are reset between tests.
TEST_F(RenderStringParamsTest, FadeTimesAreClassWideAndSetByTheLastInitialization) {
  EXPECT_EQ(QVTNRenderStringParamsManager::GetLowerThirdFadeDurationMS(), 2000);
  EXPECT_EQ(QVTNRenderStringParamsManager::GetTitleTextFadeDurationMS(), 0);
  m_lowerThird.m_fadeDurationMS = 700;
  m_title.m_fadeDurationMS = 300;
  InitializeAll({640, 360});
  // This manager is never initialized and still reads 700 and 300, so the last initialization on
  // any manager sets the times for all of them.
  QVTNRenderStringParamsManager other;
  EXPECT_EQ(other.GetLowerThirdFadeDurationMS(), 700);
  EXPECT_EQ(other.GetTitleTextFadeDurationMS(), 300);
}

TEST_F(RenderStringParamsTest, ForcedOutlineFontsLeaveTheBitmapFontAsItWas) {
  // Bitmap first, then outline: widths still come from the bitmap font of the first call.
  m_manager.InitializeTitleTextParams(m_renderer, {1280, 720}, m_title, &m_hd, &m_sd);
  // Passing null fonts along with the switch must not clear the font that the first call stored.
  m_title.m_forceWGLFonts = true;
  m_manager.InitializeTitleTextParams(m_renderer, {1280, 720}, m_title, nullptr, nullptr);
  // Two letters of 10 are 20 wide, which gives -10. An estimate from the outline size would be 2 x
  // 13 = 26 and give -13, so the measuring font and the drawing font differ here.
  EXPECT_EQ(m_manager.GetTitleTextRenderString(GenericEntry({"WW"}), 11000).m_position.x, -10.0f);
  EXPECT_EQ(m_manager.GetTitleTextFontDescriptor().m_name, QVString("Calibri"));
}

}  // namespace
