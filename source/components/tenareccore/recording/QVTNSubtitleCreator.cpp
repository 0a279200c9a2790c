#include "tenareccore/recording/QVTNSubtitleCreator.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNDrawnText.h"
#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVStream.h"
#include "QVClosedCaptionFileReader.h"
#include "QVFileUtil.h"
#include "QVNumberText.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const char kProjectCaptionFile[] = "ClosedCaption.txt";
const char kRecordingCaptionFile[] = "RecClosedCaption.txt";
const char kSpeechToTextFile[] = "S2Toutput.txt";
// A caption closes once its tokens last longer than this.
constexpr unsigned kCaptionDurationMS = 3000;

QVPath InFolder(QVPath folder, const char* name) {
  folder.Append(name);
  return folder;
}

unsigned ReadUnsigned(const QVString& field) {
  return static_cast<unsigned>(field.GetUInt64Value());
}

std::string Text(const QVString& text) {
  const std::vector<uint8_t> bytes = NarrowToBytes(text);
  return std::string(bytes.begin(), bytes.end());
}

// Writes a whole caption file through a replacing stream; false when it cannot.
class CaptionFile {
 public:
  explicit CaptionFile(const QVPath& path)
      : m_stream(QVStreamUtil::CreateFileStreamReplace(path)) {}
  bool IsOpen() const { return m_stream != nullptr; }
  void Write(const std::string& text) {
    if (m_ok) m_ok = m_stream->Write(text.data(), text.size()) == text.size();
  }
  // False when a write or the close failed: the file is then not what was written.
  bool Close() {
    if (m_ok) m_ok = m_stream->Close();
    return m_ok;
  }

 private:
  std::unique_ptr<IQVStream> m_stream;
  bool m_ok = true;
};

// One recording clip of the timeline with the amount that turns its recording's time into
// caption time: the lengths of the clips from the first recording clip up to it, where an
// earlier piece of the same recording gives its offset instead of its length.
struct ClipPiece {
  int recording = 0;
  int fromMS = 0;
  int toMS = 0;
  int offsetMS = 0;
};

std::vector<ClipPiece> RecordingPieces(const IQVTNContext& context) {
  std::vector<const QVTNClipEntry*> clips;  // from the first recording clip on
  for (const QVTNClipEntry& clip : context.GetClipEntries()) {
    if (clip.m_clipType == kClipTypeRecording || !clips.empty()) clips.push_back(&clip);
  }
  std::vector<ClipPiece> pieces;
  std::map<int, int> offsets;
  for (size_t g = 0; g < clips.size(); ++g) {
    const QVTNClipEntry& clip = *clips[g];
    if (clip.m_clipType != kClipTypeRecording) continue;
    int offset = 0;
    for (size_t k = g; k-- > 0;) {
      const QVTNClipEntry& before = *clips[k];
      if (before.m_clipType == kClipTypeRecording && before.recordingNumber == clip.recordingNumber) {
        offset += offsets[clip.recordingNumber];
        break;
      }
      offset += before.LengthMS();
    }
    offsets[clip.recordingNumber] = offset;
    pieces.push_back({clip.recordingNumber, clip.videoTimeFromMS, clip.videoTimeToMS, offset});
  }
  return pieces;
}

// The offset that takes a caption of `recording` at caption time `timeMS` back to the
// recording's own time: that of the piece it lies in, else of the last piece starting
// before it, else of the recording's first piece (0 for a recording without a clip).
int OffsetForCaption(const std::vector<ClipPiece>& pieces, int recording, unsigned timeMS) {
  const ClipPiece* chosen = nullptr;
  for (const ClipPiece& piece : pieces) {
    if (piece.recording != recording) continue;
    const int64_t start = int64_t{piece.fromMS} + piece.offsetMS;
    const int64_t end = int64_t{piece.toMS} + piece.offsetMS;
    if (start <= timeMS && timeMS < end) return piece.offsetMS;
    if (!chosen || start <= timeMS) chosen = &piece;
  }
  return chosen ? chosen->offsetMS : 0;
}

// Trimmed time of the timeline before `timeMS`.
unsigned TrimmedBefore(const IQVTNContext& context, int64_t timeMS) {
  int64_t trimmed = 0;
  for (const QVTNTrimEntry& trim : context.GetTrimEntries()) {
    trimmed += std::max<int64_t>(0, std::min<int64_t>(trim.EndTimeMS(), timeMS) - trim.startTimeMS);
  }
  return static_cast<unsigned>(trimmed);
}

