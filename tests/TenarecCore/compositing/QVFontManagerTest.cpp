// The bitmap-font manager: reading BMFont descriptions with their pages, the path and size
// maps, every failure line, and the fonts the build generates. Page images are the
// generated fonts' own PNG pages, copied beside the test's descriptions.
#include "tenareccore/compositing/QVFontManager.h"

#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TestHome.h"

#include "QVException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds small font descriptions as XML strings, writes them to a temporary folder and loads them
// through the manager, then checks the font that comes back or the error and log line of a failed
// load. The fixture holds the folder and one manager, so what a test loads stays cached for its
// later calls. That cache is reached by path first and by size second, which is why several tests
// choose equal or different sizes on purpose. The last test loads the built fonts instead and
// samples their pixels. Fonts come back as plain pointers that the tests never free.
const fs::path kBuildFonts = QV_BUILD_FONTS_DIR;

// `extra` is pasted directly after the closing quote of the size, so it must begin with a space: "
// bold=\"1\"" gives size="26" bold="1".
std::string Info(int size, const std::string& extra = "") {
  return "<info face=\"Test Sans\" size=\"" + std::to_string(size) + "\"" + extra + "/>";
}
// The loader refuses a description without this element, so each one meant to load includes it;
// the base of 24 is checked after loading.
const std::string kCommon = "<common lineHeight=\"30\" base=\"24\"/>";
// Numbers the pages from 0 and gives them all the same picture, so Pages(33) can go past the page
// limit without 33 files on disk.
std::string Pages(int count, const std::string& file = "page.png") {
  std::string pages = "<pages>";
  for (int i = 0; i < count; ++i) {
    pages += "<page id=\"" + std::to_string(i) + "\" file=\"" + file + "\"/>";
  }
  return pages + "</pages>";
}

// GoogleTest builds a new fixture for each test, so each starts with an empty font cache and a
// folder holding just the two pictures.
class FontManagerTest : public qvtest::TestHome {
 protected:
  FontManagerTest() : m_folder(TempDir() / "fonts") {
    fs::create_directories(m_folder);
    // The two pictures differ in width, 512 for page.png and 1024 for big.png, so a test can tell
    // from a loaded page which file it came from.
    fs::copy_file(kBuildFonts / "Latin" / "titleTextSD_0.png", m_folder / "page.png");
    fs::copy_file(kBuildFonts / "Latin" / "titleTextHD_0.png", m_folder / "big.png");
  }

  // Writes <font>body</font> and returns its path.
  QVString Write(const std::string& name, const std::string& body) {
    const fs::path path = m_folder / name;
    // The stream is a temporary, destroyed at the end of this statement; the text is therefore
    // flushed and the file closed before a caller hands the path to the manager.
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<font>" << body << "</font>\n";
    return QVString(path.string());
  }
  // The shortest description that loads with a page; `more` lands after the pages, inside <font>.
  QVString Plain(const std::string& name, int size, const std::string& more = "") {
    return Write(name, Info(size) + kCommon + Pages(1) + more);
  }

  fs::path m_folder;
  QVFontManager m_fonts;
};

