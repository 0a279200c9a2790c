// Writes the user's preferences: "preferences.xml", then the three credential stores beside
// it. Made on the caller's stack for one save.
#pragma once

#include "TenarecCoreExport.h"

#include "IQVDOMSerializer.h"
#include "QVString.h"

class IQVTNContext;
class QVXMLDOMCreator;

class TENARECCORE_EXPORT QVTNPrefSaver : public IQVDOMSerializer {
 public:
  explicit QVTNPrefSaver(const IQVTNContext& context);
  void SerializeCallback(const QVString& piece) override;
  ~QVTNPrefSaver() override;
  QVTNPrefSaver(const QVTNPrefSaver&) = delete;
  QVTNPrefSaver& operator=(const QVTNPrefSaver&) = delete;

  // Replaces "preferences.xml" whole (a failure leaves the old file), then stores or
  // deletes each secret. Throws QVTNException "kQVTNPrefFileWriteError" when the document
  // cannot be built or written, or when a store could be neither written nor deleted; the
  // stores are still all attempted first, and a store that failed is gone, so no secret
  // the user cleared or changed survives.
  void Save();

 private:
  void BuildPreferencesInXML(QVXMLDOMCreator& creator);
  void WritePreferencesFile();
  bool WriteProtectedStores();

  const IQVTNContext& m_context;
  QVString m_text;
};
