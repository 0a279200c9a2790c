// A caption file's lines as they stand on disk, for tests that compare files line by line.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// The lines of a caption file's text, without their line feeds and without a UTF-8
// byte-order mark before them; empty lines are left out.
inline std::vector<std::string> CaptionFileLines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t feed = text.find('\n', from);
    if (feed == std::string::npos) feed = text.size();
    if (feed > from) lines.push_back(text.substr(from, feed - from));
    from = feed + 1;
  }
  return lines;
}

}  // namespace qvtest
