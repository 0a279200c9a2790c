// Writes the two media manifests of a project, the per-track clip lists
// ("presentation_video.xml", "presenter_video.xml"), from the context's clips. Made on
// the caller's stack for one save.
#pragma once

#include "TenarecCoreExport.h"

#include "IQVDOMSerializer.h"
#include "QVString.h"

class IQVTNContext;
class QVTNPendingFileWrites;

class TENARECCORE_EXPORT QVTNProjectMediaSaver : public IQVDOMSerializer {
 public:
  explicit QVTNProjectMediaSaver(const IQVTNContext& context);
  ~QVTNProjectMediaSaver() override;
  QVTNProjectMediaSaver(const QVTNProjectMediaSaver&) = delete;
  QVTNProjectMediaSaver& operator=(const QVTNProjectMediaSaver&) = delete;

  // Writes the presenter and the presentation manifest; a track the project lacks gets an
  // empty file. Either both files are replaced or, on failure, the first that failed
  // and those after it keep their old content.
  void Save();
  // The same files added to a larger save (the project saver's), presenter first.
  void AddToWrites(QVTNPendingFileWrites& writes);

  void SerializeCallback(const QVString& piece) override;

 private:
  const IQVTNContext& m_context;
  QVString m_text;  // the serialized document being collected
};
