/*
 * Keeps texts by UTF-16 key in a map under the instance's mutex, and saves or loads them as a
 * binary or an escaped text file. WriteToFile builds the whole file in memory before it opens the
 * stream. LoadFromFile picks the parser by the leading bytes, parses into a separate map and
 * merges only after a complete parse. The static functions manage one process-wide instance under
 * a second mutex, which the destructor takes as well, so that instance must not be deleted while
 * the mutex is held.
 */
#include "QVStringDictionary.h"

#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVUnicode.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Binary form: the magic, a version, the entry count, then per entry the key and the
// text as a 32-bit unit count followed by little-endian UTF-16 units.
const char kBinaryMagic[4] = {'Q', 'V', 'S', 'D'};
const uint32_t kBinaryVersion = 1;
// Text form: this first line, then "key<TAB>text" lines in UTF-8 with \\ \t \n \r escaped.
const char kTextHeader[] = "#QVStringDictionary 1\n";

std::mutex gGlobalMutex;
QVStringDictionary* gGlobal = nullptr;  // guarded by gGlobalMutex
// Tells "deleted" from "not made yet", since gGlobal is null in both cases.
bool gGlobalDeleted = false;            // guarded by gGlobalMutex

// Bytes are shifted out one at a time, so the file does not depend on the host's byte order: "Hi"
// becomes 02 00 00 00 48 00 69 00.
void AppendUnits(std::string& out, const std::u16string& units) {
  const auto count = static_cast<uint32_t>(units.size());
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
  }
  for (char16_t unit : units) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
}

// Needs at <= bytes.size(), or the unsigned subtraction would wrap. On failure the position stays
// where it was.
bool TakeUInt32(const std::string& bytes, size_t& at, uint32_t& value) {
  if (bytes.size() - at < 4) {
    return false;
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    // The cast to unsigned char stops a byte of 0x80 or more from being sign-extended over the
    // higher bits. 2C 01 00 00 gives 300.
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  at += 4;
  return true;
}

bool TakeUnits(const std::string& bytes, size_t& at, std::u16string& units) {
  uint32_t count = 0;
  // The count comes from the file, so it is checked before the resize allocates for it. Dividing
  // the remaining bytes avoids the overflow that count * 2 could have: with 5 bytes left, a count
  // of 3 fails because 5 / 2 is 2.
  if (!TakeUInt32(bytes, at, count) || (bytes.size() - at) / 2 < count) {
    return false;
  }
  units.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8));
    at += 2;
  }
  return true;
}

// Expects the magic to have been matched by the caller and starts right behind it. On failure
// `texts` may hold some entries, so the caller must discard it.
bool ParseBinary(const std::string& bytes, std::map<std::u16string, QVString>& texts) {
  size_t at = sizeof(kBinaryMagic);
  uint32_t version = 0;
  uint32_t count = 0;
  if (!TakeUInt32(bytes, at, version) || version != kBinaryVersion ||
      !TakeUInt32(bytes, at, count)) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string key;
    std::u16string text;
    if (!TakeUnits(bytes, at, key) || !TakeUnits(bytes, at, text)) {
      return false;
    }
    texts[key] = QVString(text);
  }
  // Bytes left over after the last entry make the file malformed.
  return at == bytes.size();
}

// Keeps tabs and line feeds inside a key or text from being taken for separators. Working on
// single bytes is sound in UTF-8, where the bytes of a multi-byte character are all 0x80 or above.
std::string EscapeLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses EscapeLine; a lone backslash at the end or an unknown escape fails.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) {
      return false;
    }
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

bool ParseText(const std::string& bytes, std::map<std::u16string, QVString>& texts) {
  // The array size counts the terminating zero, which is not in the file.
  size_t at = sizeof(kTextHeader) - 1;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) {
      // The last line may lack its line feed; `at` then becomes size + 1, which ends the loop.
      end = bytes.size();
    }
    const std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (line.empty()) {
      continue;
    }
    // The first raw tab separates key from text, since tabs within either are escaped. A second
    // raw tab would stay in the text.
    const size_t tab = line.find('\t');
    std::string key;
    std::string text;
    if (tab == std::string::npos || !Unescape(line.substr(0, tab), key) ||
        !Unescape(line.substr(tab + 1), text) || key.empty()) {
      return false;
    }
    texts[QVString(key).GetUTF16String()] = QVString(text);
  }
  return true;
}

// Converts to UTF-8 and back; units that UTF-8 cannot carry do not come back the same.
bool IsUTF8Safe(const std::u16string& units) {
  return QVUTF8ToUTF16(QVUTF16ToUTF8(units)) == units;
}

