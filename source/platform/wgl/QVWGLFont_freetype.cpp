// Outline fonts over fontconfig (family name to font file), FreeType (outlines and metrics)
// and GLU's tessellator (filled polygons with the non-zero winding rule, as TrueType and
// PostScript outlines both fill).
#include "detail/QVWGLFont.h"

#include "QVWGLOpenGL.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace qvwgl {

struct FontFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int pixelsPerEm = 0;
  std::string family;
  bool bold = false;
  bool italic = false;
  // Faces opened for characters the matched face lacks, as the system's font linking does,
  // each with the language it was matched for ("" for none).
  std::vector<std::pair<std::string, FT_Face>> fallbacks;
  std::mutex mutex;

  ~FontFace() {
    for (const auto& fallback : fallbacks) {
      FT_Done_Face(fallback.second);
    }
    if (face) {
      FT_Done_Face(face);
    }
    if (library) {
      FT_Done_FreeType(library);
    }
  }
};

namespace {

std::mutex& FontconfigMutex() {
  static std::mutex mutex;
  return mutex;
}

// The language whose faces best draw `character`, or null: the Hangul of Korean faces, and
// kana and the ideographs of Japanese ones (a Korean face's hanja are drawn otherwise, and
// thinner, than the kanji a Japanese reader expects).
const char* LanguageFor(uint32_t character) {
  if ((character >= 0x1100 && character <= 0x11FF) || (character >= 0x3130 && character <= 0x318F) ||
      (character >= 0xA960 && character <= 0xA97F) || (character >= 0xAC00 && character <= 0xD7FF)) {
    return "ko";
  }
  if ((character >= 0x3040 && character <= 0x30FF) || (character >= 0x31F0 && character <= 0x31FF) ||
      (character >= 0x3400 && character <= 0x4DBF) || (character >= 0x4E00 && character <= 0x9FFF) ||
      (character >= 0xF900 && character <= 0xFAFF) || (character >= 0xFF66 && character <= 0xFF9F)) {
    return "ja";
  }
  return nullptr;
}

// The matched font's file and face index; empty when fontconfig knows no font at all. With
// `character` (not 0), a face that has that character is preferred, of its script's language
// where it has one.
std::string MatchFontFile(const std::string& family, bool bold, bool italic, int* index,
                          uint32_t character = 0) {
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  FcConfig* config = FcConfigGetCurrent();  // loads the configuration once
  FcPattern* pattern = FcPatternCreate();
  if (!config || !pattern) {
    return std::string();
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  if (character != 0) {
    FcCharSet* wanted = FcCharSetCreate();
    if (wanted) {
      FcCharSetAddChar(wanted, character);
      FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
      FcCharSetDestroy(wanted);
    }
    if (const char* language = LanguageFor(character)) {
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    }
  }
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  FcChar8* path = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) {
      *index = 0;
    }
  }
  if (match) {
    FcPatternDestroy(match);
  }
  return file;
}

std::string FreeTypeError(const char* call, FT_Error code) {
  const char* text = FT_Error_String(code);
  return std::string(call) + " failed: " + (text ? text : std::to_string(code));
}

// One outline flattened to polygons in em units (y up, origin at the pen on the baseline).
class OutlineFlattener {
 public:
  explicit OutlineFlattener(double unitsPerEm) : m_scale(1.0 / unitsPerEm) {}

