// The registry over one text file per root. A root's file is read again whenever it changed
// on disk (or the place it lives moved), so another process or a test that writes the file
// is seen at the next access; every write replaces the whole file through the replacing
// writer the foundation lends (QVWin32RegistryFiles.h).
//
// The file, UTF-8, one item a line:
//   [SOFTWARE\Orvane\Orvane Dolvera Reelmaker\9.0]
//   "InstallLanguage"="ja_JP"
//   "OptIn"=dword:00000001
//   @="the key's default value"
// In quoted text \\, \", \n and \r stand for a backslash, a quote, a line feed and a carriage
// return. Blank lines and lines starting with ';' or '#' are comments. A line that fits none
// of these is skipped with a log line; the lines around it still count.
#include "QVWin32MemoryKeys.h"
#include "QVWin32RegistryFiles.h"
#include "winreg.h"

#include "detail/QVWin32ProductName.h"
#include "detail/QVWin32Registry.h"
#include "detail/QVWin32State.h"
#include "detail/QVWin32Text.h"

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qvwin32 {
namespace {

// Both constants are in the upper-case form that Fold produces, because they are compared with
// folded text. A lower-case letter here would never match.
constexpr char16_t kProductKey[] = u"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION";
constexpr char16_t kProductValue[] = u"PRODUCTNAME";

// type tells which field counts: number for REG_DWORD, text for REG_SZ. text carries no
// terminating zero; RegQueryValueExW adds it to the answer.
struct Value {
  std::u16string name;  // as written; empty for the default value
  DWORD type = REG_SZ;
  std::u16string text;
  DWORD number = 0;
};

// The map is keyed by folded name so that lookups ignore case, while path and each Value's name
// keep the spelling that is written back to the file.
struct Key {
  std::u16string path;                         // as written
  std::map<std::u16string, Value> values;      // by folded name
};

// What identifies one version of a file on disk; a replaced file is a new inode.
struct FileStamp {
  // An absent file leaves every field at its default, so two absent stamps are equal and a missing
  // file is not loaded again at each access.
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNS = 0;
  bool operator==(const FileStamp& o) const {
    return present == o.present && device == o.device && inode == o.inode && size == o.size &&
           modifiedNS == o.modifiedNS;
  }
};

// The model of one root's file. It is valid only while loaded is true and path and stamp still
// match the disk, which Fresh checks, so reach a hive's keys through Fresh.
struct Hive {
  bool loaded = false;
  std::string path;
  FileStamp stamp;
  std::map<std::u16string, Key> keys;  // by folded path
};

// What a handle stands for. It holds a path rather than a pointer into a Hive, because a reload or
// a Store replaces the hive's contents while handles stay open.
struct OpenKey {
  bool machine;
  std::u16string path;  // normalised, as given
  bool writable;
  // Set for a key that lives in memory; `path` then holds its description.
  std::shared_ptr<const std::vector<QVWin32MemoryValue>> memory;
};

// One mutex guards the files, both hives and the handle table. The callbacks in files run while it
// is held, so they must not call a registry function, which would lock it a second time.
struct Registry {
  std::mutex mutex;
  QVWin32RegistryFiles files;
  Hive user;
  Hive machine;
  std::map<uintptr_t, OpenKey> handles;
  uintptr_t nextHandle = 0x1000;  // never reused, so a stale handle never names another key
};

// Allocated once and never destroyed, so registry calls made during static destruction still find
// it.
Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Upper-cases ASCII a to z only; other letters keep their case, so names that differ only in the
// case of an accented letter are different names. Stored map keys and lookups must both go through
// here.
std::u16string Fold(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - (u'a' - u'A'));
    }
  }
  return text;
}