bool ReadAll(const QVPath& file, std::string& bytes) {
  std::unique_ptr<IQVStream> in(QVStreamUtil::CreateFileStreamRead(file));
  if (!in) {
    return false;
  }
  bytes.resize(static_cast<size_t>(in->GetSize()));
  // A short read counts as failure, so a partly read file is not parsed.
  return in->Read(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

QVStringDictionary::~QVStringDictionary() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  // Other instances leave the process-wide state alone.
  if (gGlobal == this) {
    gGlobal = nullptr;
    gGlobalDeleted = true;
  }
}

QVString QVStringDictionary::GetKeyValue(const QVString& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_texts.find(key.GetUTF16String());
  return it == m_texts.end() ? QVString() : it->second;
}

bool QVStringDictionary::HasKey(const QVString& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_texts.count(key.GetUTF16String()) != 0;
}

void QVStringDictionary::RegisterKeyValue(const QVString& key, const QVString& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_texts[key.GetUTF16String()] = text;
}

bool QVStringDictionary::WriteToFile(const QVPath& file, bool binary) const {
  std::string bytes;
  {
    // Held only while the bytes are built, so other threads can use the dictionary during the file
    // access below.
    std::lock_guard<std::mutex> lock(m_mutex);
    // UTF-8 cannot carry an unpaired surrogate: the text form would store another text.
    if (!binary) {
      for (const auto& [key, text] : m_texts) {
        if (!IsUTF8Safe(key) || !IsUTF8Safe(text.GetUTF16String())) {
          QV_LOG("QVStringDictionary: '%s' not written: key '%s' holds an unpaired surrogate",
                 file.GetUTF8Path().c_str(), QVString(key).GetUTF8String().c_str());
          return false;
        }
      }
    }
    if (binary) {
      bytes.assign(kBinaryMagic, sizeof(kBinaryMagic));
      for (uint32_t value : {kBinaryVersion, static_cast<uint32_t>(m_texts.size())}) {
        for (int i = 0; i < 4; ++i) {
          bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
      }
      for (const auto& [key, text] : m_texts) {
        AppendUnits(bytes, key);
        AppendUnits(bytes, text.GetUTF16String());
      }
    } else {
      bytes = kTextHeader;
      for (const auto& [key, text] : m_texts) {
        bytes += EscapeLine(QVString(key).GetUTF8String()) + "\t" +
                 EscapeLine(text.GetUTF8String()) + "\n";
      }
    }
  }
  std::unique_ptr<IQVStream> out(QVStreamUtil::CreateFileStreamReplace(file));
  // Success needs an open stream, the full byte count and a successful Close; the first failure
  // skips the rest, so a short write is not followed by Close.
  return out && out->Write(bytes.data(), bytes.size()) == bytes.size() && out->Close();
}

bool QVStringDictionary::LoadFromFile(const QVPath& file) {
  std::string bytes;
  if (!ReadAll(file, bytes)) {
    return false;
  }
  std::map<std::u16string, QVString> loaded;
  bool parsed = false;
  // A file shorter than the magic or the header simply compares unequal, so an empty file matches
  // neither form and is refused.
  if (bytes.compare(0, sizeof(kBinaryMagic), kBinaryMagic, sizeof(kBinaryMagic)) == 0) {
    parsed = ParseBinary(bytes, loaded);
  } else if (bytes.compare(0, sizeof(kTextHeader) - 1, kTextHeader) == 0) {
    parsed = ParseText(bytes, loaded);
  }
  if (!parsed) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Merges rather than replaces: keys that the file does not name keep their texts.
  for (auto& [key, text] : loaded) {
    m_texts[key] = std::move(text);
  }
  return true;
}

// Once the instance was deleted this returns null instead of quietly making an empty one, so
// callers must expect null.
IQVStringDictionary* QVStringDictionary::GetStringDictionary() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  if (!gGlobal && !gGlobalDeleted) {
    gGlobal = new QVStringDictionary();
  }
  return gGlobal;
}

// Returns the existing instance if there is one; otherwise makes one, even after a deletion.
IQVStringDictionary* QVStringDictionary::CreateStringDictionary() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  if (!gGlobal) {
    gGlobal = new QVStringDictionary();
  }
  gGlobalDeleted = false;
  return gGlobal;
}

void QVStringDictionary::ResetForTesting() {
  QVStringDictionary* global = nullptr;
  {
    std::lock_guard<std::mutex> lock(gGlobalMutex);
    global = gGlobal;
    // Cleared before the delete, so the destructor does not find itself in gGlobal and does not
    // set the deleted flag.
    gGlobal = nullptr;
  }
  delete global;  // takes gGlobalMutex itself
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  // Clears a flag left by an earlier deletion, so the next GetStringDictionary makes a new
  // instance.
  gGlobalDeleted = false;
}