  bool Flatten(FT_Outline& outline) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = &MoveTo;
    funcs.line_to = &LineTo;
    funcs.conic_to = &ConicTo;
    funcs.cubic_to = &CubicTo;
    return FT_Outline_Decompose(&outline, &funcs, this) == 0;
  }

  const std::vector<std::vector<GLdouble>>& Contours() const { return m_contours; }

 private:
  // Curves become this many straight pieces: smooth at caption sizes, few vertices.
  static constexpr int kCurveSteps = 8;

  static OutlineFlattener& Self(void* user) { return *static_cast<OutlineFlattener*>(user); }

  void Add(double x, double y) {
    auto& contour = m_contours.back();
    contour.push_back(x * m_scale);
    contour.push_back(y * m_scale);
    contour.push_back(0.0);
    m_lastX = x;
    m_lastY = y;
  }

  static int MoveTo(const FT_Vector* to, void* user) {
    OutlineFlattener& self = Self(user);
    self.m_contours.emplace_back();
    self.Add(to->x, to->y);
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    Self(user).Add(to->x, to->y);
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlineFlattener& self = Self(user);
    const double x0 = self.m_lastX;
    const double y0 = self.m_lastY;
    for (int i = 1; i <= kCurveSteps; ++i) {
      const double t = static_cast<double>(i) / kCurveSteps;
      const double a = (1 - t) * (1 - t);
      const double b = 2 * (1 - t) * t;
      const double c = t * t;
      self.Add(a * x0 + b * control->x + c * to->x, a * y0 + b * control->y + c * to->y);
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    OutlineFlattener& self = Self(user);
    const double x0 = self.m_lastX;
    const double y0 = self.m_lastY;
    for (int i = 1; i <= kCurveSteps; ++i) {
      const double t = static_cast<double>(i) / kCurveSteps;
      const double u = 1 - t;
      const double a = u * u * u;
      const double b = 3 * u * u * t;
      const double c = 3 * u * t * t;
      const double d = t * t * t;
      self.Add(a * x0 + b * c1->x + c * c2->x + d * to->x,
               a * y0 + b * c1->y + c * c2->y + d * to->y);
    }
    return 0;
  }

  double m_scale;
  double m_lastX = 0.0;
  double m_lastY = 0.0;
  std::vector<std::vector<GLdouble>> m_contours;
};

// Vertices the tessellator makes where contours cross; they must live until the list ends.
thread_local std::deque<std::array<GLdouble, 3>>* tCombined = nullptr;

void CombineCallback(GLdouble coords[3], void*[4], GLfloat[4], void** out) {
  tCombined->push_back({coords[0], coords[1], coords[2]});
  *out = tCombined->back().data();
}

using TessCallback = void (*)();

// Emits the filled polygons of the contours into the list being compiled.
bool Tessellate(const std::vector<std::vector<GLdouble>>& contours) {
  GLUtesselator* tess = gluNewTess();
  if (!tess) {
    return false;
  }
  std::deque<std::array<GLdouble, 3>> combined;
  tCombined = &combined;
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess, 0.0, 0.0, 1.0);
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(&glBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(&glVertex3dv));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessCallback>(&glEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<TessCallback>(&CombineCallback));
  gluTessBeginPolygon(tess, nullptr);
  for (const auto& contour : contours) {
    gluTessBeginContour(tess);
    // The tessellator keeps the vertex pointers until the polygon ends; the contours
    // outlive it.
    for (size_t i = 0; i + 2 < contour.size(); i += 3) {
      gluTessVertex(tess, const_cast<GLdouble*>(&contour[i]), const_cast<GLdouble*>(&contour[i]));
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  tCombined = nullptr;
  return true;
}

// The face that draws `character`: the matched face when it has it, else a face fontconfig
// finds for it (opened once per font); the matched face, with its missing-glyph shape, when
// no installed face has the character. Called with the font's mutex held.
FT_Face FaceFor(FontFace& font, uint32_t character) {
  if (FT_Get_Char_Index(font.face, character) != 0) {
    return font.face;
  }
  // A face opened for another language's characters is not taken for these: a Korean
  // face opened for Hangul also has ideographs, which Japanese text wants from its own.
  const char* language = LanguageFor(character);
  const std::string languageName = language ? language : "";
  for (const auto& [matchedFor, fallback] : font.fallbacks) {
    if (matchedFor == languageName && FT_Get_Char_Index(fallback, character) != 0) {
      return fallback;
    }
  }
  int index = 0;
  const std::string file = MatchFontFile(font.family, font.bold, font.italic, &index, character);
  FT_Face fallback = nullptr;
  if (file.empty() || FT_New_Face(font.library, file.c_str(), index, &fallback) != 0) {
    return font.face;
  }
  if (!FT_IS_SCALABLE(fallback) || FT_Get_Char_Index(fallback, character) == 0 ||
      FT_Set_Pixel_Sizes(fallback, 0, static_cast<FT_UInt>(font.pixelsPerEm)) != 0) {
    FT_Done_Face(fallback);
    return font.face;
  }
  font.fallbacks.emplace_back(languageName, fallback);
  return fallback;
}

}  // namespace