// Components joined by single backslashes; empty components (doubled, leading or trailing
// backslashes) are dropped.
std::u16string Normalise(const std::u16string& path) {
  std::u16string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) {
      end = path.size();
    }
    if (end > start) {
      if (!out.empty()) {
        out.push_back(u'\\');
      }
      out.append(path, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

std::u16string Join(const std::u16string& base, LPCWSTR subKey) {
  // For a root the base is empty and the leading backslash this makes is dropped by Normalise. A
  // null or empty subKey gives the base path itself.
  return Normalise(base + u'\\' + (subKey ? std::u16string(subKey) : std::u16string()));
}

// An empty path or a failed stat gives the absent stamp, which Load treats as an empty registry.
FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    return stamp;
  }
  stamp.present = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  // Whole nanoseconds, so two writes within the same second can still be told apart where the file
  // system records that precision.
  stamp.modifiedNS = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

std::string Trim(const std::string& line) {
  // The carriage return is included because getline splits at line feeds only, so a file with
  // Windows line ends would otherwise keep one on each line.
  const char* kBlank = " \t\r";
  const size_t first = line.find_first_not_of(kBlank);
  if (first == std::string::npos) {
    return std::string();
  }
  return line.substr(first, line.find_last_not_of(kBlank) - first + 1);
}

// Reads a quoted text starting at line[pos] == '"'; leaves pos after the closing quote.
bool ReadQuoted(const std::string& line, size_t* pos, std::u16string* out) {
  if (*pos >= line.size() || line[*pos] != '"') {
    return false;
  }
  // Bytes are gathered first and converted in one go, so a character that takes several UTF-8
  // bytes is never split. pos and out change only on success.
  std::string bytes;
  for (size_t i = *pos + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      *out = FromUTF8(bytes);
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      bytes.push_back(c);
      continue;
    }
    // A backslash as the last character has nothing to escape, so the text is unterminated and
    // refused.
    if (++i == line.size()) {
      return false;
    }
    switch (line[i]) {
      case '\\': bytes.push_back('\\'); break;
      case '"': bytes.push_back('"'); break;
      case 'n': bytes.push_back('\n'); break;
      case 'r': bytes.push_back('\r'); break;
      default: return false;
    }
  }
  return false;
}

bool ReadNumber(const std::string& text, DWORD* number) {
  // Eight hex digits fill a 32-bit DWORD exactly, so the shift below never loses a digit.
  if (text.empty() || text.size() > 8) {
    return false;
  }
  DWORD value = 0;
  for (const char c : text) {
    const int digit = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
    if (digit < 0) {
      return false;
    }
    // Each digit moves the earlier ones up by four bits: "1f" gives 1, then 16 + 15 = 31.
    value = (value << 4) | static_cast<DWORD>(digit);
  }
  *number = value;
  return true;
}

// One value line: name ('@' or quoted), '=', a quoted text or dword:<hex>.
bool ParseValue(const std::string& line, Value* value) {
  // line must not be empty, which Load ensures by skipping blank lines first. Blanks around '='
  // are not accepted.
  size_t pos = 0;
  if (line[0] == '@') {
    // The name stays empty, which is how the default value is stored and looked up.
    pos = 1;
  } else if (!ReadQuoted(line, &pos, &value->name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') {
    return false;
  }
  ++pos;
  if (line.compare(pos, 6, "dword:") == 0) {
    value->type = REG_DWORD;
    return ReadNumber(line.substr(pos + 6), &value->number);
  }
  value->type = REG_SZ;
  // Text after the closing quote makes the line invalid. Trailing blanks do not matter, as Load
  // has trimmed them.
  return ReadQuoted(line, &pos, &value->text) && pos == line.size();
}

// Rebuilds the keys from the file named by hive->path. The caller must have set path and stamp
// first, because the stamp decides whether there is a file to read.
void Load(const QVWin32RegistryFiles& files, Hive* hive) {
  hive->keys.clear();
  if (!hive->stamp.present) {
    return;  // no file is an empty registry
  }
  std::ifstream in(hive->path, std::ios::binary);
  std::string line;
  Key* current = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    // A UTF-8 byte order mark would hide the '[' or ';' that starts the first line, so it is
    // removed before the line is trimmed and classified.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
      line.erase(0, 3);
    }
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') {
      continue;
    }
    if (line.front() == '[' && line.back() == ']') {
      const std::u16string path = Normalise(FromUTF8(line.substr(1, line.size() - 2)));
      if (!path.empty()) {
        // A key path that appears twice is merged into one entry, and the spelling of its first
        // appearance is kept.
        Key& key = hive->keys[Fold(path)];
        if (key.path.empty()) {
          key.path = path;
        }
        current = &key;
        continue;
      }
    } else {
      Value value;
      // A value line before the first key line belongs to no key, so it is logged as not
      // understood.
      if (current && ParseValue(line, &value)) {
        // When a name is repeated within a key, the last line wins, spelling included.
        current->values[Fold(value.name)] = value;
        continue;
      }
    }
    if (files.log) {
      files.log("Registry file '" + hive->path + "', line " + std::to_string(number) +
                ": not understood, skipped");
    }
  }
}

