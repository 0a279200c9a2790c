// Builds one XML document element by element and serializes it. Names must be XML names;
// an element or attribute that cannot be created gives an invalid handle or false and
// leaves the document as it was.
#pragma once

#include "IQVDOMSerializer.h"
#include "QVString.h"
#include "QVXMLCreatorNode.h"
#include "QVXMLWriterExport.h"

#include <memory>

class QVXMLWRITER_EXPORT QVXMLDOMCreator {
 public:
  enum { kEncodingUTF8 = 1 };

  QVXMLDOMCreator();
  ~QVXMLDOMCreator();
  QVXMLDOMCreator(const QVXMLDOMCreator&) = delete;
  QVXMLDOMCreator& operator=(const QVXMLDOMCreator&) = delete;

  // The document element; a document has only one.
  QVXMLCreatorNode CreateRootNode(const QVString& name);
  // A new last child element of `parent`.
  QVXMLCreatorNode CreateChildNode(const QVXMLCreatorNode& parent, const QVString& name);
  // Adds an attribute; false for an invalid node or name, or a name the node already has.
  bool AddAttribute(const QVXMLCreatorNode& node, const QVString& name, const QVString& value);

  // Hands the whole document, with the XML declaration, to the serializer. Encoding 1 is
  // UTF-8 (the only one); a non-zero `indent` puts each element on a line of its own.
  // False, and nothing handed over, without a serializer or a document element.
  bool Serialize(IQVDOMSerializer* serializer, int encoding, int indent) const;

 private:
  struct Data;
  std::unique_ptr<Data> m_data;
};
