// The sink of a serialized document: QVXMLDOMCreator::Serialize hands it the document's
// text in one or more pieces, in order.
#pragma once

#include "QVString.h"
#include "QVXMLWriterExport.h"

class QVXMLWRITER_EXPORT IQVDOMSerializer {
 public:
  virtual void SerializeCallback(const QVString& piece) = 0;
  virtual ~IQVDOMSerializer();
};