TEST_F(FontManagerTest, ReadsDescriptorPagesGlyphsAndKerning) {
  const QVString path = Write(
      "a.fnt", Info(26, " bold=\"1\" italic=\"1\"") + kCommon + Pages(1) +
                   "<chars><char id=\"65\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" xoffset=\"-1\""
                   " yoffset=\"5\" xadvance=\"17\" page=\"0\"/>"
                   "<char id=\"65601\" width=\"9\"/></chars>"
                   "<kernings><kerning first=\"65\" second=\"86\" amount=\"-2\"/>"
                   "<kerning first=\"66\" second=\"255\" amount=\"3\"/></kernings>");
  const QVTexturedFont* font = m_fonts.InitializeFont(path);
  EXPECT_EQ(font->m_descriptor.m_name, QVString("Test Sans"));
  EXPECT_EQ(font->m_descriptor.m_size, 26);
  EXPECT_EQ(font->m_descriptor.m_base, 24);
  // Bold and italic are combined as flags in one number, so both together give 3.
  EXPECT_EQ(font->m_descriptor.m_style, 3u);
  ASSERT_EQ(font->m_pages.size(), 1u);
  EXPECT_EQ(font->m_pages[0].m_width, 512);
  EXPECT_EQ(font->m_pages[0].m_height, 512);
  EXPECT_EQ(font->m_pages[0].m_pixelFormat, 2);
  // Four bytes for each pixel with no padding between rows: 512 * 512 * 4 = 1048576.
  EXPECT_EQ(font->m_pages[0].m_pixels.size(), 512u * 512u * 4u);
  // The later char 65601 (low 16 bits: 65) changes only its width.
  const QVFontCharacterInfo& a = font->m_fontCharacterInfo.at(65);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.y, 2);
  EXPECT_EQ(a.width, 9);
  EXPECT_EQ(a.height, 4);
  EXPECT_EQ(a.xoffset, -1);
  EXPECT_EQ(a.yoffset, 5);
  EXPECT_EQ(a.xadvance, 17);
  EXPECT_EQ(a.m_kerning.at(86), -2);
  // A pair whose first character has no glyph makes an all-zero one.
  const QVFontCharacterInfo& b = font->m_fontCharacterInfo.at(66);
  EXPECT_EQ(b.xadvance, 0);
  EXPECT_EQ(b.m_kerning.at(255), 3);
  // Glyphs 65 and 66 only: 65601 is 65536 + 65 and fell on the entry of 65 instead of adding a
  // third.
  EXPECT_EQ(font->m_fontCharacterInfo.size(), 2u);
}

TEST_F(FontManagerTest, SamePathGivesTheSameFontWithoutReadingAgain) {
  const QVString path = Plain("a.fnt", 26);
  QVTexturedFont* first = m_fonts.InitializeFont(path);
  // With the file gone, a second read would fail, so the equal pointer shows that the path alone
  // found the font.
  fs::remove(m_folder / "a.fnt");
  EXPECT_EQ(m_fonts.InitializeFont(path), first);
}

TEST_F(FontManagerTest, SecondFileOfAnEqualSizeGivesTheFirstFont) {
  QVTexturedFont* first = m_fonts.InitializeFont(Plain("a.fnt", 26));
  qvtest::LogCapture log;
  // Two pages here against one in a.fnt: the page count checked below tells whether this file's
  // content replaced the first font's.
  const QVString other = Write("b.fnt", Info(26) + kCommon + Pages(2));
  EXPECT_EQ(m_fonts.InitializeFont(other), first);
  EXPECT_EQ(first->m_pages.size(), 1u);
  EXPECT_TRUE(log.Contains("QVFontManager::InitializeFont, Found font but not path!"));
  EXPECT_EQ(m_fonts.InitializeFont(other), first);
}

// The ids run 1, 0 while the files run big, page. Index 0 must be the 1024-wide picture, so a
// glyph's page number counts positions in the document, not ids. The pages also stand directly
// under <font>, without a <pages> element around them.
TEST_F(FontManagerTest, PageNumbersFollowDocumentOrder) {
  const QVTexturedFont* font = m_fonts.InitializeFont(Write(
      "a.fnt", Info(26) + kCommon +
                   "<page id=\"1\" file=\"big.png\"/><page id=\"0\" file=\"page.png\"/>"));
  ASSERT_EQ(font->m_pages.size(), 2u);
  EXPECT_EQ(font->m_pages[0].m_width, 1024);
  EXPECT_EQ(font->m_pages[1].m_width, 512);
}

// 32 is the largest page count accepted. The second font has size 20 because another of size 26
// would get the first font back, with its 32 pages.
TEST_F(FontManagerTest, ThirtyTwoPagesLoadAndNoPageGivesAFontWithoutPages) {
  EXPECT_EQ(m_fonts.InitializeFont(Write("a.fnt", Info(26) + kCommon + Pages(32)))->m_pages.size(), 32u);
  EXPECT_TRUE(m_fonts.InitializeFont(Write("b.fnt", Info(20) + kCommon))->m_pages.empty());
}

