// Start-up and shut-down of the XML library, called once by the UI core among the
// core-technology libraries. The parser and writer need nothing started on this platform; the
// calls are recorded in the Windows layer's call log.
#pragma once

#include "QVBindle.h"
#include "QVXMLWriterExport.h"

QVXMLWRITER_EXPORT bool InitializeQVXMLParser(QVBindleAddressProc lookup);
QVXMLWRITER_EXPORT bool TerminateQVXMLParser();
QVXMLWRITER_EXPORT bool InitializeQVXMLWriter();
QVXMLWRITER_EXPORT bool TerminateQVXMLWriter();
