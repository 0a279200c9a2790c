// A handle to an element of a document being built by QVXMLDOMCreator; a value, nothing
// to free. An invalid handle stands for an element that could not be created.
#pragma once

struct QVXMLNodeRecord;  // the backend's node, owned by its document

class QVXMLCreatorNode {
 public:
  QVXMLCreatorNode() = default;
  bool IsValid() const { return m_node != nullptr; }

 private:
  friend class QVXMLDOMCreator;
  explicit QVXMLCreatorNode(QVXMLNodeRecord* node) : m_node(node) {}
  QVXMLNodeRecord* m_node = nullptr;  // an element of the creator's document
};
