// A handle to an element of a document being built by QVXMLDOMCreator; a value, nothing
// to free. An invalid handle stands for an element that could not be created.
#pragma once

class QVXMLCreatorNode {
 public:
  QVXMLCreatorNode() = default;
  bool IsValid() const { return m_node != nullptr; }

 private:
  friend class QVXMLDOMCreator;
  explicit QVXMLCreatorNode(void* node) : m_node(node) {}
  void* m_node = nullptr;  // the backend's element, owned by the creator's document
};