std::shared_ptr<FontFace> FontOpen(const std::string& familyUTF8, int pixelsPerEm, bool bold,
                                   bool italic, std::string* error) {
  int index = 0;
  const std::string file = MatchFontFile(familyUTF8, bold, italic, &index);
  if (file.empty()) {
    *error = "fontconfig found no font for '" + familyUTF8 + "'";
    return nullptr;
  }
  auto face = std::make_shared<FontFace>();
  face->pixelsPerEm = pixelsPerEm;
  face->family = familyUTF8;
  face->bold = bold;
  face->italic = italic;
  FT_Error code = FT_Init_FreeType(&face->library);
  if (code != 0) {
    *error = FreeTypeError("FT_Init_FreeType", code);
    return nullptr;
  }
  code = FT_New_Face(face->library, file.c_str(), index, &face->face);
  if (code != 0) {
    *error = FreeTypeError(("FT_New_Face '" + file + "'").c_str(), code);
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face->face)) {
    *error = "'" + file + "' has no outlines";
    return nullptr;
  }
  code = FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixelsPerEm));
  if (code != 0) {
    *error = FreeTypeError("FT_Set_Pixel_Sizes", code);
    return nullptr;
  }
  return face;
}

std::string FontFamilyName(const FontFace& face) {
  return face.face && face.face->family_name ? face.face->family_name : "";
}

bool FontPixelMetrics(FontFace& face, uint32_t character, GlyphPixelMetrics* metrics,
                      std::string* error) {
  std::lock_guard<std::mutex> lock(face.mutex);
  const FT_Face drawing = FaceFor(face, character);
  const FT_Error code = FT_Load_Char(drawing, character, FT_LOAD_NO_BITMAP);
  if (code != 0) {
    *error = FreeTypeError("FT_Load_Char", code);
    return false;
  }
  const FT_Glyph_Metrics& m = drawing->glyph->metrics;  // 26.6 pixels
  auto pixels = [](FT_Pos value) { return static_cast<int>(std::lround(value / 64.0)); };
  metrics->blackBoxX = static_cast<unsigned>(std::max(0, pixels(m.width)));
  metrics->blackBoxY = static_cast<unsigned>(std::max(0, pixels(m.height)));
  metrics->originX = pixels(m.horiBearingX);
  metrics->originY = pixels(m.horiBearingY);
  metrics->cellIncX = pixels(drawing->glyph->advance.x);
  metrics->cellIncY = 0;
  // GDI reports a blank glyph (a space) as a 1×1 box.
  if (metrics->blackBoxX == 0 || metrics->blackBoxY == 0) {
    metrics->blackBoxX = 1;
    metrics->blackBoxY = 1;
  }
  return true;
}

bool FontBuildOutlineLists(FontFace& face, uint32_t first, uint32_t count, uint32_t listBase,
                           GlyphEmMetrics* metrics, std::string* error) {
  std::lock_guard<std::mutex> lock(face.mutex);
  for (uint32_t i = 0; i < count; ++i) {
    const FT_Face drawing = FaceFor(face, first + i);
    const double unitsPerEm = drawing->units_per_EM;
    const FT_Error code = FT_Load_Char(drawing, first + i, FT_LOAD_NO_SCALE);
    if (code != 0) {
      *error = FreeTypeError("FT_Load_Char", code);
      return false;
    }
    FT_GlyphSlot glyph = drawing->glyph;
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
      *error = "glyph " + std::to_string(first + i) + " has no outline";
      return false;
    }
    OutlineFlattener flattener(unitsPerEm);
    if (!flattener.Flatten(glyph->outline)) {
      *error = "FT_Outline_Decompose failed for glyph " + std::to_string(first + i);
      return false;
    }
    GlyphEmMetrics& out = metrics[i];
    FT_BBox box{};
    FT_Outline_Get_CBox(&glyph->outline, &box);
    out.blackBoxX = static_cast<float>((box.xMax - box.xMin) / unitsPerEm);
    out.blackBoxY = static_cast<float>((box.yMax - box.yMin) / unitsPerEm);
    out.originX = static_cast<float>(box.xMin / unitsPerEm);
    out.originY = static_cast<float>(box.yMax / unitsPerEm);
    out.cellIncX = static_cast<float>(glyph->metrics.horiAdvance / unitsPerEm);
    out.cellIncY = 0.0f;
    // A blank glyph reports the box of one pixel, as its pixel metrics do.
    if (out.blackBoxX <= 0.0f || out.blackBoxY <= 0.0f) {
      out.blackBoxX = 1.0f / static_cast<float>(face.pixelsPerEm);
      out.blackBoxY = out.blackBoxX;
    }
    glNewList(listBase + i, GL_COMPILE);
    const bool filled = Tessellate(flattener.Contours());
    glTranslatef(out.cellIncX, 0.0f, 0.0f);
    glEndList();
    if (!filled) {
      *error = "gluNewTess failed";
      return false;
    }
  }
  return true;
}

}  // namespace qvwgl
