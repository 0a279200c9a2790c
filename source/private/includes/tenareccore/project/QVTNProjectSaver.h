// Writes the project manifest "tnmanifest.xml" (settings and edit list of the project)
// and, with it, the two media manifests. Made on the caller's stack for one save.
#pragma once

#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "TenarecCoreExport.h"

#include "IQVDOMSerializer.h"
#include "QVString.h"
#include "QVXMLCreatorNode.h"
#include "QVXMLDOMCreator.h"

class IQVTNContext;
class QVTNXMLElementWriter;

class TENARECCORE_EXPORT QVTNProjectSaver : public IQVDOMSerializer {
 public:
  explicit QVTNProjectSaver(const IQVTNContext& context);
  ~QVTNProjectSaver() override;
  QVTNProjectSaver(const QVTNProjectSaver&) = delete;
  QVTNProjectSaver& operator=(const QVTNProjectSaver&) = delete;

  // Writes the presenter and presentation manifests and then the project manifest. All
  // three are written to temporary files first and put in place in that order, so a
  // failure before that leaves every file as it was. Raises QVTNException on failure.
  void Save();

  void SerializeCallback(const QVString& piece) override;

 private:
  void BuildManifestInXML();
  void BuildRootAttributes(QVTNXMLElementWriter& root);
  QVXMLCreatorNode CreateContainer(const QVXMLCreatorNode& root, const char* name,
                                   const char* what);
  void BuildSwitchOversInXML(const QVXMLCreatorNode& root);
  void BuildTrimsInXML(const QVXMLCreatorNode& root);
  void BuildPanZoomsInXML(const QVXMLCreatorNode& root, const char* name, bool presenter);
  void BuildBrandingInfoInXML(const QVXMLCreatorNode& root);
  void BuildTriggersInXML(const QVXMLCreatorNode& root);
  void BuildLowerThirdsInXML(const QVXMLCreatorNode& root);
  void BuildTitleTextsInXML(const QVXMLCreatorNode& root);
  void BuildClosedCaptionStateinXML(const QVXMLCreatorNode& root);
  void BuildAnnotationInXML(const QVXMLCreatorNode& root);
  void CreateLowerThirdEntry(const QVXMLCreatorNode& parent, const QVTNGenericTextEntry& entry);
  void CreateTitleTextEntry(const QVXMLCreatorNode& parent, const QVTNGenericTextEntry& entry);

  QVXMLDOMCreator m_creator;
  const IQVTNContext& m_context;
  QVString m_text;  // the serialized document being collected
};
