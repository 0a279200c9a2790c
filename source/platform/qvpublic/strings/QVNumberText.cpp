/*
 * Checks the shape of the whole text first, converts it second and stores the result last, so a
 * failure at any step leaves the caller's value alone.
 */
#include "QVNumberText.h"

#include "QVString.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Empty text fails, which is how a lone "-", ".5" and "5." are refused.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool QVReadWholeNumber(std::string_view text, int64_t lowest, int64_t highest, int64_t& value) {
  const bool negative = !text.empty() && text.front() == '-';
  // This refuses even "-0" when negatives are outside the range.
  if (negative && lowest >= 0) return false;
  if (!AllDigits(negative ? text.substr(1) : text)) return false;
  int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Digits alone can still overflow 64 bits; from_chars then reports an error.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (number < lowest || number > highest) return false;
  value = number;
  return true;
}

bool QVReadWholeNumber(std::string_view text, uint64_t highest, uint64_t& value) {
  if (!AllDigits(text)) return false;
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number > highest) return false;
  value = number;
  return true;
}

bool QVReadFixedPointNumber(std::string_view text, double& value) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  const size_t point = digits.find('.');
  // Without a point, substr(0, npos) checks the whole text.
  if (!AllDigits(digits.substr(0, point))) return false;
  if (point != std::string_view::npos && !AllDigits(digits.substr(point + 1))) return false;
  // The view need not end in a zero byte, which strtod relies on.
  const std::string copy(text);
  char* end = nullptr;
  const double number = QVParseCLocaleDouble(copy.c_str(), &end);
  // A very long run of digits overflows to infinity and is refused here.
  if (end != copy.c_str() + copy.size() || !std::isfinite(number)) return false;
  value = number;
  return true;
}
