// The project's caption file ("ClosedCaption.txt") read as the editor reads it and written
// back as every save and speech to text write it: what the reader takes, the writer writes
// back unchanged (read again, the same captions), what it leaves out it names and the
// writer keeps byte for byte, in order; a file it cannot read whole is never replaced.
// The first byte gives the project's recordings (1 to 4); the rest is the file.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/model/timeline/QVTNGenericTextEntriesManager.h"
#include "tenareccore/recording/QVTNSubtitleCreator.h"

#include "QVPath.h"
#include "QVTNException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string CaptionFilePath() { return qvfuzz::ProjectFolder() + "/ClosedCaption.txt"; }

using Caption = std::tuple<unsigned, unsigned, std::string, int>;

std::vector<Caption> Taken(const CCFileText& file) {
  std::vector<Caption> taken;
  for (const CCFileLine& line : file.lines) {
    if (line.leftOut != nullptr) continue;
    taken.emplace_back(line.caption.start, line.caption.end,
                       line.caption.text.GetUTF8String(), line.caption.recording);
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

// The lines left out with a reason (a line saved twice is one caption, not a line left
// out), as they stand in the file, in order.
std::vector<std::string> LeftOut(const CCFileText& file) {
  std::vector<std::string> kept;
  for (const CCFileLine& line : file.lines) {
    if (line.leftOut != nullptr && *line.leftOut != '\0') kept.push_back(line.bytes);
  }
  return kept;
}

// The captions the file gives, into the project as the editor's open puts them.
void HoldCaptions(QVTNContext& context, const CCFileText& file) {
  auto captions = std::make_unique<QVTNGenericTextEntrySet>();
  for (const CCFileLine& line : file.lines) {
    if (line.leftOut != nullptr) continue;
    if (line.caption.end <= line.caption.start) qvfuzz::Fail("a caption taken that ends at its start or before");
    QVTNGenericTextEntry caption;
    caption.startTimeMS = static_cast<int>(line.caption.start);
    caption.durationMS = static_cast<int>(line.caption.end - line.caption.start);
    caption.m_textStrings = {line.caption.text};
    caption.position = kQVTNTextPositionCenter;
    caption.recordingNumber = line.caption.recording;
    if (!captions->insert(caption).second) {
      qvfuzz::Fail("two captions taken at one start: line " + std::to_string(line.number));
    }
  }
  context.GetClosedCaptionManager().SetEntries(std::move(captions));
}

// Writes the file from the captions held; false when the writer refused to replace it.
bool Rewrite(const QVTNContext& context) {
  try {
    if (!QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(context)) {
      qvfuzz::Fail("the caption file could not be written");
    }
  } catch (const QVTNException& e) {
    if (e.GetReason().GetUTF8String() != "kQVTNCaptionFileNotReplaced") {
      qvfuzz::Fail("unexpected key " + e.GetReason().GetUTF8String());
    }
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  QVTNContext& context = qvfuzz::ProjectContext();
  const unsigned recordings = 1 + data[0] % 4;
  context.SetSubRecordingCount(recordings);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  qvfuzz::WriteBytes(CaptionFilePath(), bytes);

  const CCFileText read = QVTNSubtitleCreator::ReadCaptionFileText(bytes, recordings);
  for (const CCFileLine& line : read.lines) {
    if (line.bytes.empty() || line.bytes == "\r") qvfuzz::Fail("an empty line read as a line");
  }
  // The cloud's captions joining the file: nothing joins from an empty text, nor from the
  // file's own captions, and the file's captions and left-out lines stay as they were.
  for (const std::string& made : {std::string(), bytes}) {
    std::string joined;
    try {
      joined = QVTNSubtitleCreator::CaptionFileJoinedWith(QVPath(CaptionFilePath()), made,
                                                          recordings);
    } catch (const QVTNException& e) {
      if (e.GetReason().GetUTF8String() != "kQVTNCaptionFileNotReplaced" || !read.utf16) {
        qvfuzz::Fail("the join refused " + e.GetReason().GetUTF8String());
      }
      continue;
    }
    if (read.utf16) qvfuzz::Fail("a UTF-16 caption file joined");
    const CCFileText back = QVTNSubtitleCreator::ReadCaptionFileText(joined, recordings);
    if (std::getenv("FUZZ_VERBOSE") != nullptr) {
      std::fprintf(stderr, "join: %zu/%zu captions, %zu/%zu left out\n", Taken(read).size(),
                   Taken(back).size(), LeftOut(read).size(), LeftOut(back).size());
      for (const std::string& line : LeftOut(read)) std::fprintf(stderr, "  read [%s]\n", line.c_str());
      for (const std::string& line : LeftOut(back)) std::fprintf(stderr, "  back [%s]\n", line.c_str());
    }
    if (Taken(back) != Taken(read) || LeftOut(back) != LeftOut(read)) {
      qvfuzz::Fail("the join changed the file's captions or left-out lines");
    }
  }
  HoldCaptions(context, read);
  if (!Rewrite(context)) {
    // Only a file that cannot be read whole is refused, and it stays as it was.
    if (!read.utf16) qvfuzz::Fail("a readable caption file refused");
    if (qvfuzz::ReadBytes(CaptionFilePath()) != bytes) qvfuzz::Fail("a refused file changed");
    return 0;
  }
  if (read.utf16) qvfuzz::Fail("a UTF-16 caption file replaced");

  const std::string written = qvfuzz::ReadBytes(CaptionFilePath());
  const CCFileText again = QVTNSubtitleCreator::ReadCaptionFileText(written, recordings);
  if (again.utf8Mark != read.utf8Mark) qvfuzz::Fail("the byte-order mark not kept as it was");
  if (Taken(again) != Taken(read)) qvfuzz::Fail("the captions read back differ from those taken");
  if (LeftOut(again) != LeftOut(read)) {
    qvfuzz::Fail("the lines left out are not written back as they were, in order: " +
                 std::to_string(LeftOut(read).size()) + " read, " +
                 std::to_string(LeftOut(again).size()) + " read back");
  }
  // Written once more from what it gave, the file stays as it is.
  HoldCaptions(context, again);
  if (!Rewrite(context)) qvfuzz::Fail("a file the writer wrote refused");
  if (qvfuzz::ReadBytes(CaptionFilePath()) != written) qvfuzz::Fail("a second save changed the file");
  return 0;
}
