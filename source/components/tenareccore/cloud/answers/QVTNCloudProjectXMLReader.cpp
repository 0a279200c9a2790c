#include "tenareccore/cloud/answers/QVTNCloudProjectXMLReader.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "model/utils/detail/QVTNManifestWriting.h"

#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <cstdint>

namespace {

// The element children of `element`, in document order.
template <class Visit>
void ForEachChildElement(const QVXMLElementNode& element, Visit visit) {
  QVXMLDOMNodeList children;
  if (!element.getChildNodes(children)) return;
  for (size_t i = 0; i < children.getLength(); ++i) {
    QVXMLElementNode child;
    if (children.item(i, child) && child.IsElement() && visit(child)) return;
  }
}

int IntAttribute(const QVXMLElementNode& element, const char* name) {
  QVXMLDOMNamedNodeMap attributes;
  int value = 0;  // absent counts 0
  if (element.getAttributes(attributes)) QVTNUtils::ReadXMLNamedAttribute(attributes, name, value);
  return value;
}

}  // namespace

QVTNCloudProjectXMLReader::QVTNCloudProjectXMLReader(const QVFile& projectFolder)
    : m_folder(projectFolder) {}

QVTNCloudProjectXMLReader::~QVTNCloudProjectXMLReader() = default;

void QVTNCloudProjectXMLReader::Read() {
  const QVFile manifest(m_folder, "tnmanifest.xml");
  if (!manifest.Exists()) return;
  QVXMLDOMParser parser(manifest.GetPath(), QVXMLDOMParser::kEncodingUTF8);
  QVXMLDocumentNode document;
  QVXMLElementNode root;
  if (!parser.parse(document) || !document.getDocumentElement(root)) {
    QVTN_ASSERT_THROW("QVTNCloudProjectXMLReader::Read, Parsing XML failed", "kQVErrorInternal");
  }
  QVXMLDOMNamedNodeMap attributes;
  root.getAttributes(attributes);
  m_project.m_guid = QVString();
  QVTNUtils::ReadXMLNamedAttribute(attributes, "guid", m_project.m_guid);
  m_project.m_name = m_folder.GetFileName();
  m_project.m_path = m_folder.GetPathString();
  m_project.m_sortKey = 0;

  uint32_t trimmedMS = 0;
  ForEachChildElement(root, [&](const QVXMLElementNode& child) {
    if (child.getNodeName() != QVString("trims")) return false;
    ForEachChildElement(child, [&](const QVXMLElementNode& trim) {
      trimmedMS += static_cast<uint32_t>(IntAttribute(trim, "durationMS"));
      return false;
    });
    return true;  // only the first "trims" counts
  });
  // Whole seconds, halves upward. The difference is unsigned and scaled in single
  // precision: trims longer than the talk give a huge figure, never a negative one.
  const uint32_t durationMS = static_cast<uint32_t>(IntAttribute(root, "duration")) - trimmedMS;
  m_project.m_durationSec =
      static_cast<uint32_t>(static_cast<float>(durationMS) * 0.001f + 0.5f);
}
