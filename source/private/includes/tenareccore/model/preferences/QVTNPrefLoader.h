// Reads the user's preferences: "preferences.xml", then, only when that was read, the
// three credential stores beside it. Made on the caller's stack for one load; the caller
// takes the results from it.
#pragma once

#include "QVTNContextSeams.h"
#include "TenarecCoreExport.h"

#include <deque>

class IQVTNContext;
class QVXMLDOMNamedNodeMap;
class QVXMLElementNode;

class TENARECCORE_EXPORT QVTNPrefLoader {
 public:
  explicit QVTNPrefLoader(const IQVTNContext& context);
  ~QVTNPrefLoader();
  QVTNPrefLoader(const QVTNPrefLoader&) = delete;
  QVTNPrefLoader& operator=(const QVTNPrefLoader&) = delete;

  // Starts from the context's current values, so an absent attribute keeps them (an absent
  // path attribute gives the empty path). Throws QVTNException "kQVTNPrefFileReadError"
  // when the file is missing or cannot be read.
  void Load();

  // The recent projects, the record and the context's eight values as loaded.
  const QVTNLoadedPreferences& GetLoaded() const { return m_loaded; }

 private:
  void ReadRecentProjects(const QVXMLElementNode& root);
  void ReadApplicationPreferences(const QVXMLElementNode& root);
  void ReadHelpDialogVisibility(const QVXMLElementNode& root);
  void ReadProtectedStores();

  const IQVTNContext& m_context;
  QVTNLoadedPreferences m_loaded;
};