std::string Numbers(unsigned start, unsigned end) {
  return std::to_string(start) + "\t" + std::to_string(end) + "\t";
}

constexpr char kUTF8Mark[] = "\xEF\xBB\xBF";

// The caption file as every writer lays it out: the mark the file had, the captions (lines
// already), then every line of the file as it was that gives no caption, untouched, for the
// person to mend. Without a mark, a file that would begin with a byte-order mark's bytes (the
// first left-out line's, with no caption before it) begins with an empty line instead, so
// that it reads again as it was read: as UTF-8 text (not UTF-16), that line its own.
std::string CaptionFileLayout(const CCFileText& before, const std::string& captions) {
  std::string text = captions;
  for (const CCFileLine& line : before.lines) {
    if (line.leftOut != nullptr && *line.leftOut != '\0') text += line.bytes + "\n";
  }
  if (before.utf8Mark) return kUTF8Mark + text;
  for (const char* mark : {"\xFF\xFE", "\xFE\xFF", kUTF8Mark}) {
    if (text.rfind(mark, 0) == 0) {
      text.insert(0, "\n");
      break;
    }
  }
  return text;
}

std::string CaptionLine(unsigned start, unsigned end, const QVString& text, int recording) {
  return Numbers(start, end) + Text(text) + "\t" + std::to_string(recording) + "\n";
}

// The largest a time (12 digits) and a recording number (10) may be written: larger ones
// are no number the editor writes.
constexpr int64_t kLongestTimeField = 999'999'999'999;
constexpr int64_t kLongestRecordingField = 9'999'999'999;

// A field of digits only, up to `highest`: no sign, space, fraction or exponent.
bool ReadDigits(const QVString& field, int64_t highest, int64_t& value) {
  return QVReadWholeNumber(field.GetUTF8String(), 0, highest, value);
}

// The row of a field of the caption file's lines.
const QVTNOutsideValue& FieldRow(const char* field) {
  return QVTNRowToRead(kProjectCaptionFile, std::string("caption@") + field);
}

// Why a caption's text is not drawn, as the file's notice gives it.
const char* TooLongToDraw() {
  static const std::string reason = "has a text longer than the " +
                                    std::to_string(kQVTNLongestDrawnText) +
                                    " characters a frame draws";
  return reason.c_str();
}

// Why a caption file's line (without its line end) gives no caption; nullptr when it gives
// `caption`. The line's fields are read one past the layout's four, so that a fifth is seen.
const char* CaptionOfLine(std::string_view line, unsigned recordings, CCProjectEntry& caption) {
  std::string withoutTabs(line);
  withoutTabs.erase(std::remove(withoutTabs.begin(), withoutTabs.end(), '\t'), withoutTabs.end());
  if (QVTNSubtitleCreator::HasControlCharacter(withoutTabs)) {
    return "holds a control character";
  }
  const std::vector<std::vector<QVString>> lines =
      QVClosedCaptionFileReader::GetLinesFromText(line, 5);
  if (lines.size() != 1 || lines[0].size() < 3) {
    return "is not a caption (start, end, text and recording apart by tabs)";
  }
  const std::vector<QVString>& fields = lines[0];
  int64_t start = 0;
  int64_t end = 0;
  const QVTNOutsideValue& startRow = FieldRow("start");
  const QVTNOutsideValue& endRow = FieldRow("end");
  FieldRow("text");
  if (!ReadDigits(fields[0], kLongestTimeField, start) ||
      !ReadDigits(fields[1], kLongestTimeField, end)) {
    return "has a time that is not a whole number of milliseconds";
  }
  const QVTNTalkBounds talk{-1, int64_t{recordings}};
  if (!QVTNReadOutsideNumber(startRow, fields[0].GetUTF8String(), talk, start) ||
      !QVTNReadOutsideNumber(endRow, fields[1].GetUTF8String(), talk, end)) {
    return "has a time beyond 100 hours, longer than any talk";
  }
  if (end <= start) return "ends before it starts";
  if (!QVTNDrawnTextProblem(fields[2]).empty()) return TooLongToDraw();
  if (fields.size() > 4) {
    return "has more than four fields (start, end, text and recording apart by tabs)";
  }
  int64_t recording = 1;  // the cloud's captions come without the recording: theirs is the first
  if (fields.size() > 3 && (!ReadDigits(fields[3], kLongestRecordingField, recording) ||
                            !QVTNReadOutsideNumber(FieldRow("recording"),
                                                   fields[3].GetUTF8String(), talk, recording))) {
    return "has a recording number that is not one of the project's recordings";
  }
  caption = {static_cast<unsigned>(start), static_cast<unsigned>(end), fields[2],
             static_cast<int>(recording)};
  return nullptr;
}

}  // namespace

