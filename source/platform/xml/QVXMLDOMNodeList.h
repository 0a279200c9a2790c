// An ordered list of nodes (children, or elements found by name).
#pragma once

#include "QVXMLElementNode.h"
#include "QVXMLWriterExport.h"

#include <cstddef>
#include <vector>

class QVXMLWRITER_EXPORT QVXMLDOMNodeList {
 public:
  size_t getLength() const { return m_nodes.size(); }
  // False when the index is past the end.
  bool item(size_t index, QVXMLElementNode& node) const;

 private:
  friend struct QVXMLNodeAccess;
  std::vector<QVXMLElementNode> m_nodes;
};
