/*
 * Records each start-up or shut-down call and reports success. The lookup argument is only tested
 * for null, for the log text, and never called.
 */
#include "QVXMLStartup.h"

#include "QVWin32Testing.h"

#include <string>

bool InitializeQVXMLParser(QVBindleAddressProc lookup) {
  QVWin32LogCall(std::string("InitializeQVXMLParser(") + (lookup ? "lookup" : "null") + ")");
  return true;
}

bool TerminateQVXMLParser() {
  QVWin32LogCall("TerminateQVXMLParser");
  return true;
}

bool InitializeQVXMLWriter() {
  QVWin32LogCall("InitializeQVXMLWriter");
  return true;
}

bool TerminateQVXMLWriter() {
  QVWin32LogCall("TerminateQVXMLWriter");
  return true;
}