bool QVTNSubtitleCreator::HasControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

CCFileText QVTNSubtitleCreator::ReadCaptionFileText(std::string_view bytes, unsigned recordings) {
  CCFileText file;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                            (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    file.utf16 = true;
    return file;
  }
  std::string_view rest(bytes);
  if (rest.substr(0, 3) == kUTF8Mark) {
    file.utf8Mark = true;
    rest.remove_prefix(3);
  }
  std::map<unsigned, CCProjectEntry> starts;
  for (size_t number = 1; !rest.empty(); ++number) {
    const size_t feed = rest.find('\n');
    const std::string_view raw = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    CCFileLine read;
    read.number = number;
    read.bytes = std::string(raw);
    read.leftOut = CaptionOfLine(line, recordings, read.caption);
    if (read.leftOut == nullptr) {
      const auto [earlier, first] = starts.emplace(read.caption.start, read.caption);
      if (!first) {
        const CCProjectEntry& kept = earlier->second;
        const bool same = kept.end == read.caption.end && kept.text == read.caption.text &&
                          kept.recording == read.caption.recording;
        read.leftOut = same ? "" : "starts where an earlier caption starts, which is kept";
      }
    }
    file.lines.push_back(std::move(read));
  }
  return file;
}

CCFileText QVTNSubtitleCreator::ReadCaptionFileForRewrite(const IQVTNContext& context) {
  return ReadCaptionFileForRewrite(
      InFolder(context.GetProjectFolder().GetPath(), kProjectCaptionFile),
      context.GetSubRecordingCount());
}

CCFileText QVTNSubtitleCreator::ReadCaptionFileForRewrite(const QVPath& projectFile,
                                                          unsigned recordings) {
  std::string bytes;
  const char* why = nullptr;
  switch (QVFileUtil::ReadWholeFile(projectFile, QVTNUtils::kLargestCaptionFileBytes, bytes)) {
    case QVFileUtil::WholeFile::kMissing:
      return CCFileText();
    case QVFileUtil::WholeFile::kRead:
      break;
    case QVFileUtil::WholeFile::kNotARegularFile:
      why = "it is not a regular file (a pipe, socket or device)";
      break;
    case QVFileUtil::WholeFile::kTooLarge:
      why = "it is larger than 4 MB";
      break;
    case QVFileUtil::WholeFile::kFailed:
      why = "it could not be read";
      break;
  }
  CCFileText file;
  if (why == nullptr) {
    file = ReadCaptionFileText(bytes, recordings);
    if (file.utf16) why = "it is saved as UTF-16 text";
  }
  if (why != nullptr) {
    QVTNException refused("kQVTNCaptionFileNotReplaced", __FILE__, __LINE__);
    refused.SetDetail(QVString(projectFile.GetUTF8Path() + ": " + why + "."));
    throw refused;
  }
  return file;
}

std::vector<CCTextEntry> QVTNSubtitleCreator::GenerateOutputFromCCFile(const QVPath& path) {
  std::vector<CCTextEntry> captions;
  if (!QVFileUtil::Exists(path)) return captions;
  for (const std::vector<QVString>& fields : QVClosedCaptionFileReader::GetLinesFromFile(path, 3)) {
    if (fields.size() < 2) continue;
    captions.push_back({ReadUnsigned(fields[0]), ReadUnsigned(fields[1]),
                        fields.size() > 2 ? fields[2] : QVString()});
  }
  return captions;
}

