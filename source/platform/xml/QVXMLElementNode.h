// A node of a parsed document: an element, or a text node between elements (text that is
// only white space is dropped by the parser). Valid for as long as it is held, even
// after its document object is gone.
#pragma once

#include "QVString.h"
#include "QVXMLWriterExport.h"

#include <memory>

struct QVXMLDocumentData;
struct QVXMLNodeRecord;  // the backend's node, owned by its document
class QVXMLDOMNamedNodeMap;
class QVXMLDOMNodeList;

class QVXMLWRITER_EXPORT QVXMLElementNode {
 public:
  QVXMLElementNode() = default;

  bool IsValid() const { return m_node != nullptr; }
  bool IsElement() const;
  // The element's name; empty for a text node.
  QVString getNodeName() const;
  // The text of a text node; for an element, the text of its text children joined.
  QVString getTextContent() const;

  // The element's attributes in document order; false for an invalid or text node.
  bool getAttributes(QVXMLDOMNamedNodeMap& attributes) const;
  // Element and text children in document order; false for an invalid node.
  bool getChildNodes(QVXMLDOMNodeList& children) const;
  // Every element below this one (not itself) with the name, in document order.
  bool getElementsByTagName(const QVString& name, QVXMLDOMNodeList& elements) const;

 private:
  friend class QVXMLDocumentNode;
  friend class QVXMLDOMNodeList;
  friend struct QVXMLNodeAccess;
  QVXMLElementNode(std::shared_ptr<const QVXMLDocumentData> document,
                   QVXMLNodeRecord* node)
      : m_document(std::move(document)), m_node(node) {}

  std::shared_ptr<const QVXMLDocumentData> m_document;
  QVXMLNodeRecord* m_node = nullptr;
};
