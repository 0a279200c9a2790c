// Turns speech-to-text output into closed captions and keeps a project's caption files in
// step with its closed-caption entries: per recording "RecClosedCaption.txt" (recording
// time), the project's "ClosedCaption.txt" (caption time, from the first recording clip)
// and a SubRip file (published time). Stateless; every file's text is UTF-8.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <string>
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

class TENARECCORE_EXPORT QVTNSubtitleCreator {
 public:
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
  // The caption file's text once captions made elsewhere (`made`, in that file's layout) join
  // those of `captionFile`: its captions stay and the made ones join where none shows, in the
  // order of their starts. Without captions in the file, `made` as it came.
  static std::string CaptionFileJoinedWith(const QVPath& captionFile, const std::string& made);
  // Rewrites "ClosedCaption.txt" from the closed-caption entries (empty without entries;
  // none is made then where there was none); false when the file could not be written.
  static bool GenerateClosedCaptionTimeFile(const IQVTNContext& context);
  // Rewrites every recording's "RecClosedCaption.txt" from the closed-caption entries, in
  // the recording's own time (nothing without entries).
  static void ReGenerateEachVideoClosedCaptionTimeFile(const IQVTNContext& context);
  // Writes "<publish folder name>.srt" in the publish folder from "ClosedCaption.txt".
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