std::vector<CCTextEntry> QVTNSubtitleCreator::GeneateSentencesFromS2TOnly(const QVPath& s2tPath,
                                                                         const QVPath& recPath) {
  std::vector<CCTextEntry> captions;
  // Without speech-to-text output no caption file is made, so that a later run, once the
  // output exists, still builds this recording's captions.
  if (!QVFileUtil::Exists(s2tPath)) return captions;
  CaptionFile out(recPath);
  if (!out.IsOpen()) return captions;
  const auto write = [&](const CCTextEntry& caption) {
    captions.push_back(caption);
    const std::string text = Text(caption.text);
    out.Write(std::to_string(caption.start) + " " + std::to_string(caption.end) + "\t" +
              (text.empty() ? " " : text) + "\n");
  };

  CCTextEntry caption;
  unsigned accumulatedMS = 0;
  bool started = false;
  unsigned previousEnd = 0;
  for (const std::vector<QVString>& fields :
       QVClosedCaptionFileReader::GetLinesFromFile(s2tPath, 4)) {
    if (fields.size() < 2) continue;
    const unsigned start = ReadUnsigned(fields[0]);
    const unsigned duration = ReadUnsigned(fields[1]);
    const QVString token = fields.size() > 2 ? fields[2] : QVString();
    if (token != QVString("<s>") && token != QVString("<SIL>")) {
      caption.text = QVString(caption.text.GetUTF8String() + token.GetUTF8String() + " ");
    }
    accumulatedMS += duration;
    if (!started) {
      caption.start = start;
      started = true;
    }
    if (accumulatedMS <= kCaptionDurationMS) continue;
    caption.start = std::max(caption.start, previousEnd);
    caption.end = start + duration;
    write(caption);
    previousEnd = caption.end;
    caption = CCTextEntry();
    accumulatedMS = 0;
    started = false;
  }
  if (started) {
    caption.end = caption.start + accumulatedMS;
    write(caption);
  }
  out.Close();
  return captions;
}

std::vector<CCProjectEntry> QVTNSubtitleCreator::CaptionsFromS2T(const IQVTNContext& context) {
  std::map<int, std::vector<CCTextEntry>> captions;
  for (unsigned n = 1; n <= context.GetSubRecordingCount(); ++n) {
    const QVPath folder = QVTNUtils::GenerateRecordingFolderPath(context, n);
    const QVPath recFile = InFolder(folder, kRecordingCaptionFile);
    captions[static_cast<int>(n)] =
        QVFileUtil::Exists(recFile)
            ? GenerateOutputFromCCFile(recFile)
            : GeneateSentencesFromS2TOnly(InFolder(folder, kSpeechToTextFile), recFile);
  }
  std::vector<CCProjectEntry> laid;
  for (const ClipPiece& piece : RecordingPieces(context)) {
    const unsigned spanStart = static_cast<unsigned>(piece.fromMS);
    const unsigned spanEnd = static_cast<unsigned>(piece.toMS);
    const unsigned offset = static_cast<unsigned>(piece.offsetMS);
    for (const CCTextEntry& caption : captions[piece.recording]) {
      if (caption.start < spanStart) continue;
      if (caption.start >= spanEnd) break;
      laid.push_back({caption.start + offset, std::min(caption.end, spanEnd) + offset,
                      caption.text, piece.recording});
      if (caption.end >= spanEnd) break;
    }
  }
  return laid;
}

void QVTNSubtitleCreator::CreateSubtitleFromS2T(const IQVTNContext& context) {
  const QVPath projectFile = InFolder(context.GetProjectFolder().GetPath(), kProjectCaptionFile);
  if (QVFileUtil::Exists(projectFile)) return;
  const std::vector<CCProjectEntry> captions = CaptionsFromS2T(context);
  CaptionFile out(projectFile);
  if (!out.IsOpen()) return;
  for (const CCProjectEntry& caption : captions) {
    const std::string text = Text(caption.text);
    out.Write(Numbers(caption.start, caption.end) + (text.empty() ? " " : text) + "\t" +
              std::to_string(caption.recording) + "\n");
  }
  out.Close();
}

std::vector<CCProjectEntry> QVTNSubtitleCreator::WhereNoneShows(
    const std::vector<CCProjectEntry>& held, const std::vector<CCProjectEntry>& offered) {
  std::vector<CCProjectEntry> joining;
  const auto showsBeside = [](const std::vector<CCProjectEntry>& captions,
                              const CCProjectEntry& caption) {
    return std::any_of(captions.begin(), captions.end(), [&](const CCProjectEntry& other) {
      return other.start < caption.end && caption.start < other.end;
    });
  };
  for (const CCProjectEntry& caption : offered) {
    if (caption.start >= caption.end || showsBeside(held, caption) ||
        showsBeside(joining, caption)) {
      continue;
    }
    joining.push_back(caption);
  }
  return joining;
}

