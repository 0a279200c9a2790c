// The open-project dialog's event sink. A project folder holds "tnmanifest.xml". OK on a
// folder that is not a project shows the wrong-project message over the dialog and keeps it
// open; going into a project folder accepts it at once; a dialog that opens inside a project
// folder moves to the parent with the project selected.
#pragma once

#include "TenarecCoreExport.h"

#include "QVWin32FileDialog.h"

#include <string>

class TENARECCORE_EXPORT FileDialogEventsHandler final : public IQVFileDialogEvents {
 public:
  static bool IsProjectFolder(const std::string& folder);

  HRESULT OnFileOk(IQVFileDialog& dialog) override;
  HRESULT OnFolderChange(IQVFileDialog& dialog) override;

 private:
  bool m_firstChange = true;
  bool m_selectPending = false;
  std::string m_rememberedFolder;
};
