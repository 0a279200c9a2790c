// Makes the installation's bitmap fonts: BMFont XML descriptions (".fnt") with PNG pages,
// rasterised with FreeType from free fonts of the system. Run by the build:
//   TenarecFontGen <Fonts folder> <Latin font file> <CJK font file>
// It writes Latin/<eight files>, Japanese/Japanese.fnt and Korean/Korean.fnt, each with its
// pages beside it, and fails (exit status 1, reason on standard error) on any error.
#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMaxPages = 32;  // what the font manager loads at most
constexpr int kPadding = 1;    // empty pixels around each glyph, against filtering bleed

struct FontJob {
  std::string file;          // relative to the Fonts folder, e.g. "Latin/titleTextHD.fnt"
  int size;                  // pixels
  bool cjk;                  // the CJK face first, the Latin face for what it lacks
  std::vector<uint32_t> codePoints;
  int pageSize;              // square pages
};

struct Glyph {
  uint32_t id = 0;
  int x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0, page = 0;
};

// A grey-and-alpha page: white ink whose alpha is the glyph's coverage, over a black border
// (the coverage widened by BorderRadius) that keeps the text readable on light pictures.
struct Page {
  explicit Page(int size) : pixels(static_cast<size_t>(size) * size * 2, 0) {
    for (size_t i = 0; i < pixels.size(); i += 2) pixels[i] = 255;
  }
  std::vector<unsigned char> pixels;
};

class Face {
 public:
  Face(FT_Library library, const std::string& path) {
    if (FT_New_Face(library, path.c_str(), 0, &m_face) != 0) {
      throw std::runtime_error("cannot open font '" + path + "'");
    }
  }
  ~Face() { FT_Done_Face(m_face); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face get() const { return m_face; }

 private:
  FT_Face m_face = nullptr;
};

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void AddRange(std::vector<uint32_t>& to, uint32_t first, uint32_t last) {
  for (uint32_t c = first; c <= last; ++c) to.push_back(c);
}

// The characters of a legacy two-byte character set's rows (EUC form: lead and trail bytes
// 0xA1..0xFE), converted to Unicode by the C library; code points the set leaves empty are
// skipped.
void AddEucRows(std::vector<uint32_t>& to, const char* charset, int firstRow, int lastRow) {
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("no converter for ") + charset + ": " + strerror(errno));
  }
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      char in[2] = {static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + cell)};
      unsigned char out[8] = {};
      char* inPtr = in;
      char* outPtr = reinterpret_cast<char*>(out);
      size_t inLeft = 2, outLeft = sizeof(out);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
          sizeof(out) - outLeft != 4) {
        continue;
      }
      to.push_back(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24));
    }
  }
  iconv_close(cd);
}

// ASCII, Latin-1, Latin Extended-A and -B, Greek and Cyrillic, and a few typographic marks:
// what a person types in the European languages.
std::vector<uint32_t> LatinSet() {
  std::vector<uint32_t> set;
  AddRange(set, 0x20, 0x7E);
  AddRange(set, 0xA0, 0xFF);
  AddRange(set, 0x100, 0x17F);  // Latin Extended-A
  AddRange(set, 0x180, 0x24F);  // Latin Extended-B
  AddRange(set, 0x370, 0x3FF);  // Greek and Coptic
  AddRange(set, 0x400, 0x4FF);  // Cyrillic
  for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                     0x20ACu}) {
    set.push_back(c);
  }
  return set;
}

// The European set, the JIS X 0208 symbols, kana and the 2,965 level-1 kanji (rows 16 to 47).
std::vector<uint32_t> JapaneseSet() {
  std::vector<uint32_t> set = LatinSet();
  AddEucRows(set, "EUC-JP", 1, 1);
  AddEucRows(set, "EUC-JP", 4, 5);
  AddEucRows(set, "EUC-JP", 16, 47);
  return set;
}

// The European set, the KS X 1001 symbols and its 2,350 Hangul syllables (rows 16 to 40).
std::vector<uint32_t> KoreanSet() {
  std::vector<uint32_t> set = LatinSet();
  AddEucRows(set, "EUC-KR", 1, 1);
  AddEucRows(set, "EUC-KR", 16, 40);
  return set;
}

// The border's width in pixels for a font size: 2 at the HD sizes, 1 at the SD ones.
int BorderRadius(int size) { return std::max(1, (size + 6) / 12); }

