// The folder and file pickers. The system's dialogs wait for a user; here the answer is the
// one a test scripted, and without one the user cancelled.
#include "tenareccore/model/QVTNUtils.h"

#include "QVAssert.h"
#include "QVFile.h"

#include "QVWin32Dialogs.h"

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
  return QVFile(QVFile(folder), "tnmanifest.xml").Exists();
}

}  // namespace

QVString QVTNUtils::BrowseForFolder(HWND__* owner, const QVString& startFolder,
                                    const QVString& title, const QVString& clientGuid) {
  const std::optional<QVString> chosen =
      OpenPicker("BrowseForFolder(" + startFolder.GetUTF8String() + "|" + title.GetUTF8String() +
                 "|" + clientGuid.GetUTF8String() + ")");
  if (!chosen) {
    return QVString();
  }
  if (clientGuid == kOpenProjectDialogGuid && !IsProjectFolder(*chosen)) {
    // The dialog refuses OK on a folder that is not a project and stays open; the user, who
    // has no other answer, then cancels it.
    MessageBoxW(owner, GetDictErr("kQVTNWrongProject").GetUTF16String().c_str(),
                GetDictErr("kQVTNErrorTitle").GetUTF16String().c_str(), MB_ICONERROR);
    return QVString();
  }
  return *chosen;
}

QVString QVTNUtils::BrowseForFile(HWND__*, const QVString& startFolder, const QVString& title,
                                  QVTNResourceType type) {
  std::string filter;
  switch (type) {
    case QVTNResourceTypeImage:
      filter = "Images (*.bmp;*.gif;*.jpeg;*.jpg;*.png)";
      break;
    case QVTNResourceTypeVideo:
      filter = "Video Files (*.mp4)";
      break;
    default:
      QVAssertFailed("Unknown resource type", __FILE__, __LINE__);
      break;
  }
  const std::optional<QVString> chosen = OpenPicker(
      "BrowseForFile(" + startFolder.GetUTF8String() + "|" + title.GetUTF8String() + "|" +
      filter + ")");
  return chosen.value_or(QVString());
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
