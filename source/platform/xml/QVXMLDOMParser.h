// Reads one XML file into a QVXMLDocumentNode. Text that is only white space between
// elements is dropped, so the children of an element are its elements (and any real text).
#pragma once

#include "QVPath.h"
#include "QVString.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLWriterExport.h"

class QVXMLWRITER_EXPORT QVXMLDOMParser {
 public:
  enum { kEncodingUTF8 = 1 };

  QVXMLDOMParser(const QVPath& file, int encoding);

  // False, with the document left empty, when the file cannot be read or is not
  // well-formed XML; GetErrorText then says why.
  bool parse(QVXMLDocumentNode& document);
  const QVString& GetErrorText() const { return m_error; }

 private:
  QVPath m_file;
  int m_encoding;
  QVString m_error;
};
