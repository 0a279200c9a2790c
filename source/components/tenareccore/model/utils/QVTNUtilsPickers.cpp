// The folder and file pickers: the platform's file dialog, shown to the person by its
// presenter (the interface page). A test may script the answer instead of a person.
#include "tenareccore/model/utils/QVTNUtils.h"

#include "tenareccore/model/utils/FileDialogEventsHandler.h"

#include "QVAssert.h"
#include "QVFile.h"

#include "QVWin32Dialogs.h"
#include "QVWin32FileDialog.h"

#include <cctype>
#include <mutex>

namespace {

std::mutex gPickerMutex;
std::optional<QVString> gPickerAnswer;
std::vector<std::string> gPickerCalls;

// Records the opening and takes the scripted answer, if any.
std::optional<QVString> OpenPicker(const std::string& call) {
  std::lock_guard<std::mutex> lock(gPickerMutex);
  gPickerCalls.push_back(call);
  std::optional<QVString> answer = std::move(gPickerAnswer);
  gPickerAnswer.reset();
  return answer;
}

bool IsProjectFolder(const QVString& folder) {
  return FileDialogEventsHandler::IsProjectFolder(folder.GetUTF8String());
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", hex digits in any case.
bool IsGuidText(const std::string& text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The application names files by text: a chosen name that is not UTF-8 could not be named
// again (its bytes would become U+FFFD), nor could one holding a character the project and
// preferences files cannot store (a control character, U+FFFE, U+FFFF). The dialog shows
// such a name and lets the person select it; OK on it says why in words over the dialog,
// which stays open.
class TextNamesOnly final : public IQVFileDialogEvents {
 public:
  explicit TextNamesOnly(IQVFileDialogEvents* next) : m_next(next) {}
  HRESULT OnFileOk(IQVFileDialog& dialog) override {
    const std::string chosen = dialog.GetCurrentSelection();
    const char* refusal = QVString(chosen).GetUTF8String() != chosen ? "kQVTNPickerNameNotText"
                          : !QVTNUtils::IsStorablePath(QVString(chosen)) ? "kQVTNPathNotStorable"
                                                                          : nullptr;
    if (refusal != nullptr) {
      MessageBoxW(dialog.GetWindow(), QVTNUtils::GetDictErr(refusal).GetUTF16String().c_str(),
                  QVTNUtils::GetDictErr("kQVTNErrorTitle").GetUTF16String().c_str(),
                  MB_ICONERROR);
      return S_FALSE;
    }
    return m_next ? m_next->OnFileOk(dialog) : S_OK;
  }
  HRESULT OnFolderChange(IQVFileDialog& dialog) override {
    return m_next ? m_next->OnFolderChange(dialog) : S_OK;
  }

 private:
  IQVFileDialogEvents* m_next;
};

QVString Shown(HWND__* owner, QVFileDialogOptions options) {
  TextNamesOnly events(options.events);
  options.events = &events;
  const std::optional<std::string> chosen = QVWin32ShowFileDialog(owner, options);
  return chosen ? QVString(*chosen) : QVString();
}

}  // namespace

QVString QVTNUtils::BrowseForFolder(HWND__* owner, const QVString& startFolder,
                                    const QVString& title, const QVString& clientGuid) {
  const std::optional<QVString> chosen =
      OpenPicker("BrowseForFolder(" + startFolder.GetUTF8String() + "|" + title.GetUTF8String() +
                 "|" + clientGuid.GetUTF8String() + ")");
  const bool openProject = clientGuid == kOpenProjectDialogGuid;
  if (!chosen) {
    FileDialogEventsHandler handler;
    QVFileDialogOptions options;
    options.pickFolders = true;
    options.defaultFolder = startFolder.GetUTF8String();
    options.title = title.GetUTF8String();
    if (IsGuidText(clientGuid.GetUTF8String())) {
      options.clientGuid = clientGuid.GetUTF8String();
    }
    if (openProject) {
      options.events = &handler;
      options.okLabel = GetStringDictionaryValue("kQVTNOpPrjBtn").GetUTF8String();
    }
    return Shown(owner, options);
  }
  if (openProject && !IsProjectFolder(*chosen)) {
    // The dialog refuses OK on a folder that is not a project and stays open; the user, who
    // has no other answer, then cancels it.
    MessageBoxW(owner, GetDictErr("kQVTNWrongProject").GetUTF16String().c_str(),
                GetDictErr("kQVTNErrorTitle").GetUTF16String().c_str(), MB_ICONERROR);
    return QVString();
  }
  return *chosen;
}

QVString QVTNUtils::BrowseForFile(HWND__* owner, const QVString& startFolder,
                                  const QVString& title, QVTNResourceType type) {
  std::string filter;
  std::string patterns;
  switch (type) {
    case QVTNResourceTypeImage:
      filter = "Images (*.bmp;*.gif;*.jpeg;*.jpg;*.png)";
      patterns = "*.png;*.bmp;*.jpg;*.jpeg;*.gif";
      break;
    case QVTNResourceTypeVideo:
      filter = "Video Files (*.mp4)";
      patterns = "*.mp4";
      break;
    case QVTNResourceTypeText:
      filter = "Text Files (*.txt)";
      patterns = "*.txt";
      break;
    default:
      QVAssertFailed("Unknown resource type", __FILE__, __LINE__);
      break;
  }
  const std::optional<QVString> chosen = OpenPicker(
      "BrowseForFile(" + startFolder.GetUTF8String() + "|" + title.GetUTF8String() + "|" +
      filter + ")");
  if (chosen) {
    return *chosen;
  }
  QVFileDialogOptions options;
  options.defaultFolder = startFolder.GetUTF8String();
  options.title = title.GetUTF8String();
  if (!filter.empty()) {
    options.filters.push_back({filter, patterns});
  }
  return Shown(owner, options);
}

QVString QVTNUtils::BrowseForSave(HWND__*, const QVString&, const QVString&, const QVString&) {
  QVAssertFailed("BrowseForSave - Not implemented", __FILE__, __LINE__);
  return QVString();
}

void QVTNUtils::SetPickerAnswerForTesting(std::optional<QVString> path) {
  std::lock_guard<std::mutex> lock(gPickerMutex);
  gPickerAnswer = std::move(path);
}

std::vector<std::string> QVTNUtils::PickerCallsForTesting() {
  std::lock_guard<std::mutex> lock(gPickerMutex);
  return gPickerCalls;
}

void QVTNUtils::ResetPickersForTesting() {
  std::lock_guard<std::mutex> lock(gPickerMutex);
  gPickerAnswer.reset();
  gPickerCalls.clear();
}