std::string QVTNSubtitleCreator::CaptionFileJoinedWith(const QVPath& captionFile,
                                                       const std::string& made,
                                                       unsigned recordings) {
  const CCFileText file = ReadCaptionFileForRewrite(captionFile, recordings);
  const auto captionsOf = [](const CCFileText& text) {
    std::vector<CCProjectEntry> captions;
    for (const CCFileLine& line : text.lines) {
      if (line.leftOut == nullptr) captions.push_back(line.caption);
    }
    return captions;
  };
  std::vector<CCProjectEntry> joined = captionsOf(file);
  const std::vector<CCProjectEntry> joining =
      WhereNoneShows(joined, captionsOf(ReadCaptionFileText(made, recordings)));
  joined.insert(joined.end(), joining.begin(), joining.end());
  std::stable_sort(joined.begin(), joined.end(),
                   [](const CCProjectEntry& a, const CCProjectEntry& b) { return a.start < b.start; });
  std::string captions;
  for (const CCProjectEntry& caption : joined) {
    captions += CaptionLine(caption.start, caption.end, caption.text, caption.recording);
  }
  return CaptionFileLayout(file, captions);
}

bool QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(const IQVTNContext& context) {
  const QVTNGenericTextEntrySet& entries = context.GetClosedCaptionEntries();
  const QVPath projectFile = InFolder(context.GetProjectFolder().GetPath(), kProjectCaptionFile);
  // Without captions the file stays, empty: a missing one would be made again from the
  // speech-to-text output at the next open, and the deleted captions would come back.
  if (entries.empty() && !QVFileUtil::Exists(projectFile)) return true;
  const CCFileText before = ReadCaptionFileForRewrite(context);
  // The replacing stream puts the new file in place whole: the captions are never only in
  // memory while it is written.
  std::string captions;
  for (const QVTNGenericTextEntry& entry : entries) {
    const unsigned start = static_cast<unsigned>(entry.startTimeMS);
    captions += CaptionLine(start, start + static_cast<unsigned>(entry.durationMS),
                            entry.m_textStrings.empty() ? QVString() : entry.m_textStrings[0],
                            entry.recordingNumber);
  }
  CaptionFile out(projectFile);
  if (!out.IsOpen()) return false;
  out.Write(CaptionFileLayout(before, captions));
  return out.Close();
}

void QVTNSubtitleCreator::ReGenerateEachVideoClosedCaptionTimeFile(const IQVTNContext& context) {
  const QVTNGenericTextEntrySet& entries = context.GetClosedCaptionEntries();
  if (entries.empty()) return;
  const std::vector<ClipPiece> pieces = RecordingPieces(context);
  for (unsigned n = 1; n <= context.GetSubRecordingCount(); ++n) {
    const QVPath recFile = InFolder(QVTNUtils::GenerateRecordingFolderPath(context, n), kRecordingCaptionFile);
    QVFileUtil::DeleteFile(recFile);
    CaptionFile out(recFile);
    if (!out.IsOpen()) continue;
    for (const QVTNGenericTextEntry& entry : entries) {
      if (entry.recordingNumber != static_cast<int>(n)) continue;
      // The inverse of the clip offsets that place the recording's captions on the project.
      const unsigned start = static_cast<unsigned>(entry.startTimeMS);
      const int64_t offset = OffsetForCaption(pieces, entry.recordingNumber, start);
      const auto toRecording = [offset](int64_t captionMS) {
        return static_cast<unsigned>(std::max<int64_t>(0, captionMS - offset));
      };
      out.Write(Numbers(toRecording(start), toRecording(int64_t{start} + entry.durationMS)) +
                Text(entry.m_textStrings.empty() ? QVString() : entry.m_textStrings[0]) + "\n");
    }
    out.Close();
  }
}

namespace {

QVPath SubRipFile(const IQVTNContext& context) {
  const QVPath publishFolder = context.GetPublishFolder().GetPath();
  QVPath srtFile = publishFolder;
  srtFile.Append(QVString(publishFolder.GetFileName().GetUTF8String() + ".srt"));
  return srtFile;
}

}  // namespace

