// Turns speech-to-text output into closed captions and keeps a project's caption files in
// step with its closed-caption entries: per recording "RecClosedCaption.txt" (recording
// time), the project's "ClosedCaption.txt" (caption time, from the first recording clip)
// and a SubRip file (published time). Stateless; every file's text is UTF-8.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class IQVTNContext;

// One caption: start and end in ms, and its text.
struct CCTextEntry {
  unsigned start = 0;
  unsigned end = 0;
  QVString text;
};

// A caption of the project: start and end in caption time, its text and its recording.
struct CCProjectEntry {
  unsigned start = 0;
  unsigned end = 0;
  QVString text;
  int recording = 1;
};

// One line of the project's caption file as its reader takes it.
struct CCFileLine {
  size_t number = 0;   // counting every line of the file from 1
  std::string bytes;   // the line as it stands in the file, without its line feed
  // Why it gives no caption, in words that name it; nullptr when `caption` is what it gives,
  // and "" when an earlier line gives that very caption (the same line saved twice).
  const char* leftOut = nullptr;
  CCProjectEntry caption;
};

// The project's caption file ("ClosedCaption.txt") read as its lines. The file is UTF-8
// text; a byte-order mark before it is read past and kept by a rewrite. A file saved as
// UTF-16 is not read at all: its lines are not those of this layout.
struct CCFileText {
  bool utf8Mark = false;
  bool utf16 = false;
  std::vector<CCFileLine> lines;  // its lines that are not empty, in file order
};

class TENARECCORE_EXPORT QVTNSubtitleCreator {
 public:
  // The rule for the project caption file's lines: "start, end, text, recording" apart by
  // tabs (the cloud's lines come without the recording: the first), times whole
  // milliseconds within 100 hours, the end after the start, the recording one of the
  // project's `recordings` (digits only), no control character, and no start that an
  // earlier line gives already.
  static CCFileText ReadCaptionFileText(std::string_view bytes, unsigned recordings);
  // True when the text holds a control character (C0, DEL or C1; a tab too), which no
  // caption may hold: the file's fields are apart by tabs, its lines by line feeds, and a
  // SubRip player would show the rest as it comes.
  static bool HasControlCharacter(std::string_view text);
  // Raises "kQVTNCaptionFileNotReplaced", its detail saying why, when the project's caption
  // file exists but cannot be read whole (a pipe or device, larger than 4 MB, UTF-16 text,
  // unreadable): a rewrite would replace captions nobody read. Gives the file as read
  // otherwise (nothing for a missing one).
  static CCFileText ReadCaptionFileForRewrite(const IQVTNContext& context);
  // The same for the caption file `projectFile` of a project of `recordings` recordings.
  static CCFileText ReadCaptionFileForRewrite(const QVPath& projectFile, unsigned recordings);
  // Builds each recording's missing caption file from its speech-to-text output, then
  // writes "ClosedCaption.txt" along the clips; nothing when that file exists.
  static void CreateSubtitleFromS2T(const IQVTNContext& context);
  // The captions of the recordings' speech-to-text output laid along the clips, as
  // `CreateSubtitleFromS2T` writes them, building each recording's missing caption file but
  // leaving "ClosedCaption.txt" alone.
  static std::vector<CCProjectEntry> CaptionsFromS2T(const IQVTNContext& context);
  // The captions of `offered` that join captions `held` where the person keeps theirs: each
  // shows where none of `held`, nor an earlier one of `offered`, shows (and lasts), in order.
  static std::vector<CCProjectEntry> WhereNoneShows(const std::vector<CCProjectEntry>& held,
                                                    const std::vector<CCProjectEntry>& offered);
  // The caption file's text once captions made elsewhere (`made`, in that file's layout, the
  // cloud's lines without the recording too) join those of `captionFile`, of a project of
  // `recordings` recordings, both read by ReadCaptionFileText's rule: its captions stay and
  // the made ones join where none shows, in the order of their starts, laid out as a save
  // writes the file (its byte-order mark kept, the lines that give no caption after the
  // captions, untouched). A file that cannot be read whole is not replaced:
  // "kQVTNCaptionFileNotReplaced" (ReadCaptionFileForRewrite).
  static std::string CaptionFileJoinedWith(const QVPath& captionFile, const std::string& made,
                                           unsigned recordings);
  // Rewrites "ClosedCaption.txt" from the closed-caption entries (empty without entries;
  // none is made then where there was none), in start order; after them, untouched, every
  // line of the file as it was that gives no caption (what the reader left out stays on
  // disk). A file that cannot be read whole is not replaced: "kQVTNCaptionFileNotReplaced"
  // (ReadCaptionFileForRewrite). False when the file could not be written.
  static bool GenerateClosedCaptionTimeFile(const IQVTNContext& context);
  // Rewrites every recording's "RecClosedCaption.txt" from the closed-caption entries, in
  // the recording's own time (nothing without entries).
  static void ReGenerateEachVideoClosedCaptionTimeFile(const IQVTNContext& context);
  // Writes "<publish folder name>.srt" in the publish folder from the captions
  // "ClosedCaption.txt" gives (its lines read as ReadCaptionFileText reads them).
  static void GenerateSubtitleFileFromClosedCaptionFile(const IQVTNContext& context);
  // The same from the closed-caption entries the project holds. Returns the file written, or
  // an empty path when no caption gives a cue (no file is left then, an older one is
  // removed); "kQVTNSaveFileError" when the file cannot be written or the older one removed.
  static QVPath GenerateSubtitleFileFromClosedCaptionEntries(const IQVTNContext& context);

 private:
  static std::vector<CCTextEntry> GenerateOutputFromCCFile(const QVPath& path);
  static std::vector<CCTextEntry> GeneateSentencesFromS2TOnly(const QVPath& s2tPath,
                                                              const QVPath& recPath);
  // Writes the SubRip file from captions in caption time; the number of cues written, -1
  // when the file could not be opened or written.
  static int WriteSubRipFile(const IQVTNContext& context, const QVPath& file,
                             const std::vector<CCTextEntry>& captions);
  static QVString GetformattedString(unsigned value);
  static QVString GetFormattedtime(unsigned ms);
};
