// A slide drawn as the slide-show window shows it: the background colour or picture
// (stb_image decodes it) stretched over the whole, and the title in DejaVu Sans (fontconfig
// finds the file, FreeType renders the glyphs) centred in the upper third.
#include "detail/QVPowerpointApp.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stb_image.h>

namespace {

// Caps each side, so the buffer is at most 16384 x 16384 x 4 bytes, 2^30.
constexpr int kMaxSide = 16384;
constexpr int32_t kMasterBackgroundRGB = 0xFFFFFF;  // the blank master's white

struct StbPixelsDeleter {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<unsigned char, StbPixelsDeleter>;

// The last picture decoded: a show draws the same slide many times over.
struct Picture {
  std::string path;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Decodes only when the path differs from the one held, so the path alone is the key. The lock
// covers decoding too: a second caller waits for the result. The shared pointer keeps a caller's
// picture alive after another replaces it in `last`.
std::shared_ptr<const Picture> LoadPicture(const std::string& path, std::string* error) {
  static std::mutex mutex;
  static std::shared_ptr<const Picture> last;
  std::lock_guard<std::mutex> lock(mutex);
  if (!last || last->path != path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 3 makes stb_image deliver red, green and blue whatever the file holds; `channels`
    // receives the file's own count and is not used for sizing.
    StbPixels pixels(stbi_load(path.c_str(), &width, &height, &channels, 3));
    if (!pixels) {
      const char* reason = stbi_failure_reason();
      *error = "cannot decode '" + path + "': " + (reason ? reason : "unknown format");
      // `last` is untouched here, so the earlier picture stays cached and a failed path is tried
      // again on the next call.
      return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    picture->path = path;
    picture->width = width;
    picture->height = height;
    picture->rgb.assign(pixels.get(), pixels.get() + static_cast<size_t>(width) * height * 3);
    last = std::move(picture);
  }
  return last;
}

// Where position `i` of `outSize` falls among `inSize` source samples: the two neighbours
// and the weight of the second.
struct Tap {
  int first;
  int second;
  double weight;
};
// Matches pixel centres, hence the two halves. Stretching 2 samples to 4, i = 1 gives 1.5 * 2 / 4
// - 0.5 = 0.25: samples 0 and 1, weight 0.25. At i = 3 the 1.25 is clamped to 1, and `second`
// stays on the last sample with weight 0.
Tap TapAt(int i, int outSize, int inSize) {
  const double at = std::clamp((i + 0.5) * inSize / outSize - 0.5, 0.0,
                               static_cast<double>(inSize - 1));
  const int first = static_cast<int>(at);
  return {first, std::min(first + 1, inSize - 1), at - first};
}

// The picture stretched over width x height, sampled bilinearly.
void DrawPicture(const Picture& picture, int width, int height, std::vector<uint8_t>* bgra) {
  for (int y = 0; y < height; ++y) {
    const Tap row = TapAt(y, height, picture.height);
    for (int x = 0; x < width; ++x) {
      const Tap column = TapAt(x, width, picture.width);
      uint8_t* out = &(*bgra)[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int px, int py) {
          return static_cast<double>(
              picture.rgb[(static_cast<size_t>(py) * picture.width + px) * 3 + c]);
        };
        const double top = at(column.first, row.first) * (1 - column.weight) +
                           at(column.second, row.first) * column.weight;
        const double bottom = at(column.first, row.second) * (1 - column.weight) +
                              at(column.second, row.second) * column.weight;
        // Index 2 - c turns the picture's red-green-blue into the buffer's blue-green-red; adding
        // 0.5 rounds to nearest, as the cast alone would truncate.
        out[2 - c] = static_cast<uint8_t>(top * (1 - row.weight) + bottom * row.weight + 0.5);
      }
      out[3] = 255;
    }
  }
}

// The title face, found and opened once for the process.
struct TitleFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string error;

