#include "tenareccore/cloud/answers/QVTNCloudProjectXMLReader.h"

#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "model/utils/detail/QVTNManifestWriting.h"

#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <algorithm>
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

// A number of the manifest read by its row, as the project's open reads it: absent counts
// 0; one outside the row (" 9000", "-5", past the longest talk) makes the manifest damaged.
int64_t NumberOf(const QVXMLElementNode& element, const char* rowName, const char* name) {
  const QVTNOutsideValue& row = QVTNRowToRead("tnmanifest.xml", rowName);
  QVXMLDOMNamedNodeMap attributes;
  QVString text;
  if (element.getAttributes(attributes)) QVTNUtils::ReadXMLNamedAttribute(attributes, name, text);
  int64_t value = 0;
  if (text.IsEmpty() || QVTNReadOutsideNumber(row, text.GetUTF8String(), {}, value)) return value;
  QVTN_ASSERT_THROW("QVTNCloudProjectXMLReader::Read, a number outside its range",
                    "kQVErrorInternal");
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
  QVTNRowToRead("tnmanifest.xml", "lecture_data@guid");
  QVTNUtils::ReadXMLNamedAttribute(attributes, "guid", m_project.m_guid);
  m_project.m_name = m_folder.GetFileName();
  m_project.m_path = m_folder.GetPathString();
  m_project.m_sortKey = 0;

  int64_t trimmedMS = 0;
  ForEachChildElement(root, [&](const QVXMLElementNode& child) {
    if (child.getNodeName() != QVString("trims")) return false;
    // Every child of the list is a trim, whatever its element's name.
    ForEachChildElement(child, [&](const QVXMLElementNode& trim) {
      trimmedMS += NumberOf(trim, "trims/trim_entry@durationMS", "durationMS");
      return false;
    });
    return true;  // only the first "trims" counts
  });
  // Whole seconds, halves upward; trims that cover the whole talk leave none.
  const int64_t durationMS =
      std::max<int64_t>(0, NumberOf(root, "lecture_data@duration", "duration") - trimmedMS);
  m_project.m_durationSec =
      static_cast<uint32_t>(static_cast<float>(durationMS) * 0.001f + 0.5f);
}