TEST_F(FontManagerTest, GlyphLookupIsByByteAndAddsMissingGlyphs) {
  const QVTexturedFont* font =
      m_fonts.InitializeFont(Plain("a.fnt", 26, "<char id=\"233\" xadvance=\"12\"/>"));
  // Where char is signed, '\xE9' is -23, yet it must find glyph 233, so the lookup has to treat it
  // as an unsigned byte. The descriptor's name differs from "Test Sans" and does not matter; the
  // size decides.
  EXPECT_EQ(m_fonts.GetFontCharacterInfo(QVFontDescriptor("any name", 26), '\xE9').xadvance, 12);
  EXPECT_EQ(m_fonts.GetFontCharacterInfo(QVFontDescriptor("", 26), 'z').xadvance, 0);
  // The lookup of 'z' inserted an all-zero glyph into the cached font itself, so it shows through
  // the pointer obtained earlier.
  EXPECT_EQ(font->m_fontCharacterInfo.count('z'), 1u);
  qvtest::LogCapture log;
  QV_EXPECT_KEY(m_fonts.GetFontCharacterInfo(QVFontDescriptor("", 27), 'a'), "kQVErrorInternal");
  EXPECT_TRUE(log.Contains("QVFontManager::GetFontCharacterInfo, Font not found."));
}

// One description that must not load: `body` is the text placed inside <font>, and `line` is the
// text that must appear in the log.
struct BrokenFontCase {
  const char* name;
  std::string body;  // inside <font>; empty name: no file at all
  const char* line;
};
QV_PRINT_CASE_NAME(BrokenFontCase)

std::string Kerning(int first, int second) {
  // Leaves out the amount, since these rows fail on the character range.
  return "<kerning first=\"" + std::to_string(first) + "\" second=\"" + std::to_string(second) + "\"/>";
}

// Each row breaks one rule and keeps what the loader needs to get that far. Kerning(65, 256), for
// example, has a valid first character so that the second one is reached. "../fonts/page.png"
// leads back to a picture that exists, so that row fails for the form of its path and not for a
// missing file.
const BrokenFontCase kBrokenFonts[] = {
    {"missing_file", "", "QVFontManager::LoadTexturedFont, Font file doesn't exist."},
    {"not_xml", "<info", "QVFontManager::LoadTexturedFont, Parsing Font XML failed"},
    {"two_infos", Info(26) + Info(26) + kCommon,
     "QVFontManager::LoadTexturedFont, infoNodes.getLength() != 1"},
    {"no_info", kCommon, "QVFontManager::LoadTexturedFont, infoNodes.getLength() != 1"},
    {"no_common", Info(26), "QVFontManager::LoadTexturedFont, commonNode.getLength() != 1"},
    {"thirty_three_pages", Info(26) + kCommon + Pages(33),
     "QVFontManager::LoadTexturedFont, pageNodes.getLength() != MAX_FONT_TEXTURE_PAGES. Loading a "
     "font which takes more than MAX_FONT_TEXTURE_PAGES is not supported. Try increasing the "
     "texture size to reduce the number of pages."},
    {"kerning_first_256", Info(26) + kCommon + Kerning(256, 65),
     "QVFontManager::LoadTexturedFont, firstCharID < 0x00 || firstCharID > 0xff"},
    {"kerning_first_negative", Info(26) + kCommon + Kerning(-1, 65),
     "QVFontManager::LoadTexturedFont, firstCharID < 0x00 || firstCharID > 0xff"},
    {"kerning_second_256", Info(26) + kCommon + Kerning(65, 256),
     "QVFontManager::LoadTexturedFont, secondCharID < 0x00 || secondCharID > 0xff"},
    {"page_outside_the_folder", Info(26) + kCommon + Pages(1, "../fonts/page.png"),
     "QVFontManager::LoadTexturedFont, page file is not below the font's folder"},
};