  // Leaves either a usable `face` or a null one with `error` set. DrawTitle keeps the object in a
  // static, so a failure is not retried but reported again for every later title.
  TitleFont() {
    std::string file;
    int index = 0;
    FcConfig* config = FcConfigGetCurrent();
    FcPattern* pattern = FcPatternCreate();
    if (config && pattern) {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
      FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
      // Both substitutions have to precede FcFontMatch: they apply the configured rules and fill
      // in defaults. The match is the closest font available, which may be of another family.
      FcConfigSubstitute(config, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(config, pattern, &result);
      FcChar8* path = nullptr;
      if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        // The path belongs to `match`, so it is copied before the pattern is destroyed.
        file = reinterpret_cast<const char*>(path);
        // One file can hold several faces; the index picks the matched one, or the first when none
        // is given.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      }
      if (match) FcPatternDestroy(match);
    }
    if (pattern) FcPatternDestroy(pattern);
    if (file.empty()) {
      error = "fontconfig found no font for 'DejaVu Sans'";
      return;
    }
    FT_Error code = FT_Init_FreeType(&library);
    if (code == 0) code = FT_New_Face(library, file.c_str(), index, &face);
    if (code != 0) {
      const char* text = FT_Error_String(code);
      error = "FreeType cannot open '" + file + "': " + (text ? text : std::to_string(code));
      face = nullptr;
    }
  }
  ~TitleFont() {
    // The face goes first, because closing the library also frees the faces opened from it.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Joins surrogate pairs, since FreeType looks characters up by whole code point. D83D DE00 becomes
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate passes through as it is.
std::vector<FT_ULong> CodePoints(const std::u16string& text) {
  std::vector<FT_ULong> points;
  for (size_t i = 0; i < text.size(); ++i) {
    FT_ULong unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    points.push_back(unit);
  }
  return points;
}

// The pen advance of the text in whole pixels at the face's current size.
int TextWidth(FT_Face face, const std::vector<FT_ULong>& points) {
  long width = 0;
  for (const FT_ULong point : points) {
    if (FT_Load_Char(face, point, FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x;
  }
  // Advances are in 1/64 pixel; they are summed first and shifted once.
  return static_cast<int>(width >> 6);
}

// The title in `value` (0 black, 255 white), centred in the upper third and narrowed to fit.
bool DrawTitle(const QVString& title, int width, int height, uint8_t value,
               std::vector<uint8_t>* bgra, std::string* error) {
  static std::mutex mutex;  // one face, one size at a time
  static TitleFont font;
  std::lock_guard<std::mutex> lock(mutex);
  if (!font.face) {
    *error = font.error;
    return false;
  }
  FT_Face face = font.face;
  const std::vector<FT_ULong> points = CodePoints(title.GetUTF16String());
  int pixels = std::max(1, height / 10);
  // A width of 0 tells FreeType to use the height for both.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  int textWidth = TextWidth(face, points);
  const int room = width * 9 / 10;
  if (textWidth > room) {
    // Scales the size by the overshoot: at 1920 x 1080 the size starts at 108 and the room is
    // 1728, so a text 3456 wide is drawn at 54. The width is then measured again, as the centring
    // needs the new one.
    pixels = std::max(1, static_cast<int>(static_cast<int64_t>(pixels) * room / textWidth));
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    textWidth = TextWidth(face, points);
  }
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descender = static_cast<int>(face->size->metrics.descender >> 6);  // below 0
  // Centres the line's box on height / 6, the middle of the upper third. With height 1080,
  // ascender 100 and descender -26 the baseline is 180 + 37 = 217, and the box runs from 117 to
  // 243.
  const int baseline = height / 6 + (ascender + descender) / 2;
  int pen = (width - textWidth) / 2;
  for (const FT_ULong point : points) {
    if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0) {
      continue;  // a character the face lacks is left out
    }
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        // `bitmap_top` counts upwards from the baseline while y grows downwards, hence the
        // subtraction. Rows and columns outside the slide are skipped, so a glyph may be cut at
        // the edge.
        const int y = baseline - glyph->bitmap_top + static_cast<int>(row);
        if (y < 0 || y >= height) continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
          const int x = pen + glyph->bitmap_left + static_cast<int>(column);
          if (x < 0 || x >= width) continue;
          const int cover = bitmap.buffer[static_cast<int>(row) * bitmap.pitch + column];
          uint8_t* out = &(*bgra)[(static_cast<size_t>(y) * width + x) * 4];
          for (int c = 0; c < 3; ++c) {
            // Coverage 0 keeps the background and 255 gives `value`; 127 rounds the division.
            // White over black at coverage 128 gives 128. Alpha is left at 255.
            out[c] = static_cast<uint8_t>((value * cover + out[c] * (255 - cover) + 127) / 255);
          }
        }
      }
    }
    // Outside the bitmap check, so that glyphs with nothing to draw, such as a space, still move
    // the pen.
    pen += static_cast<int>(glyph->advance.x >> 6);
  }
  return true;
}

// White on a dark upper third, black on a light one.
uint8_t TitleValue(const std::vector<uint8_t>& bgra, int width, int height) {
  // At least one row is taken, so the division below never meets zero on slides under 3 pixels
  // high.
  const size_t end = static_cast<size_t>(std::max(1, height / 3)) * width * 4;
  double sum = 0;
  for (size_t i = 0; i < end; i += 4) {
    // The weights follow the blue-green-red byte order and add up to 1, which keeps the mean
    // within 0 to 255 and makes 128 the midpoint.
    sum += 0.114 * bgra[i] + 0.587 * bgra[i + 1] + 0.299 * bgra[i + 2];
  }
  return sum / (end / 4) < 128.0 ? 255 : 0;
}

}  // namespace

// Paints the background first and the title over it. On a false return `error` holds the reason,
// and the buffer may already have been resized and painted.
bool QVDrawSlide(const QVOfficeSlide& slide, int width, int height, std::vector<uint8_t>* bgra,
                 std::string* error) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    *error = "no picture of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  // Sets alpha to 255 as well, which the plain colour loop relies on: it writes only three bytes
  // of each pixel.
  bgra->assign(static_cast<size_t>(width) * height * 4, 255);
  if (!slide.backgroundPicture.IsEmpty()) {
    const std::shared_ptr<const Picture> picture =
        LoadPicture(slide.backgroundPicture.GetUTF8String(), error);
    if (!picture) {
      return false;
    }
    DrawPicture(*picture, width, height, bgra);
  } else {
    // A negative colour means the slide sets none. The low byte is blue: 0x336699 is stored as 99
    // 66 33.
    const int32_t rgb = slide.backgroundRGB >= 0 ? slide.backgroundRGB : kMasterBackgroundRGB;
    for (size_t i = 0; i < bgra->size(); i += 4) {
      (*bgra)[i] = static_cast<uint8_t>(rgb & 0xFF);
      (*bgra)[i + 1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
      (*bgra)[i + 2] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
    }
  }
  if (!slide.hasTitle || slide.title.IsEmpty()) {
    return true;
  }
  // The title's shade is computed from the finished background, before any glyph changes it.
  return DrawTitle(slide.title, width, height, TitleValue(*bgra, width, height), bgra, error);
}
