/*
 * Converts text between UTF-8 and UTF-16 by way of single code points: each direction decodes one,
 * checks it, and hands it to an append helper that encodes it in the other form. The helpers check
 * nothing themselves, so the loops must replace surrogates and out-of-range values before calling
 * them.
 */
#include "detail/QVWin32Text.h"

namespace qvwin32 {
namespace {

void AppendCodePoint(std::u16string* out, char32_t cp) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
    return;
  }
  // The 20 bits left are split in two tens: 0x1F600 leaves 0xF600, giving 0xD83D then 0xDE00.
  cp -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

void AppendUTF8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// A malformed sequence becomes U+FFFD, one per bad byte, so a title never loses its tail.
std::u16string FromUTF8(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Length 0 marks a byte that cannot start a sequence: a stray continuation byte (0x80 to 0xBF)
    // or 0xF8 and above.
    const int length = lead < 0x80   ? 1
                       : lead >= 0xF8 ? 0
                       : lead >= 0xF0 ? 4
                       : lead >= 0xE0 ? 3
                       : lead >= 0xC0 ? 2
                                      : 0;
    // The mask keeps the lead's payload bits; E2 82 AC starts with 2, then grows to 0x82 and
    // 0x20AC.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below 0x80, and yields
    // two U+FFFD.
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && cp >= kSmallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    AppendCodePoint(&out, valid ? cp : 0xFFFD);
    // After a bad sequence only one byte is skipped, so a valid character right behind it is still
    // read.
    i += valid ? length : 1;
  }
  return out;
}

std::string ToUTF8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      AppendUTF8(&out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                           (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      // The low half was consumed with the high one; without this step it would be read again as
      // unpaired.
      ++i;
    } else {
      AppendUTF8(&out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
  }
  return out;
}

}  // namespace qvwin32
