// Private to the XML library: builds the public node classes from pugixml nodes.
#pragma once

#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLElementNode.h"
#include "detail/QVXMLDocumentData.h"

struct QVXMLNodeAccess {
  static QVXMLElementNode MakeNode(const QVXMLDocumentShared& document, pugi::xml_node node) {
    return QVXMLElementNode(document, node.internal_object());
  }
  static pugi::xml_node NodeOf(const QVXMLElementNode& node) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node.m_node));
  }
  static const QVXMLDocumentShared& DocumentOf(const QVXMLElementNode& node) {
    return node.m_document;
  }
  static void Append(QVXMLDOMNodeList& list, const QVXMLDocumentShared& document,
                     pugi::xml_node node) {
    list.m_nodes.push_back(MakeNode(document, node));
  }
  static void Clear(QVXMLDOMNodeList& list) { list.m_nodes.clear(); }
  static void Point(QVXMLDOMNamedNodeMap& map, const QVXMLDocumentShared& document,
                    pugi::xml_node element) {
    map.m_document = document;
    map.m_element = element.internal_object();
  }
  // Every element with the name below `node` (not `node` itself), in document order.
  static void CollectByName(QVXMLDOMNodeList& list, const QVXMLDocumentShared& document,
                            pugi::xml_node node, const std::string& name) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) {
        continue;
      }
      if (name == child.name()) {
        Append(list, document, child);
      }
      CollectByName(list, document, child, name);
    }
  }
};
