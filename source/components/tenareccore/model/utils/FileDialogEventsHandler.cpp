/*
 * Steers a folder dialog so that OK goes through only on a project, meaning a folder that holds
 * tnmanifest.xml. When the dialog opens inside a project, it moves to the parent and, on the next
 * folder change, selects that project there. Entering a project later counts as choosing it.
 */
#include "tenareccore/model/utils/FileDialogEventsHandler.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVWin32Dialogs.h"

#include <filesystem>
#include <system_error>

bool FileDialogEventsHandler::IsProjectFolder(const std::string& folder) {
  std::error_code error;
  return !folder.empty() &&
         std::filesystem::is_regular_file(std::filesystem::path(folder) / "tnmanifest.xml", error);
}

HRESULT FileDialogEventsHandler::OnFileOk(IQVFileDialog& dialog) {
  if (IsProjectFolder(dialog.GetCurrentSelection())) {
    return S_OK;
  }
  MessageBoxW(dialog.GetWindow(),
              QVTNUtils::GetDictErr("kQVTNWrongProject").GetUTF16String().c_str(),
              QVTNUtils::GetDictErr("kQVTNErrorTitle").GetUTF16String().c_str(), MB_ICONERROR);
  return S_FALSE;
}

HRESULT FileDialogEventsHandler::OnFolderChange(IQVFileDialog& dialog) {
  if (!m_selectPending) {
    const std::string folder = dialog.GetFolder();
    if (IsProjectFolder(folder)) {
      if (!m_firstChange) {
        dialog.PostOk();  // the person went into a project: that is the choice
      } else {
        const std::filesystem::path path(folder);
        m_rememberedFolder = folder;
        // Set before SetFolder, so a folder change raised by that call already takes the selecting
        // branch.
        m_selectPending = true;
        dialog.SetFolder(path.parent_path().string());
      }
    }
  } else {
    dialog.SelectItem(m_rememberedFolder);
    m_selectPending = false;
  }
  m_firstChange = false;
  return S_OK;
}