// The glyph's coverage (w × h, rows of `pitch` bytes) with a black border `radius` pixels
// wide around it, as grey-and-alpha pixels of (w + 2 radius) × (h + 2 radius). Integer
// arithmetic only, so every build makes the same pages.
std::vector<unsigned char> Bordered(const unsigned char* coverage, int w, int h, int pitch,
                                    int radius) {
  const int outW = w + 2 * radius;
  const int outH = h + 2 * radius;
  auto at = [&](int x, int y) -> int {  // coverage in output coordinates, 0 outside
    x -= radius;
    y -= radius;
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : coverage[y * pitch + x];
  };
  std::vector<unsigned char> out(static_cast<size_t>(outW) * outH * 2, 0);
  for (int y = 0; y < outH; ++y) {
    for (int x = 0; x < outW; ++x) {
      int border = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          if (dx * dx + dy * dy <= radius * radius + radius) border = std::max(border, at(x + dx, y + dy));
        }
      }
      const int fill = at(x, y);
      // White fill over black border: alpha = f + b (1 - f), grey = 255 f / alpha.
      const int alpha = fill + (border * (255 - fill) + 127) / 255;
      unsigned char* pixel = &out[(static_cast<size_t>(y) * outW + x) * 2];
      pixel[0] = static_cast<unsigned char>(alpha == 0 ? 0 : (fill * 255 + alpha / 2) / alpha);
      pixel[1] = static_cast<unsigned char>(alpha);
    }
  }
  return out;
}

