// QVFileUtil::FileOpen over the Windows layer's shell, which hands the path to the
// desktop's opener.
#include "QVFileUtil.h"

#include "QVLogger.h"

#include "shellapi.h"
#include "windows.h"

#include <cstdint>

bool QVFileUtil::FileOpen(const QVPath& path, const QVString& parameters,
                          QVShellExecutionInfo& info, bool show, bool waitForExit) {
  if (waitForExit) {
    // The desktop's opener hands the file on and ends; there is no program to wait for.
    QV_LOG("QVFileUtil::FileOpen: waiting for the opener is not offered ('%s')",
           path.GetPathAsQVString().GetUTF8String().c_str());
    info.resultCode = SE_ERR_NOASSOC;
    return false;
  }
  const std::u16string file = path.GetPathAsQVString().GetUTF16String();
  const std::u16string arguments = parameters.GetUTF16String();
  const HINSTANCE result =
      ShellExecuteW(nullptr, u"open", file.c_str(), arguments.empty() ? nullptr : arguments.c_str(),
                    nullptr, show ? SW_SHOWNORMAL : SW_HIDE);
  info.resultCode = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(result));
  if (info.resultCode <= 32) {
    QV_LOG("QVFileUtil::FileOpen: the shell could not open '%s' (%d)",
           path.GetPathAsQVString().GetUTF8String().c_str(), static_cast<int>(info.resultCode));
    return false;
  }
  return true;
}
