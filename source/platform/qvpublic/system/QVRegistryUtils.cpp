/*
 * Opens, reads and writes registry keys and values through the Windows-style registry calls, and
 * tells that layer which files hold the two roots. The file hooks are registered while the globals
 * are initialised, so later calls find them in place. A caller opens or creates a key, passes it
 * to the typed reads and writes, and closes it itself. Failures come back as a null key or false,
 * without the status code.
 */
#include "QVRegistryUtils.h"

#include "IQVStream.h"
#include "QVFileUtil.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"

#include "QVWin32RegistryFiles.h"
#include "winreg.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// HKEY_LOCAL_MACHINE belongs to the installation's system root, HKEY_CURRENT_USER to the
// user's own settings folder.
QVPath RegistryFolder(bool machine) {
  QVPath folder = QVGetKnownFolderPath(machine ? QVKnownFolder::kSystemRoot
                                               : QVKnownFolder::kUserAppData);
  folder.Append(machine ? "registry" : "tenarec");
  return folder;
}

QVPath RegistryFile(bool machine) {
  QVPath file = RegistryFolder(machine);
  file.Append(machine ? "machine.reg" : "user.reg");
  return file;
}

// True only when the whole text was written and Close succeeded. A short write stops the && chain
// before Close, so the stream is destroyed unclosed and the old file stays.
bool ReplaceRegistryFile(bool machine, const std::string& text) {
  // The user's folder is private to the user, as every settings folder of the system.
  const bool haveFolder = machine ? QVFileUtil::CreateDirectory(RegistryFolder(true), true)
                                  : QVFileUtil::Exists(QVFileUtil::GetUserPreferenceFolder("tenarec"));
  if (!haveFolder) {
    return false;
  }
  std::unique_ptr<IQVStream> out(QVStreamUtil::CreateFileStreamReplace(RegistryFile(machine)));
  // A stream destroyed before Close leaves the old file.
  return out && out->Write(text.data(), text.size()) == text.size() && out->Close();
}

// The comma expression exists for its side effect: initialising this constant runs the
// registration, and the value is then simply true. The log hook passes the line as an argument of
// "%s", so percent signs in it are not taken as format codes.
const bool kRegistryFilesSet = (QVWin32SetRegistryFiles(QVWin32RegistryFiles{
                                    [](bool machine) { return RegistryFile(machine).GetUTF8Path(); },
                                    ReplaceRegistryFile,
                                    [](const std::string& line) { QV_LOG("%s", line.c_str()); }}),
                                true);

// With `create` an existing key is opened and a missing one made, and the caller is not told
// which. Only this path asks for KEY_WRITE, so a key opened without it is for reading.
HKEY Open(HKEY root, const QVString& path, bool create) {
  HKEY key = nullptr;
  const std::u16string subKey = path.GetUTF16String();
  const LSTATUS status =
      create ? RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
             : RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

HKEY QVRegistryUtils::OpenKeyReadOnly(HKEY root, const QVString& path) {
  return Open(root, path, false);
}

HKEY QVRegistryUtils::CreateKey(HKEY root, const QVString& path) { return Open(root, path, true); }

// Null is accepted, so the result of a failed open can be passed on unchecked.
void QVRegistryUtils::CloseKey(HKEY key) {
  if (key) {
    RegCloseKey(key);
  }
}

// Asks twice: first without a buffer for the type and the size in bytes, then for the text itself.
// `value` is assigned only after both calls succeed.
bool QVRegistryUtils::ReadString(HKEY key, const QVString& name, QVString& value) {
  const std::u16string valueName = name.GetUTF16String();
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // The extra zeroed unit ends the text even if the stored data has no terminator. "ab" stored
  // with its terminator is 6 bytes, so the buffer gets 3 + 1 = 4 units and `size` becomes 8.
  std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
  size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  // The value may have changed since the first call, so the type is checked again; data that has
  // outgrown the buffer makes the call fail.
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  value = QVString(text.data());
  return true;
}

bool QVRegistryUtils::ReadDWORD(HKEY key, const QVString& name, uint32_t& value) {
  const std::u16string valueName = name.GetUTF16String();
  DWORD type = 0;
  DWORD number = 0;
  // Goes in as the room available. The result lands in `number` first, so a failure or another
  // type leaves `value` alone.
  DWORD size = sizeof(number);
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number),
                       &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return false;
  }
  value = number;
  return true;
}

// The size is in bytes and includes the terminator, as REG_SZ data expects: "ab" is stored as (2 +
// 1) * 2 = 6 bytes.
bool QVRegistryUtils::WriteString(HKEY key, const QVString& name, const QVString& value) {
  const std::u16string text = value.GetUTF16String();
  return RegSetValueExW(key, name.GetUTF16String().c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))) ==
         ERROR_SUCCESS;
}

bool QVRegistryUtils::WriteDWORD(HKEY key, const QVString& name, uint32_t value) {
  const DWORD number = value;
  return RegSetValueExW(key, name.GetUTF16String().c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&number), sizeof(number)) == ERROR_SUCCESS;
}
