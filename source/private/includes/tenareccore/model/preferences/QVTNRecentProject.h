// One entry of the recent-projects list.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

// Keeps a project's name beside its path as a plain value; no move is declared, so moving an entry
// copies it.
class TENARECCORE_EXPORT QVTNRecentProject {
 public:
  QVTNRecentProject();
  QVTNRecentProject(const QVTNRecentProject& other);
  QVTNRecentProject& operator=(const QVTNRecentProject& other);
  ~QVTNRecentProject();

  QVString m_name;
  QVPath m_path;
};
