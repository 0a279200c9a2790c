// Reads the caption text files (speech-to-text output, per-recording and project caption
// files) as lines of fields. One rule serves every layout: a line splits at tabs, and a
// first field that holds spaces splits at those too ("start end<TAB>text", or a line of
// space-separated values); the numbers of these layouts hold no spaces. A line gives at
// most `fieldCount` fields: the last keeps the rest of the line, tabs and spaces included,
// so read a file with the field count of its layout. Text is UTF-8 (a byte-order mark
// before it is read past).
#pragma once

#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"

#include <string_view>
#include <vector>

class QVPUBLIC_EXPORT QVClosedCaptionFileReader {
 public:
  // The file's lines, each as its fields, in file order; empty lines are left out. A line
  // ends at a line feed, a carriage return before it is dropped. Tabs next to each other
  // give an empty field between them; a run of spaces is one separator. A field count
  // below 1 is taken as 1. An empty list when the file does not exist or cannot be read.
  static std::vector<std::vector<QVString>> GetLinesFromFile(const QVPath& path,
                                                             int fieldCount);
  // The same for a file's text already read (captions that came from elsewhere).
  static std::vector<std::vector<QVString>> GetLinesFromText(std::string_view text,
                                                             int fieldCount);
};
