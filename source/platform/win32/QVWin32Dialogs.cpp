// Message boxes go to standard error; nobody answers but the layer itself.
#include "QVWin32Dialogs.h"

#include "detail/QVWin32State.h"
#include "detail/QVWin32Text.h"

#include <cstdio>
#include <string>

namespace {

// Joins caption and text into one line for standard error, offers both to a file dialog open on
// this thread, then logs the call and answers without waiting; a null string counts as empty.
std::string Text(LPCWSTR text) { return text ? qvwin32::ToUTF8(text) : std::string(); }

}  // namespace

namespace qvwin32 {
void ShowOverFileDialog(const std::string& caption, const std::string& text);
}  // namespace qvwin32

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  const std::string line = Text(caption) + ": " + Text(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  qvwin32::ShowOverFileDialog(Text(caption), Text(text));
  // The ten characters and their terminator fit: MB_ICONERROR is logged as 0x00000010.
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%08X", static_cast<unsigned>(type));
  qvwin32::LogCall("MessageBoxW(" + Text(caption) + ", " + Text(text) + ", " + flags + ") -> " +
                   std::to_string(IDOK));
  return IDOK;
}
