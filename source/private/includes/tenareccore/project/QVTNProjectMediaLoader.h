// Reads one media manifest back into timeline clips. Made on the caller's stack for one
// read.
#pragma once

#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "TenarecCoreExport.h"

#include "QVString.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

class IQVTNContext;
class QVFile;

class TENARECCORE_EXPORT QVTNProjectMediaLoader {
 public:
  explicit QVTNProjectMediaLoader(const IQVTNContext& context);
  virtual ~QVTNProjectMediaLoader();
  QVTNProjectMediaLoader(const QVTNProjectMediaLoader&) = delete;
  QVTNProjectMediaLoader& operator=(const QVTNProjectMediaLoader&) = delete;

  // Parses the manifest: "kQVTNExceptionMediaManifestFileParseError" when it does not
  // parse (a missing file included). Every refusal's detail names the file and why.
  void Load(const QVFile& file);
  // Appends one clip per child of the root, in document order; a child that is not a
  // clip of the three kinds raises "kQVTNExceptionMediaManifestFileCorrupt" and leaves the
  // clips appended before it.
  void ReadClips(QVTNClipEntryList& clips) const;

 private:
  [[maybe_unused]] const IQVTNContext& m_context;
  QVString m_file;  // the manifest read, for the words of a refusal
  QVXMLDocumentNode m_document;
  QVXMLElementNode m_root;
};
