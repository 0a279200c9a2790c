// One attribute of a parsed element.
#pragma once

#include "QVString.h"
#include "QVXMLWriterExport.h"

#include <memory>

struct QVXMLAttributeRecord;  // the backend's attribute, owned by its document
struct QVXMLDocumentData;

class QVXMLWRITER_EXPORT QVXMLAttributeNode {
 public:
  QVXMLAttributeNode() = default;

  bool IsValid() const { return m_attribute != nullptr; }
  QVString getNodeName() const;
  QVString getNodeValue() const;

 private:
  friend class QVXMLDOMNamedNodeMap;
  QVXMLAttributeNode(std::shared_ptr<const QVXMLDocumentData> document, QVXMLAttributeRecord* attribute)
      : m_document(std::move(document)), m_attribute(attribute) {}

  // Shares ownership of the parsed document, so m_attribute stays valid while this handle exists,
  // even once the document object is gone.
  std::shared_ptr<const QVXMLDocumentData> m_document;
  // Points into the tree that m_document owns; null marks an empty handle.
  QVXMLAttributeRecord* m_attribute = nullptr;
};
