/*
 * Copies out a list entry; a bad index leaves node untouched.
 */
#include "QVXMLDOMNodeList.h"

bool QVXMLDOMNodeList::item(size_t index, QVXMLElementNode& node) const {
  if (index >= m_nodes.size()) {
    return false;
  }
  node = m_nodes[index];
  return true;
}
