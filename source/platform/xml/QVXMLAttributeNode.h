// One attribute of a parsed element.
#pragma once

#include "QVString.h"
#include "QVXMLWriterExport.h"

#include <memory>

struct QVXMLDocumentData;

class QVXMLWRITER_EXPORT QVXMLAttributeNode {
 public:
  QVXMLAttributeNode() = default;

  bool IsValid() const { return m_attribute != nullptr; }
  QVString getNodeName() const;
  QVString getNodeValue() const;

 private:
  friend class QVXMLDOMNamedNodeMap;
  QVXMLAttributeNode(std::shared_ptr<const QVXMLDocumentData> document, void* attribute)
      : m_document(std::move(document)), m_attribute(attribute) {}

  std::shared_ptr<const QVXMLDocumentData> m_document;
  void* m_attribute = nullptr;
};
