/*
 * Walks the element's linked attribute list on each call and caches nothing, so positions follow
 * document order. A map that was never pointed at an element behaves as an empty one.
 */
#include "QVXMLDOMNamedNodeMap.h"

#include "detail/QVXMLNodeAccess.h"

size_t QVXMLDOMNamedNodeMap::getLength() const {
  if (!m_element) {
    return 0;
  }
  size_t count = 0;
  for (pugi::xml_attribute a = QVXMLNodeOf(m_element).first_attribute(); a; a = a.next_attribute()) {
    ++count;
  }
  return count;
}

bool QVXMLDOMNamedNodeMap::item(size_t index, QVXMLAttributeNode& attribute) const {
  if (!m_element) {
    return false;
  }
  size_t at = 0;
  for (pugi::xml_attribute a = QVXMLNodeOf(m_element).first_attribute(); a; a = a.next_attribute()) {
    // Compares before counting: with two attributes, index 1 matches on the second pass, and index
    // 2 runs off the list.
    if (at++ == index) {
      attribute = QVXMLAttributeNode(m_document, QVXMLRecordOf(a));
      return true;
    }
  }
  return false;
}

bool QVXMLDOMNamedNodeMap::getNamedItem(const QVString& name, QVXMLAttributeNode& attribute) const {
  if (!m_element) {
    return false;
  }
  const pugi::xml_attribute found = QVXMLNodeOf(m_element).attribute(name.GetUTF8String().c_str());
  if (!found) {
    return false;
  }
  attribute = QVXMLAttributeNode(m_document, QVXMLRecordOf(found));
  return true;
}
