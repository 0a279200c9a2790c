// Reads the cloud's record of one project folder from its project manifest
// ("tnmanifest.xml"): folder, name, guid and the duration without the trimmed parts.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"

class TENARECCORE_EXPORT QVTNCloudProjectXMLReader {
 public:
  explicit QVTNCloudProjectXMLReader(const QVFile& projectFolder);
  virtual ~QVTNCloudProjectXMLReader();
  QVTNCloudProjectXMLReader(const QVTNCloudProjectXMLReader&) = delete;
  QVTNCloudProjectXMLReader& operator=(const QVTNCloudProjectXMLReader&) = delete;

  // Fills the record from the folder's manifest: path and name of the folder, the root's
  // "guid", and the root's "duration" (ms) less the "durationMS" of every child of the
  // first "trims" element, in whole seconds with halves rounded up. Without a manifest the
  // record stays as it was (an empty guid: the folder is no project). A manifest that does
  // not parse is reported as an assertion and raises "kQVErrorInternal".
  void Read();

  const QVTNCloudProject& GetCloudProject() const { return m_project; }

 private:
  QVFile m_folder;
  QVTNCloudProject m_project;
};
