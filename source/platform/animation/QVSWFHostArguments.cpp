// The page's JSON arguments of host functions, read into atoms; and the JSON string form
// the host answers texts in.
#include "QVSWFHostArguments.h"

#include "QVString.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <limits>

namespace {

void AppendUTF8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Four hex digits at `at`, or -1.
int32_t HexUnit(const std::string& text, size_t at) {
  if (at + 4 > text.size()) {
    return -1;
  }
  char* end = nullptr;
  const std::string digits = text.substr(at, 4);
  const long unit = std::strtol(digits.c_str(), &end, 16);
  return end == digits.c_str() + 4 && std::isxdigit(static_cast<unsigned char>(digits[0]))
             ? static_cast<int32_t>(unit)
             : -1;
}

// The text of a JSON string's inside, its escapes restored (the page's JSON.stringify
// writes control characters as \u00XX, and characters beyond the BMP may come as pairs).
std::string JSONStringText(const std::string& inside) {
  std::string text;
  for (size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] != '\\' || i + 1 >= inside.size()) {
      text += inside[i];
      continue;
    }
    const char escaped = inside[++i];
    switch (escaped) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'u': {
        int32_t unit = HexUnit(inside, i + 1);
        if (unit < 0) {
          text += escaped;
          break;
        }
        i += 4;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 2 < inside.size() && inside[i + 1] == '\\' &&
            inside[i + 2] == 'u') {
          const int32_t low = HexUnit(inside, i + 3);
          if (low >= 0xDC00 && low < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        AppendUTF8(text, static_cast<uint32_t>(unit));
        break;
      }
      default: text += escaped;  // \" \\ \/
    }
  }
  return text;
}

}  // namespace

std::optional<MiniDOM::Atom> QVSWFHostArgument(const std::string& json) {
  if (json == "true" || json == "false") {
    return MiniDOM::Object::bool2atom(json == "true");
  }
  if (json == "null") {
    return MiniDOM::Object::null();
  }
  if (json.size() >= 2 && json.front() == '"' && json.back() == '"') {
    return MiniDOM::Object::string2atom(JSONStringText(json.substr(1, json.size() - 2)).c_str());
  }
  char* end = nullptr;
  const double number = QVParseCLocaleDouble(json.c_str(), &end);
  if (json.empty() || end != json.c_str() + json.size()) {
    return MiniDOM::Object::undefined();
  }
  // The host functions take positions, sizes and times: ints, or numbers they convert to
  // int or float. Outside int's range such a conversion is undefined, so the number is
  // refused here, before any function sees it.
  constexpr double kLowest = static_cast<double>(std::numeric_limits<int32_t>::min());
  constexpr double kHighest = static_cast<double>(std::numeric_limits<int32_t>::max());
  if (!std::isfinite(number) || number < kLowest || number > kHighest) {
    return std::nullopt;
  }
  if (number == std::trunc(number)) {
    return MiniDOM::Object::int2atom(static_cast<int32_t>(number));
  }
  return MiniDOM::Object::double2atom(number);
}

std::optional<std::vector<MiniDOM::Atom>> QVSWFHostArguments(
    const std::vector<std::string>& jsonValues) {
  std::vector<MiniDOM::Atom> atoms;
  for (const std::string& json : jsonValues) {
    std::optional<MiniDOM::Atom> atom = QVSWFHostArgument(json);
    if (!atom) return std::nullopt;
    atoms.push_back(std::move(*atom));
  }
  return atoms;
}

std::string QVSWFJSONString(const std::string& text) {
  std::string json = "\"";
  for (const unsigned char c : text) {
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          json += escaped;
        } else {
          json += static_cast<char>(c);
        }
    }
  }
  return json + "\"";
}