// The root's model, read again when its file changed since the last look.
Hive& Fresh(Registry& registry, bool machine) {
  // The reference stays valid, but its contents change at the next reload or Store. Callers hold
  // the registry's mutex.
  Hive& hive = machine ? registry.machine : registry.user;
  // Without a path callback the path is empty, the stamp is absent and the root is an empty
  // registry.
  const std::string path = registry.files.path ? registry.files.path(machine) : std::string();
  // Taken before Load reads the file, so a change made during the read can show up as a different
  // stamp at the next access instead of going unnoticed.
  const FileStamp stamp = StampOf(path);
  if (!hive.loaded || hive.path != path || !(hive.stamp == stamp)) {
    hive.loaded = true;
    hive.path = path;
    hive.stamp = stamp;
    Load(registry.files, &hive);
  }
  return hive;
}

std::string Quote(const std::u16string& text) {
  std::string out = "\"";
  // Escaping the UTF-8 bytes one by one is sound because every byte of a multi-byte character is
  // 0x80 or above and cannot equal one of these four. A raw line feed would break the one item a
  // line rule that Load relies on.
  for (const char c : ToUTF8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out + "\"";
}

// The text comes from the model alone, so comments and skipped lines of the old file do not
// survive a write. Keys and values come out in folded order, not in the order they had in the
// file.
std::string Serialise(const Hive& hive, bool machine) {
  std::ostringstream out;
  out << "; Registry of " << (machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER")
      << ": a [key path] line, then its values, \"name\"=\"text\" or \"name\"=dword:<hex>.\n";
  for (const auto& entry : hive.keys) {
    const Key& key = entry.second;
    out << "\n[" << ToUTF8(key.path) << "]\n";
    for (const auto& item : key.values) {
      const Value& value = item.second;
      out << (value.name.empty() ? std::string("@") : Quote(value.name)) << '=';
      if (value.type == REG_DWORD) {
        char hex[16];
        // Always eight digits, the most that ReadNumber accepts: 1 is written as dword:00000001
        // and read back as 1.
        std::snprintf(hex, sizeof hex, "dword:%08x", static_cast<unsigned>(value.number));
        out << hex << '\n';
      } else {
        out << Quote(value.text) << '\n';
      }
    }
  }
  return out.str();
}

// Replaces the root's file with `updated`; on failure the model is read from the file again.
LSTATUS Store(Registry& registry, bool machine, Hive updated) {
  // Takes the changed copy by value and moves it into the registry only after the replace callback
  // succeeded, so the model never shows a change that was not written.
  Hive& hive = machine ? registry.machine : registry.user;
  if (!registry.files.replace || !registry.files.replace(machine, Serialise(updated, machine))) {
    if (registry.files.log) {
      registry.files.log("Registry file '" + updated.path + "' could not be written");
    }
    // Forces the next Fresh to read the file again, even when its stamp looks unchanged.
    hive.loaded = false;
    return ERROR_WRITE_FAULT;
  }
  // The new file has a new stamp. Recording it here keeps the next Fresh from parsing again what
  // was just written.
  updated.stamp = StampOf(updated.path);
  hive = std::move(updated);
  return ERROR_SUCCESS;
}

// folded must already have gone through Fold, as the constant is upper case.
bool IsProductKey(bool machine, const std::u16string& folded) {
  return machine && folded == kProductKey;
}

bool KeyExists(const Hive& hive, bool machine, const std::u16string& path) {
  // An empty path is the root itself, which exists even without a file.
  if (path.empty()) {
    return true;
  }
  const std::u16string folded = Fold(path);
  const std::u16string below = folded + u'\\';
  const std::u16string product = kProductKey;
  if (machine && (folded == product || product.rfind(below, 0) == 0)) {
    return true;
  }
  const auto it = hive.keys.lower_bound(folded);
  return it != hive.keys.end() && (it->first == folded || it->first.rfind(below, 0) == 0);
}

// The root and path `key` stands for; false for a handle that is not open.
bool Resolve(const Registry& registry, HKEY key, OpenKey* out) {
  // The two roots are never in the handle table. They resolve to an empty path and count as
  // writable, though RegSetValueExW refuses values directly on a root.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    *out = OpenKey{key == HKEY_LOCAL_MACHINE, std::u16string(), true, nullptr};
    return true;
  }
  const auto it = registry.handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == registry.handles.end()) {
    return false;
  }
  *out = it->second;
  return true;
}

