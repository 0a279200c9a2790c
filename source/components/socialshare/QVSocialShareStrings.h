// The share dialog's vocabulary: its message keys with their English texts, registered in
// the process's dictionary at start-up and sent to the dialog, as the texts now in force,
// when it opens.
#pragma once

#include "TenarecUICoreExport.h"

#include <cstddef>

class IQVStringDictionary;
class QVStringResourceXML;

// Without a builder, registers every key in its fixed order with its English text; a key
// the dictionary already holds (from a language pack) keeps its text. With a builder, adds
// every key to it, in the same order, with the text the builder's dictionary holds now.
TENARECUICORE_EXPORT void RegisterSocialShareStrings(IQVStringDictionary& dictionary,
                                                     QVStringResourceXML* builder);

struct QVSocialShareString {
  const char* key;
  const char* text;  // English; "\n" is a line feed and "\r" a carriage return, kept as they are
};
// The table itself, for the tests of its order and texts.
TENARECUICORE_EXPORT const QVSocialShareString* QVSocialShareStringTable(size_t* count);
