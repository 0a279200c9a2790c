// A parsed document, filled by QVXMLDOMParser::parse.
#pragma once

#include "QVString.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLElementNode.h"
#include "QVXMLWriterExport.h"

#include <memory>

struct QVXMLDocumentData;

class QVXMLWRITER_EXPORT QVXMLDocumentNode {
 public:
  QVXMLDocumentNode() = default;

  // False when the document has no element (nothing was parsed into it).
  bool getDocumentElement(QVXMLElementNode& root) const;
  // Every element of the document with the name, the document element included.
  bool getElementsByTagName(const QVString& name, QVXMLDOMNodeList& elements) const;

 private:
  friend class QVXMLDOMParser;
  std::shared_ptr<const QVXMLDocumentData> m_document;
};
