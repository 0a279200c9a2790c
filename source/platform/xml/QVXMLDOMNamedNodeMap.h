// The attributes of one parsed element, by position or by name.
#pragma once

#include "QVString.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLWriterExport.h"

#include <cstddef>
#include <memory>

struct QVXMLDocumentData;
struct QVXMLNodeRecord;

class QVXMLWRITER_EXPORT QVXMLDOMNamedNodeMap {
 public:
  QVXMLDOMNamedNodeMap() = default;

  size_t getLength() const;
  bool item(size_t index, QVXMLAttributeNode& attribute) const;
  // False when the element has no attribute of that name.
  bool getNamedItem(const QVString& name, QVXMLAttributeNode& attribute) const;

 private:
  friend struct QVXMLNodeAccess;
  std::shared_ptr<const QVXMLDocumentData> m_document;
  QVXMLNodeRecord* m_element = nullptr;
};