void WriteFont(const FontJob& job, const fs::path& root, const Face& latin, const Face& cjk) {
  const Face& primary = job.cjk ? cjk : latin;
  for (const Face* face : {&latin, &cjk}) {
    if (FT_Set_Pixel_Sizes(face->get(), 0, job.size) != 0) {
      throw std::runtime_error("cannot set size " + std::to_string(job.size));
    }
  }
  const int ascender = static_cast<int>(primary.get()->size->metrics.ascender >> 6);
  const int lineHeight = static_cast<int>(primary.get()->size->metrics.height >> 6);

  std::vector<Page> pages;
  std::vector<Glyph> glyphs;
  std::map<uint32_t, std::pair<const Face*, FT_UInt>> indexes;
  int penX = job.pageSize, penY = 0, rowHeight = 0;
  std::set<uint32_t> seen;
  for (uint32_t code : job.codePoints) {
    if (code > 0xFFFF || !seen.insert(code).second) continue;
    const Face* face = &primary;
    FT_UInt index = FT_Get_Char_Index(primary.get(), code);
    if (index == 0 && job.cjk) {
      face = &latin;
      index = FT_Get_Char_Index(latin.get(), code);
    }
    if (index == 0) continue;
    if (FT_Load_Glyph(face->get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
      throw std::runtime_error("cannot render U+" + std::to_string(code));
    }
    const FT_GlyphSlot slot = face->get()->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int radius = BorderRadius(job.size);
    const bool blank = bitmap.width == 0 || bitmap.rows == 0;
    const int w = blank ? 0 : static_cast<int>(bitmap.width) + 2 * radius;
    const int h = blank ? 0 : static_cast<int>(bitmap.rows) + 2 * radius;
    const std::vector<unsigned char> ink =
        blank ? std::vector<unsigned char>()
              : Bordered(bitmap.buffer, static_cast<int>(bitmap.width),
                         static_cast<int>(bitmap.rows), bitmap.pitch, radius);
    if (penX + w + kPadding > job.pageSize) {
      penX = kPadding;
      penY += rowHeight + kPadding;
      rowHeight = 0;
    }
    if (pages.empty() || penY + h + kPadding > job.pageSize) {
      if (static_cast<int>(pages.size()) == kMaxPages) {
        throw std::runtime_error(job.file + ": more than 32 pages");
      }
      pages.emplace_back(job.pageSize);
      penX = kPadding;
      penY = kPadding;
      rowHeight = 0;
    }
    Page& page = pages.back();
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        const size_t at = (static_cast<size_t>(penY + row) * job.pageSize + penX + col) * 2;
        const size_t from = (static_cast<size_t>(row) * w + col) * 2;
        page.pixels[at] = ink[from];
        page.pixels[at + 1] = ink[from + 1];
      }
    }
    Glyph g;
    g.id = code;
    g.x = penX;
    g.y = penY;
    g.width = w;
    g.height = h;
    g.xoffset = slot->bitmap_left - (blank ? 0 : radius);
    g.yoffset = ascender - slot->bitmap_top - (blank ? 0 : radius);
    g.xadvance = static_cast<int>(slot->advance.x >> 6);
    g.page = static_cast<int>(pages.size()) - 1;
    glyphs.push_back(g);
    indexes[code] = {face, index};
    penX += w + kPadding;
    rowHeight = std::max(rowHeight, h);
  }

  // Kerning between the characters the font manager can pair (codes up to 255).
  std::vector<std::string> kernings;
  if (!job.cjk && FT_HAS_KERNING(latin.get())) {
    for (const auto& [first, a] : indexes) {
      if (first > 0xFF) continue;
      for (const auto& [second, b] : indexes) {
        if (second > 0xFF) continue;
        FT_Vector delta{};
        if (FT_Get_Kerning(latin.get(), a.second, b.second, FT_KERNING_DEFAULT, &delta) == 0 &&
            (delta.x >> 6) != 0) {
          kernings.push_back("<kerning first=\"" + std::to_string(first) + "\" second=\"" +
                             std::to_string(second) + "\" amount=\"" +
                             std::to_string(delta.x >> 6) + "\"/>");
        }
      }
    }
  }

  const fs::path fntPath = root / job.file;
  fs::create_directories(fntPath.parent_path());
  const std::string stem = fntPath.stem().string();
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n<font>\n";
  xml << "  <info face=\"" << XmlEscape(primary.get()->family_name) << "\" size=\"" << job.size
      << "\" bold=\"0\" italic=\"0\" unicode=\"1\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\""
      << " spacing=\"" << kPadding << "," << kPadding << "\"/>\n";
  xml << "  <common lineHeight=\"" << lineHeight << "\" base=\"" << ascender << "\" scaleW=\""
      << job.pageSize << "\" scaleH=\"" << job.pageSize << "\" pages=\"" << pages.size()
      << "\" packed=\"0\"/>\n  <pages>\n";
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string pageName = stem + "_" + std::to_string(i) + ".png";
    const fs::path pagePath = fntPath.parent_path() / pageName;
    if (stbi_write_png(pagePath.c_str(), job.pageSize, job.pageSize, 2, pages[i].pixels.data(),
                       job.pageSize * 2) == 0) {
      throw std::runtime_error("cannot write '" + pagePath.string() + "'");
    }
    xml << "    <page id=\"" << i << "\" file=\"" << pageName << "\"/>\n";
  }
  xml << "  </pages>\n  <chars count=\"" << glyphs.size() << "\">\n";
  for (const Glyph& g : glyphs) {
    xml << "    <char id=\"" << g.id << "\" x=\"" << g.x << "\" y=\"" << g.y << "\" width=\""
        << g.width << "\" height=\"" << g.height << "\" xoffset=\"" << g.xoffset
        << "\" yoffset=\"" << g.yoffset << "\" xadvance=\"" << g.xadvance << "\" page=\""
        << g.page << "\" chnl=\"15\"/>\n";
  }
  xml << "  </chars>\n  <kernings count=\"" << kernings.size() << "\">\n";
  for (const std::string& k : kernings) xml << "    " << k << "\n";
  xml << "  </kernings>\n</font>\n";

  // Written beside and renamed, so an interrupted build never leaves half a description.
  const fs::path temp = fntPath.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << xml.str();
    if (!out.flush()) throw std::runtime_error("cannot write '" + temp.string() + "'");
  }
  fs::rename(temp, fntPath);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <Fonts folder> <Latin font file> <CJK font file>\n", argv[0]);
    return 1;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "TenarecFontGen: FreeType does not start\n");
    return 1;
  }
  int status = 0;
  try {
    const fs::path root = argv[1];
    const Face latin(library, argv[2]);
    const Face cjk(library, argv[3]);
    stbi_write_png_compression_level = 4;  // speed over size: this runs on every fresh build
    // HD sizes are the settings' defaults (title 26, sub-title 20, title text 26, caption
    // 26); SD sizes are those scaled to the SD width (640 of 1280).
    const std::vector<uint32_t> latinSet = LatinSet();
    const std::vector<FontJob> jobs = {
        {"Latin/lowerThirdTitleHD.fnt", 26, false, latinSet, 1024},
        {"Latin/lowerThirdTitleSD.fnt", 13, false, latinSet, 512},
        {"Latin/lowerThirdSubTitleHD.fnt", 20, false, latinSet, 512},
        {"Latin/lowerThirdSubTitleSD.fnt", 10, false, latinSet, 512},
        {"Latin/titleTextHD.fnt", 26, false, latinSet, 1024},
        {"Latin/titleTextSD.fnt", 13, false, latinSet, 512},
        {"Latin/closedCaptionHD.fnt", 26, false, latinSet, 1024},
        {"Latin/closedCaptionSD.fnt", 13, false, latinSet, 512},
        {"Japanese/Japanese.fnt", 26, true, JapaneseSet(), 1024},
        {"Korean/Korean.fnt", 26, true, KoreanSet(), 1024},
    };
    for (const FontJob& job : jobs) WriteFont(job, root, latin, cjk);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TenarecFontGen: %s\n", e.what());
    status = 1;
  }
  FT_Done_FreeType(library);
  return status;
}
