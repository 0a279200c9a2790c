// Registration of the recording core's message keys and their English texts in the
// process-wide string dictionary. The UI core calls it while it is constructed (with the
// string-resource XML of the language pack) and when it writes the dictionary files.
#pragma once

#include "TenarecCoreExport.h"

class IQVStringDictionary;
class QVStringResourceXML;

// Registers every core key, in a fixed order; a key that the XML (or the dictionary)
// already provides keeps that text. `xml` may be null.
TENARECCORE_EXPORT void QVTNCoreRegisterStrings(IQVStringDictionary& dictionary,
                                                QVStringResourceXML* xml);
