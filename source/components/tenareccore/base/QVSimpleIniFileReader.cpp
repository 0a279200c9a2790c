/*
 * Reads a whole INI file once, in the constructor, into a map of trimmed text, and answers typed
 * lookups from that map. Storing and finding build the map key in the same way, so lookups ignore
 * outer blanks and letter case. A getter returns false and leaves its output untouched when the
 * entry is missing or its text does not parse.
 */
#include "tenareccore/base/QVSimpleIniFileReader.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
  // Without the cast to unsigned char, a UTF-8 byte above 127 could reach std::tolower as a
  // negative value, which is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The newline keeps the two parts apart, since no line of the file can contain one: "ab" with "c"
// and "a" with "bc" stay different entries.
std::string EntryName(const std::string& section, const std::string& key) {
  return Lower(Trim(section)) + "\n" + Lower(Trim(key));
}

// Optional sign, then at least one decimal digit and nothing else; the magnitude must fit
// 32 bits. False for any other form.
bool ParseDecimal(const std::string& text, bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checking after each digit also keeps the 64-bit product from overflowing, however long the
    // text is.
    if (magnitude > UINT32_MAX) return false;
  }
  return true;
}

}  // namespace

QVSimpleIniFileReader::QVSimpleIniFileReader(const QVPath& path) {
  std::ifstream in(path.GetFSPath(), std::ios::binary);
  if (!in) return;
  std::stringstream content;
  content << in.rdbuf();
  // Set as soon as the file opens, so an empty file counts as open too.
  m_open = true;
  std::string text = content.str();
  // A UTF-8 byte order mark left in place would stick to the first line and hide a section header
  // there.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  std::string section;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The file is read in binary mode, so this also removes the carriage return of a CRLF line
    // end.
    line = Trim(line);
    // Comments take a whole line; a ';' after a value stays part of the value.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t equals = line.find('=');
    // The first '=' splits the line, so "a=b=c" stores "b=c" under "a"; a line without one is
    // skipped.
    if (equals == std::string::npos) continue;
    // emplace keeps the first occurrence of a key.
    m_values.emplace(EntryName(section, line.substr(0, equals)), Trim(line.substr(equals + 1)));
  }
}

QVSimpleIniFileReader::~QVSimpleIniFileReader() = default;

const std::string* QVSimpleIniFileReader::Find(const QVString& section, const QVString& key) const {
  const auto found = m_values.find(EntryName(section.GetUTF8String(), key.GetUTF8String()));
  // The pointer refers to text inside the map, so it must not outlive the reader.
  return found == m_values.end() ? nullptr : &found->second;
}

bool QVSimpleIniFileReader::GetBoolValForVariable(const QVString& section, const QVString& key,
                                                  bool& value) const {
  const std::string* text = Find(section, key);
  if (text == nullptr) return false;
  const std::string lower = Lower(*text);
  if (lower == "true" || lower == "1") {
    value = true;
    return true;
  }
  if (lower == "false" || lower == "0") {
    value = false;
    return true;
  }
  return false;
}

bool QVSimpleIniFileReader::GetIntValForVariable(const QVString& section, const QVString& key,
                                                 int& value) const {
  const std::string* text = Find(section, key);
  bool negative = false;
  uint64_t magnitude = 0;
  if (text == nullptr || !ParseDecimal(*text, negative, magnitude)) return false;
  // The sign is applied in 64 bits, so -2147483648 is accepted while 2147483648 fails the range
  // check.
  const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude)
                                       : static_cast<int64_t>(magnitude);
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}

bool QVSimpleIniFileReader::GetUIntValForVariable(const QVString& section, const QVString& key,
                                                  unsigned& value) const {
  const std::string* text = Find(section, key);
  bool negative = false;
  uint64_t magnitude = 0;
  if (text == nullptr || !ParseDecimal(*text, negative, magnitude)) return false;
  const uint32_t low = static_cast<uint32_t>(magnitude);
  // A negative number wraps modulo 2^32: "-1" gives 4294967295.
  value = negative ? static_cast<unsigned>(0u - low) : low;
  return true;
}

bool QVSimpleIniFileReader::GetStringValForVariable(const QVString& section,
                                                    const QVString& key, QVString& value) const {
  const std::string* text = Find(section, key);
  if (text == nullptr) return false;
  value = QVString(*text);
  return true;
}
