// The common item dialog: a modal picker of a folder or a file. The dialog is a model here
// that a presenter shows to a person (the web host shows it on the interface page): the
// presenter reads its snapshot and hands in the person's steps, which run on the dialog's
// thread from inside its modal loop, where the event sink sees them as on Windows.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"
#include "winerror.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class IQVFileDialog;

// The dialog's event sink; an answer other than S_OK to OnFileOk keeps the dialog open.
class QVWIN32_EXPORT IQVFileDialogEvents {
 public:
  virtual HRESULT OnFileOk(IQVFileDialog& dialog) = 0;
  virtual HRESULT OnFolderChange(IQVFileDialog& dialog) = 0;

 protected:
  ~IQVFileDialogEvents() = default;
};

// What the event sink may do with the dialog (dialog thread only).
class QVWIN32_EXPORT IQVFileDialog {
 public:
  virtual HWND GetWindow() const = 0;
  // The folder shown.
  virtual std::string GetFolder() const = 0;
  // The item selected in the folder, else the folder itself.
  virtual std::string GetCurrentSelection() const = 0;
  // Shows another folder (the folder-change event follows).
  virtual void SetFolder(const std::string& folder) = 0;
  // Selects an entry of the listing shown (by its path, or the path the snapshot gave it);
  // anything else keeps the selection as it was.
  virtual void SelectItem(const std::string& path) = 0;
  // Presses OK later, as a posted WM_COMMAND IDOK does.
  virtual void PostOk() = 0;

 protected:
  ~IQVFileDialog() = default;
};

struct QVFileDialogFilter {
  std::string name;      // "Images (*.png)"
  std::string patterns;  // "*.png;*.jpg", matched without regard to case
};

struct QVFileDialogOptions {
  bool pickFolders = false;
  std::string defaultFolder;  // else the client's last folder, else the home folder
  std::string title;
  std::string clientGuid;     // the last folder is kept per client GUID ("" keeps none)
  std::string okLabel;        // "" for the default
  std::vector<QVFileDialogFilter> filters;
  IQVFileDialogEvents* events = nullptr;
};

// Shows the dialog owned by `owner` and runs the calling thread's messages until a person
// chooses or cancels: the chosen path, or none on cancel (and at once without a presenter,
// as a dialog nobody sees can only be cancelled). The answer is an entry of the folder shown
// that exists when OK is pressed: a folder in a folder dialog; a regular file (through
// links) that passes the first filter in a file dialog. Pipes, sockets and devices are
// never listed nor chosen. An exception thrown by a message handled inside the loop ends
// the dialog (the snapshot closes) and goes on to the caller.
QVWIN32_EXPORT std::optional<std::string> QVWin32ShowFileDialog(HWND owner,
                                                                const QVFileDialogOptions& options);

// In a snapshot, every text is UTF-8 (a name's bytes that are not show as U+FFFD, and two
// names that then look alike are numbered, "name (2)"); `path` is the text a step names
// the entry by.
struct QVFileDialogEntry {
  std::string name;
  std::string path;
  bool folder = false;
};

// What the presenter shows. `version` grows with every change.
struct QVFileDialogSnapshot {
  uint64_t version = 0;
  bool open = false;
  bool pickFolders = false;
  std::string title;
  std::string okLabel;
  std::string folder;
  std::string selection;
  std::string filter;                    // the first filter's name
  std::string message;                   // a message box shown over the dialog, "" for none
  std::string messageCaption;
  std::vector<QVFileDialogEntry> places;   // parent, home and the home's standard folders
  std::vector<QVFileDialogEntry> entries;  // folders, then regular files that pass the filter
};

enum class QVFileDialogStep { kOpenFolder, kSelect, kOk, kCancel };

// Any thread. Whether a presenter shows the dialogs (one at a time is open).
QVWIN32_EXPORT void QVWin32SetFileDialogPresenter(bool present);
QVWIN32_EXPORT QVFileDialogSnapshot QVWin32FileDialogSnapshot();
// Waits until the version is past `after` or the time is over; the snapshot then.
QVWIN32_EXPORT QVFileDialogSnapshot QVWin32WaitForFileDialog(uint64_t after,
                                                             std::chrono::milliseconds wait);
// Runs a person's step on the dialog's thread and waits for it (at most `wait`): false
// when no dialog is open or the step did not run in time.
QVWIN32_EXPORT bool QVWin32FileDialogStep(QVFileDialogStep step, const std::string& path,
                                          std::chrono::milliseconds wait);