// The caller holds the registry's mutex, which also guards the counter.
HKEY AddHandle(Registry& registry, OpenKey key) {
  const uintptr_t handle = registry.nextHandle++;
  registry.handles.emplace(handle, std::move(key));
  return reinterpret_cast<HKEY>(handle);
}

// For the call log only. A memory key shows up as HKLM followed by its description, because
// QVWin32OpenMemoryKey marks it as a machine key.
std::string Describe(const OpenKey& key) {
  return std::string(key.machine ? "HKLM" : "HKCU") + (key.path.empty() ? "" : "\\") +
         ToUTF8(key.path);
}

// Returns the status it logs, so a caller can log and return in one statement.
LSTATUS Logged(const std::string& call, LSTATUS status) {
  LogCall(call + " -> " + std::to_string(status));
  return status;
}

// The steps the two opening calls share: the key below `key`, the access asked, a new handle
// when `open` (called under the registry's lock) succeeds, and the log line.
template <class Open>
LSTATUS OpenBelow(const char* function, HKEY key, LPCWSTR subKey, REGSAM access, HKEY* result,
                  Open open) {
  // Checked before anything else because the next step writes through result, which is null on
  // every failure after this point.
  if (!result) {
    return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  }
  *result = nullptr;
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  OpenKey base{};
  if (!Resolve(registry, key, &base)) {
    return Logged(function, static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  }
  // Write access depends only on KEY_SET_VALUE having been asked for. RegSetValueExW checks it at
  // the time of the write.
  OpenKey opened{base.machine, Join(base.path, subKey), (access & KEY_SET_VALUE) != 0, nullptr};
  const std::string call = std::string(function) + "(" + Describe(opened) + ")";
  // open is not called for a memory key, so creating a key below one never reaches the registry
  // file.
  if (base.memory) {
    return Logged(call, ERROR_FILE_NOT_FOUND);  // a memory key has no keys below it
  }
  const LSTATUS status = open(registry, opened);
  if (status == ERROR_SUCCESS) {
    *result = AddHandle(registry, std::move(opened));
  }
  return Logged(call, status);
}

// RegQueryValueExW's answer for a value of `needed` bytes at `bytes`: the type, and the size
// alone without a buffer; ERROR_MORE_DATA with the size when the buffer is too small.
LSTATUS AnswerQuery(DWORD valueType, const void* bytes, DWORD needed, DWORD* type, BYTE* data,
                    DWORD* size) {
  // The type is given even when the buffer turns out to be too small, so a caller can learn type
  // and size from one call.
  if (type) {
    *type = valueType;
  }
  if (!data) {
    if (size) {
      *size = needed;
    }
    return ERROR_SUCCESS;
  }
  if (!size) {
    return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  }
  // "ja_JP" needs (5 + 1) * 2 = 12 bytes. A 10-byte buffer is left untouched and *size becomes 12,
  // so the caller can try again with enough room.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, bytes, needed);
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

// Empties both hives, so the next access reads the files again, and closes every handle. The file
// callbacks stay, and nextHandle keeps counting, so a handle from an earlier test stays invalid.
void ResetRegistryForTesting() {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.user = Hive();
  registry.machine = Hive();
  registry.handles.clear();
}

}  // namespace qvwin32

using qvwin32::GetRegistry;
using qvwin32::Registry;

QVWin32MemoryValue QVWin32MemoryText(const std::u16string& name, const std::u16string& text) {
  QVWin32MemoryValue value;
  value.name = name;
  value.type = REG_SZ;
  // Counts the terminating zero that c_str() supplies: "abc" takes (3 + 1) * 2 = 8 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  value.data.resize(bytes);
  std::memcpy(value.data.data(), text.c_str(), bytes);
  return value;
}

HKEY QVWin32OpenMemoryKey(const std::string& description,
                          std::vector<QVWin32MemoryValue> values) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Not writable, so RegSetValueExW refuses it. The values are shared and const, so the copies
  // Resolve makes of this entry do not copy the data.
  qvwin32::OpenKey key{true, qvwin32::FromUTF8(description), false,
                       std::make_shared<const std::vector<QVWin32MemoryValue>>(std::move(values))};
  const HKEY handle = qvwin32::AddHandle(registry, std::move(key));
  qvwin32::LogCall("OpenMemoryKey(" + description + ") -> 0");
  return handle;
}

