// The foundation's text type: UTF-16 code units, built from UTF-8 or wide strings and
// converted back to UTF-8 at the edges (files, logs, libraries).
#pragma once

#include "QVPublicExport.h"

#include <cstdint>
#include <string>
#include <string_view>

class QVPUBLIC_EXPORT QVString {
 public:
  // Encoding of the narrow-character constructors. Only UTF-8 is used by the system.
  enum { kEncodingUTF8 = 1 };

  QVString() = default;
  QVString(const char* text, int encoding = kEncodingUTF8);  // NOLINT: implicit by design
  QVString(const std::string& utf8);                          // NOLINT
  QVString(const wchar_t* text);                              // NOLINT
  QVString(const char16_t* text);                             // NOLINT
  QVString(std::u16string text);                              // NOLINT

  std::string GetUTF8String() const;
  const std::u16string& GetUTF16String() const { return m_text; }
  const char16_t* GetBuffer() const { return m_text.c_str(); }
  size_t GetLength() const { return m_text.size(); }
  bool IsEmpty() const { return m_text.empty(); }
  char16_t operator[](size_t index) const { return m_text[index]; }

  QVString& operator+=(const QVString& other);
  QVString& operator+=(const char* utf8);
  QVString& operator+=(char16_t unit);

  // Decimal text of a signed 32-bit value, "-" for negatives.
  QVString& AppendNumber(int32_t value);
  QVString& AppendUInt64(uint64_t value);
  // Fixed-point text with exactly `decimals` digits after the point, independent of locale.
  QVString& AppendRealNumber(double value, int decimals);

  // The leading decimal integer ("1500.00" gives 1500); 0 when the text does not start
  // with one. Leading white space and one sign are allowed; values saturate at the limits.
  int32_t GetIntValue() const;
  uint64_t GetUInt64Value() const;
  // The leading decimal real number ("." as the point, whatever the locale); 0.0 when
  // there is none.
  double GetDoubleValue() const;

  bool operator==(const QVString& other) const { return m_text == other.m_text; }
  bool operator!=(const QVString& other) const { return m_text != other.m_text; }
  bool operator<(const QVString& other) const { return m_text < other.m_text; }
  bool operator==(const char* utf8) const;
  bool operator!=(const char* utf8) const { return !(*this == utf8); }

 private:
  std::u16string m_text;
};

QVPUBLIC_EXPORT QVString operator+(const QVString& left, const QVString& right);

// strtod in the "C" locale: "." is the point whatever the process or thread locale says.
QVPUBLIC_EXPORT double QVParseCLocaleDouble(const char* text, char** end);
