/*
 * Leads from a parsed document to its nodes, passing the shared document along with each so that
 * the tree outlives this object.
 */
#include "QVXMLDocumentNode.h"

#include "detail/QVXMLNodeAccess.h"

bool QVXMLDocumentNode::getDocumentElement(QVXMLElementNode& root) const {
  if (!m_document) {
    return false;
  }
  const pugi::xml_node element = m_document->document.document_element();
  if (!element) {
    return false;
  }
  root = QVXMLNodeAccess::MakeNode(m_document, element);
  return true;
}

bool QVXMLDocumentNode::getElementsByTagName(const QVString& name,
                                             QVXMLDOMNodeList& elements) const {
  // Cleared before the check, so a failed query leaves no stale entries.
  QVXMLNodeAccess::Clear(elements);
  if (!m_document) {
    return false;
  }
  QVXMLNodeAccess::CollectByName(elements, m_document, m_document->document,
                                 name.GetUTF8String());
  return true;
}
