// Private to the XML library: the parsed document that every node handle shares, so a
// node stays usable for as long as someone holds it.
#pragma once

#include "QVString.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

struct QVXMLNodeRecord;
struct QVXMLAttributeRecord;

struct QVXMLDocumentData {
  pugi::xml_document document;
};

using QVXMLDocumentShared = std::shared_ptr<const QVXMLDocumentData>;

// The public handles carry pugixml's node and attribute pointers under names of their own;
// these are the only places that convert between the two.
inline QVXMLNodeRecord* QVXMLRecordOf(pugi::xml_node node) {
  return reinterpret_cast<QVXMLNodeRecord*>(node.internal_object());
}
inline pugi::xml_node QVXMLNodeOf(QVXMLNodeRecord* record) {
  return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(record));
}
inline QVXMLAttributeRecord* QVXMLRecordOf(pugi::xml_attribute attribute) {
  return reinterpret_cast<QVXMLAttributeRecord*>(attribute.internal_object());
}
inline pugi::xml_attribute QVXMLAttributeOf(QVXMLAttributeRecord* record) {
  return pugi::xml_attribute(reinterpret_cast<pugi::xml_attribute_struct*>(record));
}

// pugixml reads fragments too; a document has exactly one element at the top.
inline bool QVXMLHasOneDocumentElement(const pugi::xml_document& document) {
  int elements = 0;
  for (pugi::xml_node top = document.first_child(); top; top = top.next_sibling()) {
    elements += top.type() == pugi::node_element ? 1 : 0;
  }
  return elements == 1;
}

inline QVString QVXMLText(const pugi::char_t* utf8) { return QVString(utf8 ? utf8 : ""); }

// True for names that XML 1.0 allows for elements and attributes (ASCII rules; any
// non-ASCII byte is accepted as part of a name).
inline bool QVXMLIsName(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  auto start = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
  };
  if (!start(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!start(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}