// Takes the folder, writers and manager from the fixture and adds only the parameter;
// WithParamInterface is used because the fixture already derives from the GoogleTest base class.
class BrokenFontTest : public FontManagerTest, public ::testing::WithParamInterface<BrokenFontCase> {};

TEST_P(BrokenFontTest, FailsWithItsLineAndAddsNothing) {
  const BrokenFontCase& c = GetParam();
  // Only a row with an empty body and a name starting with 'm' gets a path that was never written.
  // An empty body under another name would be written out as an empty <font>.
  const QVString path = *c.name == 'm' && c.body.empty() ? QVString((m_folder / "none.fnt").string())
                                                         : Write("broken.fnt", c.body);
  qvtest::LogCapture log;
  QV_EXPECT_KEY(m_fonts.InitializeFont(path), "kQVErrorInternal");
  EXPECT_TRUE(log.Contains(c.line)) << log.Text();
  // Nothing was kept: the size is unknown and a good file of it loads afresh.
  QV_EXPECT_KEY(m_fonts.GetFontCharacterInfo(QVFontDescriptor("", 26), 'a'), "kQVErrorInternal");
  // Uses the same size as the broken rows that state one, so a leftover font of size 26 would be
  // returned here instead of this one-page font.
  EXPECT_EQ(m_fonts.InitializeFont(Plain("good.fnt", 26))->m_pages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenFontTest, ::testing::ValuesIn(kBrokenFonts), qvtest::CaseName());

TEST_F(FontManagerTest, UndecodablePageFailsInTheImageLibraryAndAddsNothing) {
  std::ofstream(m_folder / "bad.png") << "not a picture";
  const QVString path = Write("a.fnt", Info(26) + kCommon + Pages(1, "bad.png"));
  // Only the exception type is checked, because the error comes from decoding the picture and not
  // from the manager's own checks.
  EXPECT_THROW(m_fonts.InitializeFont(path), QVException);
  QV_EXPECT_KEY(m_fonts.GetFontCharacterInfo(QVFontDescriptor("", 26), 'a'), "kQVErrorInternal");
}

// The upper edge of the accepted range, next to the rejected 256 in the table above. The first
// character 0 is the lower edge and has no <char>, so its glyph is made by the pair.
TEST_F(FontManagerTest, KerningSecondOf255Loads) {
  const QVTexturedFont* font = m_fonts.InitializeFont(
      Write("a.fnt", Info(26) + kCommon + "<kerning first=\"0\" second=\"255\" amount=\"4\"/>"));
  EXPECT_EQ(font->m_fontCharacterInfo.at(0).m_kerning.at(255), 4);
}

// A generated font holds the letters typed in the European languages (Latin Extended-A and -B,
// Greek, Cyrillic), each drawn white over a black border, so that it reads on light
// pictures as on dark ones.
void ExpectEuropeanScriptsWithBorders(const QVTexturedFont& font, const std::string& name) {
  // The ASSERT below leaves only this helper, so the caller goes on with its next font; it also
  // keeps the end iterator from being dereferenced.
  for (const char16_t letter : {u'Ł', u'ż', u'ǅ', u'λ', u'Ά', u'Ж', u'ы'}) {
    const auto glyph = font.m_fontCharacterInfo.find(letter);
    ASSERT_NE(glyph, font.m_fontCharacterInfo.end()) << name << " lacks " << int(letter);
    EXPECT_GT(glyph->second.width * glyph->second.height, 0) << name << " " << int(letter);
  }
  const QVFontCharacterInfo& glyph = font.m_fontCharacterInfo.at(u'Ж');
  const QVTexturedFontPage& page = font.m_pages.at(static_cast<size_t>(glyph.m_page));
  int white = 0;
  int black = 0;
  for (int y = glyph.y; y < glyph.y + glyph.height; ++y) {
    for (int x = glyph.x; x < glyph.x + glyph.width; ++x) {
      // Rows follow one another without gaps, four bytes a pixel. On a page 512 wide, x = 1 and y
      // = 2 start at (2 * 512 + 1) * 4 = 4100.
      const uint8_t* bgra = &page.m_pixels[(static_cast<size_t>(y) * page.m_width + x) * 4];
      if (bgra[3] < 128) continue;  // shows at least half
      // Blue alone stands for brightness, as the ink is expected to be white or black. Values from
      // 64 to 200 count as neither, which leaves out the blended edge between letter and border.
      white += bgra[0] > 200 ? 1 : 0;
      black += bgra[0] < 64 ? 1 : 0;
    }
  }
  EXPECT_GT(white, 3) << name << ": white ink";
  EXPECT_GT(black, 3) << name << ": a black border around it";
}

// The fonts the build generates, as the video renderer asks for them.
TEST_F(FontManagerTest, GeneratedFontsLoadWithTheirGlyphs) {
  const char* const latin[] = {"lowerThirdTitleHD.fnt", "lowerThirdTitleSD.fnt",
                               "lowerThirdSubTitleHD.fnt", "lowerThirdSubTitleSD.fnt",
                               "titleTextHD.fnt", "titleTextSD.fnt",
                               "closedCaptionHD.fnt", "closedCaptionSD.fnt"};
  // Matches `latin` index by index. Sizes repeat, and one manager serves the whole loop, so
  // titleTextHD.fnt (26) receives the font already loaded from lowerThirdTitleHD.fnt.
  const int sizes[] = {26, 13, 20, 10, 26, 13, 26, 13};
  for (size_t i = 0; i < 8; ++i) {
    const QVTexturedFont* font =
        m_fonts.InitializeFont(QVString((kBuildFonts / "Latin" / latin[i]).string()));
    EXPECT_EQ(font->m_descriptor.m_size, sizes[i]) << latin[i];
    EXPECT_GT(font->m_fontCharacterInfo.at(u'A').xadvance, 0) << latin[i];
    EXPECT_GT(font->m_fontCharacterInfo.at(0xE9).xadvance, 0) << latin[i];  // é
    ExpectEuropeanScriptsWithBorders(*font, latin[i]);
  }
  // One language's set per manager, as the application asks: fonts are keyed by size, and
  // the CJK fonts share size 26 with the Latin HD ones.
  QVFontManager japaneseFonts;
  const QVTexturedFont* japanese =
      japaneseFonts.InitializeFont(QVString((kBuildFonts / "Japanese" / "Japanese.fnt").string()));
  EXPECT_GT(japanese->m_fontCharacterInfo.at(u'A').xadvance, 0);
  EXPECT_GT(japanese->m_fontCharacterInfo.at(u'あ').width, 0);
  EXPECT_GT(japanese->m_fontCharacterInfo.at(u'漢').width, 0);
  ExpectEuropeanScriptsWithBorders(*japanese, "Japanese.fnt");
  // The loader accepts at most 32 pages, so a generated set that outgrows this needs larger pages,
  // not more of them.
  EXPECT_LE(japanese->m_pages.size(), 32u);
  QVFontManager korean;
  const QVTexturedFont* hangul =
      korean.InitializeFont(QVString((kBuildFonts / "Korean" / "Korean.fnt").string()));
  EXPECT_GT(hangul->m_fontCharacterInfo.at(u'A').xadvance, 0);
  EXPECT_GT(hangul->m_fontCharacterInfo.at(u'한').width, 0);
  ExpectEuropeanScriptsWithBorders(*hangul, "Korean.fnt");
  // Page sizes may differ, so the buffer length is worked out from each page's own width and
  // height.
  for (const QVTexturedFontPage& page : hangul->m_pages) {
    EXPECT_EQ(page.m_pixelFormat, 2);
    EXPECT_EQ(page.m_pixels.size(), static_cast<size_t>(page.m_width) * page.m_height * 4);
  }
}

}  // namespace
