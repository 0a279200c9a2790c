/*
 * Reads an attribute's name and value through pugixml; an empty handle gives empty strings for
 * both.
 */
#include "QVXMLAttributeNode.h"

#include "detail/QVXMLDocumentData.h"

QVString QVXMLAttributeNode::getNodeName() const {
  return m_attribute ? QVXMLText(QVXMLAttributeOf(m_attribute).name()) : QVString();
}

QVString QVXMLAttributeNode::getNodeValue() const {
  return m_attribute ? QVXMLText(QVXMLAttributeOf(m_attribute).value()) : QVString();
}
