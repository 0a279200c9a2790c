/*
 * Turns caption text into lists of fields in two stages: GetLinesFromText cuts the text into
 * lines, and SplitLine cuts each line into fields. GetLinesFromFile only loads the whole file into
 * memory and passes it on. The views point into that buffer, and each field is copied out before
 * it goes.
 */
#include "QVClosedCaptionFileReader.h"

#include "IQVStream.h"
#include "QVStreamUtil.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

std::vector<QVString> SplitLine(std::string_view line, size_t fieldCount) {
  std::vector<QVString> fields;
  size_t pos = 0;
  bool inFirstField = true;
  // Stops one field short so that the rest of the line becomes the last one. With a count of 3, "1
  // 2<TAB>hello world" gives "1", "2" and "hello world".
  while (fields.size() + 1 < fieldCount) {
    const size_t end = line.find_first_of(inFirstField ? "\t " : "\t", pos);
    if (end == std::string_view::npos) break;
    fields.emplace_back(std::string(line.substr(pos, end - pos)));
    pos = end + 1;
    if (line[end] == ' ') {
      // A run of spaces separates once; a tab right after it ends the first field.
      while (pos < line.size() && line[pos] == ' ') ++pos;
      // Taking this tab together with the spaces before it avoids an empty field between them.
      if (pos < line.size() && line[pos] == '\t') {
        inFirstField = false;
        ++pos;
      }
    } else {
      inFirstField = false;
    }
  }
  fields.emplace_back(std::string(line.substr(pos)));
  return fields;
}

}  // namespace

std::vector<std::vector<QVString>> QVClosedCaptionFileReader::GetLinesFromFile(
    const QVPath& path, int fieldCount) {
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(path));
  if (!stream) return {};
  std::string bytes(stream->GetSize(), '\0');
  // A short read gives no lines at all rather than a cut-off list.
  if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) return {};
  return GetLinesFromText(bytes, fieldCount);
}

std::vector<std::vector<QVString>> QVClosedCaptionFileReader::GetLinesFromText(
    std::string_view text, int fieldCount) {
  std::vector<std::vector<QVString>> lines;
  const size_t count = fieldCount < 1 ? 1 : static_cast<size_t>(fieldCount);
  std::string_view rest(text);
  // A byte-order mark some editors put before UTF-8 text is no part of the first line.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  while (!rest.empty()) {
    const size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    lines.push_back(SplitLine(line, count));
  }
  return lines;
}
