/*
 * Finds recordings whose media files run out before the talk stops playing them, and returns a
 * notice for each such file. The timeline is walked once to group the clips by recording, each
 * with its start in the talk. Every recording's screen, camera and sound files are then measured
 * against those clips. The overrun of each clip has the trimmed stretches cut out, and what is
 * left is summed and compared with a tolerance. Files that are missing or do not read are passed
 * over.
 */
#include "tenareccore/project/QVTNRecordingMediaEnds.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVMP4ReaderUtils.h"
#include "QVPath.h"
#include "QVWAVImporter.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

enum class Medium { kScreen, kCamera, kSound };

// The video's pictures in ms, or -1 when the file is missing or holds no video that reads.
int64_t PicturesMS(const QVPath& file) {
  if (!QVFileUtil::Exists(file)) return -1;
  QVMP4StreamLengths lengths;
  if (!QVMP4ReaderUtils::GetStreamLengths(QVFile(file), &lengths, nullptr)) return -1;
  return std::llround(lengths.videoSeconds * 1000.0);
}

// The sound's whole frames in ms as the editing audio plays them, or -1 when the file is
// missing or is no sound that imports.
int64_t SoundMS(const QVPath& file) {
  if (!QVFileUtil::Exists(file)) return -1;
  int64_t frames = 0;
  std::string reason;
  if (!QVWAVImporter::GetFrameCount(QVString(file.GetUTF8Path().c_str()), frames, reason)) {
    return -1;
  }
  // Multiplying before dividing keeps the milliseconds: 66150 frames give 1500. A part of a
  // millisecond is dropped.
  return frames * 1000 / 44100;
}

// "12.3 s": to the nearest tenth.
std::string Seconds(int64_t ms) {
  // Adding half a tenth rounds to nearest: 12349 ms gives 123 tenths, 12350 ms gives 124.
  const int64_t tenths = (ms + 50) / 100;
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%" PRId64 " s", tenths / 10, tenths % 10);
  return text;
}

// A stretch of the talk, in ms.
struct Span {
  int64_t from;
  int64_t to;
};

// The clips of one recording, each with where it starts in the talk.
struct PlacedClip {
  // Borrowed from the context's clip list, so that list must not change while this is in use.
  const QVTNClipEntry* clip;
  int64_t talkMS;
};

// The stretches of `span` that a trim does not take out of what is played and published.
void AddUntrimmed(const Span& span, const QVTNTrimEntrySet& trims, std::vector<Span>& spans) {
  // Start of what is still undecided; it moves past each trim. A span of 10000 to 20000 with trims
  // 8000 to 11000 and 15000 to 16000 leaves 11000 to 15000 and 16000 to 20000.
  int64_t from = span.from;
  for (const QVTNTrimEntry& trim : trims) {
    // Stopping here relies on the trims being ordered by start time.
    if (trim.startTimeMS >= span.to) break;
    if (trim.EndTimeMS() <= from) continue;
    if (trim.startTimeMS > from) spans.push_back({from, trim.startTimeMS});
    from = std::max<int64_t>(from, trim.EndTimeMS());
  }
  // A trim that reaches the span's end leaves nothing to add.
  if (from < span.to) spans.push_back({from, span.to});
}

void Measure(const QVPath& file, Medium medium, const std::vector<PlacedClip>& clips,
             const QVTNTrimEntrySet& trims, std::vector<QVTNException>& notices) {
  const int64_t endMS = medium == Medium::kSound ? SoundMS(file) : PicturesMS(file);
  // Only -1 is skipped; a length of 0 is a readable file and goes on to be measured.
  if (endMS < 0) return;
  // The parts of the talk past the file's end that are played, joined where one follows
  // another.
  int64_t playedToMS = 0;
  std::vector<Span> pieces;
  for (const PlacedClip& placed : clips) {
    const QVTNClipEntry& clip = *placed.clip;
    // In the file's own time, unlike the spans, which are in the talk's time.
    playedToMS = std::max<int64_t>(playedToMS, clip.videoTimeToMS);
    if (clip.videoTimeToMS <= endMS) continue;
    // With the file ending at 8000, a clip playing 5000 to 10000 and placed at 20000 lacks media
    // from 23000. A clip that begins past the file's end lacks it from its own start.
    const int64_t from = placed.talkMS + std::max<int64_t>(endMS, clip.videoTimeFromMS) -
                         clip.videoTimeFromMS;
    AddUntrimmed({from, placed.talkMS + clip.LengthMS()}, trims, pieces);
  }
  std::vector<Span> spans;
  int64_t standsMS = 0;
  for (const Span& piece : pieces) {
    standsMS += piece.to - piece.from;
    // The clips come in talk order, so comparing with the last span is enough. A trim between two
    // pieces keeps them apart.
    if (!spans.empty() && spans.back().to == piece.from) {
      spans.back().to = piece.to;
    } else {
      spans.push_back(piece);
    }
  }
  // The tolerance applies to the sum, so several short stretches can together bring a notice.
  if (standsMS <= kQVTNMediaEndsEarlyToleranceMS) return;
  std::string when;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) when += i + 1 == spans.size() ? " and " : ", ";
    when += "from " + Seconds(spans[i].from) + " to " + Seconds(spans[i].to);
  }
  const char* what = medium == Medium::kScreen   ? "screen"
                     : medium == Medium::kCamera ? "camera"
                                                 : "sound";
  std::string detail = "The " + std::string(what) + " recording '" + file.GetUTF8Path() + "' ";
  detail += endMS == 0 && medium == Medium::kSound ? "holds no sound"
                                                   : "ends at " + Seconds(endMS);
  detail += ", but the talk plays it to " + Seconds(playedToMS) + ": ";
  detail += medium == Medium::kSound
                ? "the talk is silent for " + Seconds(standsMS)
                : "its last picture stands still for " + Seconds(standsMS);
  detail += ", " + when + " of the talk.";
  QVTNException notice("kQVTNRecordingEndsEarly", __FILE__, __LINE__);
  notice.SetDetail(QVString(detail.c_str()));
  QV_LOG("Recording media: %s", detail.c_str());
  notices.push_back(notice);
}

}  // namespace

std::vector<QVTNException> QVTNFindMediaEndingEarly(const IQVTNContext& context) {
  std::map<int, std::vector<PlacedClip>> recordings;
  int64_t talkMS = 0;
  for (const QVTNClipEntry& clip : context.GetClipEntries()) {
    if (clip.m_clipType == kClipTypeRecording && clip.recordingNumber >= 0) {
      recordings[clip.recordingNumber].push_back({&clip, talkMS});
    }
    // Clips of other kinds count too, since they push later recordings back in the talk.
    talkMS += clip.LengthMS();
  }
  const QVTNTrimEntrySet& trims = context.GetTrimEntries();
  std::vector<QVTNException> notices;
  for (const auto& [number, clips] : recordings) {
    const QVPath folder =
        QVTNUtils::GenerateRecordingFolderPath(context, static_cast<unsigned>(number));
    if (context.HasPresentation()) {
      Measure(QVPath(folder).Append("SubRecordingVideo.mp4"), Medium::kScreen, clips, trims,
              notices);
    }
    if (context.HasPresenter()) {
      Measure(QVTNUtils::GenerateRecordedPresenterFilePath(context, number), Medium::kCamera,
              clips, trims, notices);
    }
    Measure(QVPath(folder).Append("SubAudioData.wav"), Medium::kSound, clips, trims, notices);
  }
  return notices;
}