void QVTNSubtitleCreator::GenerateSubtitleFileFromClosedCaptionFile(const IQVTNContext& context) {
  const QVPath projectFile = InFolder(context.GetProjectFolder().GetPath(), kProjectCaptionFile);
  std::string bytes;
  if (QVFileUtil::ReadWholeFile(projectFile, QVTNUtils::kLargestCaptionFileBytes, bytes) !=
      QVFileUtil::WholeFile::kRead) {
    return;
  }
  // The captions the project's reader takes from it; the lines it leaves out give no cue.
  const CCFileText file = ReadCaptionFileText(bytes, context.GetSubRecordingCount());
  std::vector<CCTextEntry> captions;
  for (const CCFileLine& line : file.lines) {
    if (line.leftOut == nullptr) {
      captions.push_back({line.caption.start, line.caption.end, line.caption.text});
    }
  }
  if (captions.empty()) return;
  WriteSubRipFile(context, SubRipFile(context), captions);
}

QVPath QVTNSubtitleCreator::GenerateSubtitleFileFromClosedCaptionEntries(
    const IQVTNContext& context) {
  std::vector<CCTextEntry> captions;
  for (const QVTNGenericTextEntry& entry : context.GetClosedCaptionEntries()) {
    const unsigned start = static_cast<unsigned>(entry.startTimeMS);
    captions.push_back({start, start + static_cast<unsigned>(entry.durationMS),
                        entry.m_textStrings.empty() ? QVString() : entry.m_textStrings[0]});
  }
  const QVPath file = SubRipFile(context);
  const int cues = captions.empty() ? 0 : WriteSubRipFile(context, file, captions);
  if (cues < 0) QVTN_THROW("kQVTNSaveFileError");
  if (cues > 0) return file;
  // A file without a cue, or an older one with captions the project no longer holds, would
  // be taken for the captions: none is left.
  if (QVFileUtil::Exists(file) && !QVFileUtil::DeleteFile(file)) QVTN_THROW("kQVTNSaveFileError");
  return QVPath();
}

int QVTNSubtitleCreator::WriteSubRipFile(const IQVTNContext& context, const QVPath& srtFile,
                                         const std::vector<CCTextEntry>& captions) {
  // The replacing stream swaps the file in once written whole: a write that fails leaves
  // the older file as it was.
  CaptionFile out(srtFile);
  if (!out.IsOpen()) return -1;

  const QVTNBrandingVideoInfo& begin = context.GetBrandingInfo().m_beginBrandVideo;
  const int64_t beginMS = begin.m_on ? begin.m_durationMS : 0;
  int number = 0;
  for (const CCTextEntry& caption : captions) {
    // Timeline times, then the trimmed time before each taken off: a part inside a trim
    // is not published, so a caption overlapping a trim is cut at it.
    const int64_t start = caption.start + beginMS;
    const int64_t end = caption.end + beginMS;
    const int64_t publishedStart = start - TrimmedBefore(context, start);
    const int64_t publishedEnd = end - TrimmedBefore(context, end);
    const bool insideTrim = start < end ? publishedStart == publishedEnd
                                        : QVTNUtils::IsInTrimmedRegion(context, static_cast<int>(start));
    if (insideTrim) continue;
    // A blank text (speech to text writes " " for a caption without words) would be an
    // empty line, which ends a SubRip cue before its text: such a caption gives no cue.
    const std::string text = Text(caption.text);
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    // A control character (an escape sequence, a line break) would reach the viewer's player
    // as it is: no caption holds one, and one that does gives no cue.
    if (HasControlCharacter(text)) continue;
    out.Write(std::to_string(++number) + "\n" +
              GetFormattedtime(static_cast<unsigned>(publishedStart)).GetUTF8String() + " --> " +
              GetFormattedtime(static_cast<unsigned>(publishedEnd)).GetUTF8String() + "\n" +
              text + "\n\n");
  }
  return out.Close() ? number : -1;
}

QVString QVTNSubtitleCreator::GetformattedString(unsigned value) {
  return QVString((value < 10 ? "0" : "") + std::to_string(value));
}

QVString QVTNSubtitleCreator::GetFormattedtime(unsigned ms) {
  const unsigned hours = ms / 3600000;
  const unsigned secondsInHour = (ms / 1000) % 3600;
  char millis[4];
  std::snprintf(millis, sizeof(millis), "%03u", ms % 1000);
  return QVString(GetformattedString(hours).GetUTF8String() + ":" +
                  GetformattedString(secondsInHour / 60).GetUTF8String() + ":" +
                  GetformattedString(secondsInHour % 60).GetUTF8String() + "," + millis);
}
