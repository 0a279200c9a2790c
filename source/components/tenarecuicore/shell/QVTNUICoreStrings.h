// The UI core's message keys with their English texts, and the registration of every table
// of the system's defaults (the recording core's, the UI core's, the share dialog's) in the
// process-wide string dictionary.
#pragma once

#include "TenarecUICoreExport.h"

#include <cstddef>

class IQVStringDictionary;
class QVStringResourceXML;

// Registers the UI core's keys in their fixed order; a key that the dictionary already holds
// (from a language pack, say) keeps its text. `builder` may be null; when given, it records
// every key with the text now in force.
TENARECUICORE_EXPORT void QVTNUICoreRegisterStrings(IQVStringDictionary& dictionary,
                                                    QVStringResourceXML* builder);
// The recording core's table, this table and the share dialog's, in that order and without
// a builder, into the process-wide dictionary.
TENARECUICORE_EXPORT void QVTNRegisterAllApplicationStrings();
// Deletes the process-wide dictionary, if there is one.
TENARECUICORE_EXPORT void QVTNDestroyApplicationStrings();

// The share dialog registers its own table, by default through QVTNSSCaller::RegisterStrings;
// tests may put another function in its place. Returns the function set before.
using QVTNRegisterStringsFunction = void (*)();
TENARECUICORE_EXPORT QVTNRegisterStringsFunction
QVTNSetShareDialogRegisterStrings(QVTNRegisterStringsFunction registerStrings);

// The table itself, for the tests of its order and texts.
struct QVTNUICoreString {
  const char* key;
  const char* text;  // English; "\n" is a line feed and "\t" a tab, shown as they are
};
TENARECUICORE_EXPORT const QVTNUICoreString* QVTNUICoreStringTable(size_t* count);
