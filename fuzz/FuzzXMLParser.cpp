// The XML layer's parser: any file parses or is refused with a reason, and every node of a
// parsed document can be walked, named and read.
#include "FuzzHome.h"

#include "QVPath.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::WorkFolder() + "/document.xml";
  qvfuzz::WriteBytes(path, data, size);

  QVXMLDOMParser parser(QVPath(path), QVXMLDOMParser::kEncodingUTF8);
  QVXMLDocumentNode document;
  if (!parser.parse(document)) {
    if (parser.GetErrorText().IsEmpty()) qvfuzz::Fail("a refused document has no reason");
    return 0;
  }
  QVXMLElementNode root;
  if (!document.getDocumentElement(root)) return 0;
  // Every node, walked with a stack of our own (damaged files nest deeply), with its
  // name, text and attributes; and the search by name from the root.
  QVXMLDOMNodeList found;
  root.getElementsByTagName(root.getNodeName(), found);
  std::vector<QVXMLElementNode> pending{root};
  while (!pending.empty()) {
    const QVXMLElementNode node = pending.back();
    pending.pop_back();
    (void)node.getNodeName();
    (void)node.getTextContent();
    QVXMLDOMNamedNodeMap attributes;
    if (node.getAttributes(attributes)) {
      for (size_t j = 0; j < attributes.getLength(); ++j) {
        QVXMLAttributeNode attribute;
        if (attributes.item(j, attribute)) {
          (void)attribute.getNodeName();
          (void)attribute.getNodeValue();
        }
      }
    }
    QVXMLDOMNodeList children;
    if (!node.getChildNodes(children)) continue;
    for (size_t i = 0; i < children.getLength(); ++i) {
      QVXMLElementNode child;
      if (children.item(i, child)) pending.push_back(child);
    }
  }
  return 0;
}
