/*
 * Reads a parsed node's name, text, attributes and children, using QVXMLNodeAccess to get from
 * handles to pugixml nodes and back. An invalid handle gives empty strings or false. The list
 * queries clear their output before checking the handle, so old entries never survive a failed
 * call.
 */
#include "QVXMLElementNode.h"

#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "detail/QVXMLNodeAccess.h"

#include <string>

bool QVXMLElementNode::IsElement() const {
  return m_node && QVXMLNodeAccess::NodeOf(*this).type() == pugi::node_element;
}

QVString QVXMLElementNode::getNodeName() const {
  return IsElement() ? QVXMLText(QVXMLNodeAccess::NodeOf(*this).name()) : QVString();
}

QVString QVXMLElementNode::getTextContent() const {
  if (!m_node) {
    return QVString();
  }
  const pugi::xml_node node = QVXMLNodeAccess::NodeOf(*this);
  if (node.type() != pugi::node_element) {
    return QVXMLText(node.value());
  }
  std::string text;
  // Only direct children count: for an element holding "a", a child element with "b", then "c",
  // the result is "ac".
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return QVString(text);
}

bool QVXMLElementNode::getAttributes(QVXMLDOMNamedNodeMap& attributes) const {
  // On failure the caller's map is not cleared; it keeps whatever it pointed at before.
  if (!IsElement()) {
    return false;
  }
  QVXMLNodeAccess::Point(attributes, m_document, QVXMLNodeAccess::NodeOf(*this));
  return true;
}

bool QVXMLElementNode::getChildNodes(QVXMLDOMNodeList& children) const {
  QVXMLNodeAccess::Clear(children);
  if (!m_node) {
    return false;
  }
  for (pugi::xml_node child = QVXMLNodeAccess::NodeOf(*this).first_child(); child;
       child = child.next_sibling()) {
    const auto type = child.type();
    // Other node kinds are passed over, so positions in the list count just elements and text.
    if (type == pugi::node_element || type == pugi::node_pcdata || type == pugi::node_cdata) {
      QVXMLNodeAccess::Append(children, m_document, child);
    }
  }
  return true;
}

bool QVXMLElementNode::getElementsByTagName(const QVString& name,
                                            QVXMLDOMNodeList& elements) const {
  QVXMLNodeAccess::Clear(elements);
  if (!m_node) {
    return false;
  }
  QVXMLNodeAccess::CollectByName(elements, m_document, QVXMLNodeAccess::NodeOf(*this),
                                 name.GetUTF8String());
  return true;
}