void QVWin32SetRegistryFiles(QVWin32RegistryFiles files) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.files = std::move(files);
  // Fresh hives have loaded false, so the next access asks the new callbacks for the path. Open
  // handles stay valid and then read from the new files.
  registry.user = qvwin32::Hive();
  registry.machine = qvwin32::Hive();
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result) {
  return qvwin32::OpenBelow("RegOpenKeyExW", key, subKey, access, result,
                            [](Registry& registry, const qvwin32::OpenKey& opened) {
                              // A scripted failure looks like a missing key and is tested first,
                              // so the file is not looked at in that case.
                              if (qvwin32::ShouldFail("RegOpenKeyExW") ||
                                  !qvwin32::KeyExists(qvwin32::Fresh(registry, opened.machine),
                                                      opened.machine, opened.path)) {
                                return ERROR_FILE_NOT_FOUND;
                              }
                              return ERROR_SUCCESS;
                            });
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access,
                        const SECURITY_ATTRIBUTES*, HKEY* result, DWORD* disposition) {
  return qvwin32::OpenBelow(
      "RegCreateKeyExW", key, subKey, access, result,
      [disposition](Registry& registry, const qvwin32::OpenKey& opened) {
        if (qvwin32::ShouldFail("RegCreateKeyExW")) {
          return ERROR_ACCESS_DENIED;
        }
        qvwin32::Hive& hive = qvwin32::Fresh(registry, opened.machine);
        // Worked out before Store, which replaces the contents hive refers to, and needed
        // afterwards for the disposition. A root or the product key counts as existing, so neither
        // is written to the file.
        const bool existed = qvwin32::KeyExists(hive, opened.machine, opened.path);
        if (!existed) {
          // The change goes into a copy; Store makes it the model only when the file was replaced.
          qvwin32::Hive updated = hive;
          updated.keys[qvwin32::Fold(opened.path)].path = opened.path;
          const LSTATUS status = qvwin32::Store(registry, opened.machine, std::move(updated));
          if (status != ERROR_SUCCESS) {
            // OpenBelow makes no handle in this case, and *disposition is left as it was.
            return status;
          }
        }
        if (disposition) {
          *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
        }
        return ERROR_SUCCESS;
      });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data,
                         DWORD* size) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  qvwin32::OpenKey opened{};
  if (!qvwin32::Resolve(registry, key, &opened)) {
    return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  }
  // A null name and an empty one both mean the default value.
  const std::u16string name = valueName ? valueName : u"";
  if (qvwin32::ShouldFail("RegQueryValueExW")) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Memory keys are answered before any hive is looked at, because their path is only a
  // description. With two values of the same folded name the first one wins.
  if (opened.memory) {
    const std::u16string folded = qvwin32::Fold(name);
    for (const QVWin32MemoryValue& item : *opened.memory) {
      if (qvwin32::Fold(item.name) == folded) {
        return qvwin32::AnswerQuery(item.type, item.data.data(),
                                    static_cast<DWORD>(item.data.size()), type, data, size);
      }
    }
    return ERROR_FILE_NOT_FOUND;
  }
  const std::u16string foldedPath = qvwin32::Fold(opened.path);
  qvwin32::Value value;
  if (qvwin32::IsProductKey(opened.machine, foldedPath) &&
      qvwin32::Fold(name) == qvwin32::kProductValue) {
    // The answer is made at each query and keeps the type REG_SZ from Value's initialiser. A
    // ProductName line in the file is never consulted, while other values of this key still come
    // from the file.
    value.text = qvwin32::FromUTF8(qvwin32::OperatingSystemProductName());
  } else {
    const qvwin32::Hive& hive = qvwin32::Fresh(registry, opened.machine);
    const auto found = hive.keys.find(foldedPath);
    // A key can be open and yet have no entry here, for instance when the file was changed after
    // it was opened.
    if (found == hive.keys.end()) {
      return ERROR_FILE_NOT_FOUND;
    }
    const auto item = found->second.values.find(qvwin32::Fold(name));
    if (item == found->second.values.end()) {
      return ERROR_FILE_NOT_FOUND;
    }
    value = item->second;
  }
  if (value.type == REG_DWORD) {
    return qvwin32::AnswerQuery(value.type, &value.number, sizeof(DWORD), type, data, size);
  }
  // The size includes the terminating zero, which the stored text does not contain.
  return qvwin32::AnswerQuery(value.type, value.text.c_str(),
                              static_cast<DWORD>((value.text.size() + 1) * sizeof(char16_t)),
                              type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD size) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  qvwin32::OpenKey opened{};
  if (!qvwin32::Resolve(registry, key, &opened)) {
    return qvwin32::Logged("RegSetValueExW", static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  }
  qvwin32::Value value;
  value.name = valueName ? valueName : u"";
  value.type = type;
  const std::string call = "RegSetValueExW(" + qvwin32::Describe(opened) + ", " +
                           qvwin32::ToUTF8(value.name) + ")";
  // A DWORD must be exactly four bytes. A type other than these two is refused as an invalid
  // parameter before access is checked.
  if (type == REG_DWORD && data && size == sizeof(DWORD)) {
    std::memcpy(&value.number, data, sizeof(DWORD));
  } else if (type == REG_SZ && (data || size == 0)) {
    // Whole UTF-16 units only: 13 bytes give 6 units and the odd byte is ignored.
    value.text.resize(size / sizeof(char16_t));
    if (!value.text.empty()) {
      std::memcpy(&value.text[0], data, value.text.size() * sizeof(char16_t));
    }
    // Callers may count the terminating zero or not. "ja_JP" passed as 12 or 10 bytes is stored as
    // the same 5 units, and queries add one zero back.
    while (!value.text.empty() && value.text.back() == u'\0') {
      value.text.pop_back();
    }
  } else {
    return qvwin32::Logged(call, static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
  }
  const std::u16string foldedPath = qvwin32::Fold(opened.path);
  // A value needs a named key, since Load accepts no key line with an empty path. Memory keys fail
  // on writable. The scripted failure comes last, so it is asked only for a write that would
  // otherwise go ahead.
  if (!opened.writable || opened.path.empty() ||
      qvwin32::IsProductKey(opened.machine, foldedPath) || qvwin32::ShouldFail("RegSetValueExW")) {
    return qvwin32::Logged(call, ERROR_ACCESS_DENIED);
  }
  // Starts from the file's current content, so changes another process wrote before this point are
  // kept in the rewritten file.
  qvwin32::Hive updated = qvwin32::Fresh(registry, opened.machine);
  // Adds the key again when it has no entry of its own, for instance because it vanished from the
  // file after it was opened. The empty path below marks such a new entry.
  qvwin32::Key& target = updated.keys[foldedPath];
  if (target.path.empty()) {
    target.path = opened.path;
  }
  target.values[qvwin32::Fold(value.name)] = value;
  return qvwin32::Logged(call, qvwin32::Store(registry, opened.machine, std::move(updated)));
}

LSTATUS RegCloseKey(HKEY key) {
  // The roots are not in the handle table, so closing one succeeds and changes nothing.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    return ERROR_SUCCESS;
  }
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Closing a handle twice gives ERROR_INVALID_HANDLE the second time, and cannot close another
  // key because handle numbers are not reused.
  return registry.handles.erase(reinterpret_cast<uintptr_t>(key)) == 1
             ? ERROR_SUCCESS
             : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}
