#include "QVXMLAttributeNode.h"

#include "detail/QVXMLDocumentData.h"

namespace {

pugi::xml_attribute AttributeOf(void* handle) {
  return pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(handle));
}

}  // namespace

QVString QVXMLAttributeNode::getNodeName() const {
  return m_attribute ? QVXMLText(AttributeOf(m_attribute).name()) : QVString();
}

QVString QVXMLAttributeNode::getNodeValue() const {
  return m_attribute ? QVXMLText(AttributeOf(m_attribute).value()) : QVString();
}
