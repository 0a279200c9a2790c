// Private to the XML library: builds the public node classes from pugixml nodes.
#pragma once

#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLElementNode.h"
#include "detail/QVXMLDocumentData.h"

struct QVXMLNodeAccess {
  static QVXMLElementNode MakeNode(const QVXMLDocumentShared& document, pugi::xml_node node) {
    return QVXMLElementNode(document, QVXMLRecordOf(node));
  }
  static pugi::xml_node NodeOf(const QVXMLElementNode& node) {
    return QVXMLNodeOf(node.m_node);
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
    map.m_element = QVXMLRecordOf(element);
  }
  // Every element with the name below `top` (not `top` itself), in document order. A walk
  // without recursion: a damaged file may nest elements deeper than any stack.
  static void CollectByName(QVXMLDOMNodeList& list, const QVXMLDocumentShared& document,
                            pugi::xml_node top, const std::string& name) {
    pugi::xml_node node = top.first_child();
    while (node) {
      if (node.type() == pugi::node_element && name == node.name()) {
        Append(list, document, node);
      }
      if (node.type() == pugi::node_element && node.first_child()) {
        node = node.first_child();
        continue;
      }
      // Up until a node with a next sibling, never above `top`.
      while (node != top && !node.next_sibling()) {
        node = node.parent();
      }
      node = node == top ? pugi::xml_node() : node.next_sibling();
    }
  }
};
