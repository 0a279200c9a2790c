/*
 * Keeps text as UTF-16 and converts at the borders. Numbers are formatted as ASCII and appended
 * through the UTF-8 operator; the readers go the other way, cutting an ASCII prefix from the text
 * and handing it to the C parsers. Those parsers decide where the number really ends, so trailing
 * text is tolerated.
 */
#include "QVString.h"

#include "QVUnicode.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

namespace {

// The longest run at the start of `text` that strtod/strtoll would read, as ASCII.
std::string LeadingNumberText(const std::u16string& text) {
  std::string ascii;
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' ||
                             text[i] == u'\n')) {
    ++i;
  }
  // The run is only a filter, not a checked number: "12-5" passes whole and the parser stops after
  // 12. Letters other than e and E end it, so "0x10" reads as 0 and "inf" as no number.
  for (; i < text.size() && text[i] < 0x80; ++i) {
    const char c = static_cast<char>(text[i]);
    const bool numeric = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
                         c == 'e' || c == 'E';
    if (!numeric) {
      break;
    }
    ascii.push_back(c);
  }
  return ascii;
}

}  // namespace

double QVParseCLocaleDouble(const char* text, char** end) {
  // The number texts of files and messages always use ".", whatever the user's locale.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return ::strtod_l(text, end, cLocale);
}

QVString::QVString(const char* text, int /*encoding*/)
    : m_text(text ? QVUTF8ToUTF16(text) : std::u16string()) {}

QVString::QVString(const std::string& utf8) : m_text(QVUTF8ToUTF16(utf8)) {}

QVString::QVString(const wchar_t* text) {
  if (!text) {
    return;
  }
  static_assert(sizeof(wchar_t) == 4 || sizeof(wchar_t) == 2, "unexpected wchar_t");
  // Four-byte units are whole code points, and those above U+FFFF need two UTF-16 units; two-byte
  // units are copied as they are.
  if constexpr (sizeof(wchar_t) == 4) {
    std::u32string wide;
    for (const wchar_t* p = text; *p; ++p) {
      wide.push_back(static_cast<char32_t>(*p));
    }
    m_text = QVUTF32ToUTF16(wide);
  } else {
    for (const wchar_t* p = text; *p; ++p) {
      m_text.push_back(static_cast<char16_t>(*p));
    }
  }
}

QVString::QVString(const char16_t* text) : m_text(text ? text : u"") {}

QVString::QVString(std::u16string text) : m_text(std::move(text)) {}

std::string QVString::GetUTF8String() const { return QVUTF16ToUTF8(m_text); }

QVString& QVString::operator+=(const QVString& other) {
  m_text += other.m_text;
  return *this;
}

QVString& QVString::operator+=(const char* utf8) {
  if (utf8) {
    m_text += QVUTF8ToUTF16(utf8);
  }
  return *this;
}

// Adds one code unit, so a character above U+FFFF takes two calls, high surrogate first.
QVString& QVString::operator+=(char16_t unit) {
  m_text.push_back(unit);
  return *this;
}

QVString& QVString::AppendNumber(int32_t value) {
  return *this += std::to_string(value).c_str();
}

QVString& QVString::AppendUInt64(uint64_t value) {
  return *this += std::to_string(value).c_str();
}

QVString& QVString::AppendRealNumber(double value, int decimals) {
  if (decimals < 0) {
    decimals = 0;
  }
  // These words do not read back: GetDoubleValue returns 0.0 for them.
  if (!std::isfinite(value)) {
    return *this += std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  }
  // Room for a sign, the 309 integer digits of the largest double, the point and the
  // decimals.
  std::string buffer(static_cast<size_t>(decimals) + 320, '\0');
  // Rounds the exact binary value: 1.005 with 2 decimals gives "1.00", as the stored double lies
  // just below 1.005.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  buffer.resize(result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer.data()) : 0);
  return *this += buffer.c_str();
}

int32_t QVString::GetIntValue() const {
  const std::string text = LeadingNumberText(m_text);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) {
    return 0;
  }
  // strtoll saturates at 64 bits, and these tests narrow that to 32: "3000000000" gives
  // 2147483647.
  if (value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

uint64_t QVString::GetUInt64Value() const {
  const std::string text = LeadingNumberText(m_text);
  // strtoull accepts a minus and wraps, so "-1" would become the largest 64-bit value.
  if (!text.empty() && text[0] == '-') {
    return 0;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) {
    return 0;
  }
  return static_cast<uint64_t>(value);
}

double QVString::GetDoubleValue() const {
  const std::string text = LeadingNumberText(m_text);
  char* end = nullptr;
  const double value = QVParseCLocaleDouble(text.c_str(), &end);
  // An unmoved end means no number was read. Exponents count here, so "1e3" gives 1000, while
  // GetIntValue gives 1.
  return end == text.c_str() ? 0.0 : value;
}

bool QVString::operator==(const char* utf8) const {
  // Null compares equal to an empty string, matching the constructor.
  return m_text == QVUTF8ToUTF16(utf8 ? utf8 : "");
}

QVString operator+(const QVString& left, const QVString& right) {
  QVString result(left);
  result += right;
  return result;
}
