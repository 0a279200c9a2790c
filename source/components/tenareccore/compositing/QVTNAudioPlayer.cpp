/*
 * Builds the sound of a project and plays it or writes it out. Setup appends the audio of each
 * timeline clip to one master clip, with silence where there is none, and then cuts that master
 * into pieces with fades for the merged stream. GetAudioClip chooses between the two, depending on
 * whether a fade applies in the current renderer state, and Play starts what it returns. Setup has
 * to run first; Reload empties the master and runs it again, reusing files already imported
 * through m_importCache.
 */
#include "tenareccore/compositing/QVTNAudioPlayer.h"

#include "compositing/detail/QVTNBrandingAudio.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/records/QVTNAVEffectInitializationParams.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/records/QVTNVideoRendererState.h"

#include "QVAudioClip.h"
#include "QVAudioClipForMerger.h"
#include "QVAudioEditableClip.h"
#include "QVAudioEffectClip.h"
#include "QVMultiAudioClipMergedStream.h"
#include "QVWAVExporter.h"
#include "QVWAVImporter.h"

#include "IQVStream.h"
#include "QVAssert.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStateMachine.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <string>

namespace {

constexpr const char* kErrorInternal = "kQVErrorInternal";

// A timeline time in ms as a frame of the master clip, in single precision. 64 bits: any
// time a project may hold (up to 2^31 ms) gives a frame count far past 2^31.
int64_t ToFrames(int64_t ms) {
  // Adding 0.5 before the cast rounds to the nearest frame: 1000 ms gives 44100. Beyond 2^24
  // frames, a little over six minutes, a float no longer holds every whole number, so results
  // there move in steps of two frames or more.
  return static_cast<int64_t>(static_cast<float>(ms) * 0.001f * 44100.0f + 0.5f);
}

// The order of the arguments does not matter: 5000 and 2000 give 3000 either way. Subtracting in
// double keeps the difference from overflowing an int.
int RoundedDistance(int a, int b) {
  return static_cast<int>(std::fabs(static_cast<double>(a) - b) + 0.5);
}

// The pieces of the merged stream, cut from the master clip in timeline milliseconds.
class MergerPieces {
 public:
  // Only a reference to the master is kept, so this object must not outlive it.
  explicit MergerPieces(const QVAudioClip& master) : m_master(master) {}

  void Add(int64_t startMS, int64_t lengthMS, int64_t positionMS, QVAudioEffectEnum effect) {
    // The length is the difference of two rounded ends, not a rounded length, so neighbouring
    // pieces meet without gap or overlap. From 4 ms to 6 ms is 265 - 176 = 89 frames, while 2 ms
    // rounded alone would be 88.
    const int64_t first = ToFrames(startMS);
    std::shared_ptr<QVAudioClip> sub = m_master.SubClip(std::max<int64_t>(first, 0),
                                                        ToFrames(startMS + lengthMS) - first);
    if (!sub) QVTN_THROW(kErrorInternal);
    auto effectClip = std::make_shared<QVAudioEffectClip>(sub, effect, 0, -1);
    m_pieces.push_back(
        std::make_shared<QVAudioClipForMerger>(effectClip, ToFrames(positionMS), 1.0f));
  }

  // Moves the pieces out, so it is called once, after the last Add.
  QVMultiAudioClipMergedStream::Pieces Take() { return std::move(m_pieces); }

 private:
  const QVAudioClip& m_master;
  QVMultiAudioClipMergedStream::Pieces m_pieces;
};

}  // namespace

QVTNAudioPlayer::QVTNAudioPlayer(const IQVTNContext& context, const QVStateMachine& rendererState)
    : m_context(context), m_rendererState(rendererState) {
  // The importers report progress through SetImportCallback's callback alone; the
  // library's own import callback is not needed.
  m_plainImporter.reset(m_controller.GetWAVImporter(nullptr, this, false));
  // The last argument is what sets the two importers apart; ImportIfRequired and
  // ImportNoiseReduced choose between them.
  m_noiseReducingImporter.reset(m_controller.GetWAVImporter(nullptr, this, true));
  if (!m_plainImporter || !m_noiseReducingImporter) QVTN_THROW(kErrorInternal);
}

QVTNAudioPlayer::~QVTNAudioPlayer() {
  // A playback thread reads the clips that go first.
  m_controller.StopPlayBack(-1);
}

// Just stores the wish: sound already in the master clip stays as it is until Setup or Reload runs
// again.
void QVTNAudioPlayer::SetNoiseReduceEnabled(bool enabled) { m_noiseReduce = enabled; }

void QVTNAudioPlayer::SetImportCallback(IQVGeneralProgressCallBack* callback) {
  m_importCallback = callback;
  m_noiseReducingImporter->SetProgressCallBack(callback);
  m_plainImporter->SetProgressCallBack(callback);
}

// Clips are appended in the order of the entries, each filling its own length, so that a time on
// the timeline can be used as a time in the master clip. GenerateMergedEffectClip relies on this.
void QVTNAudioPlayer::Setup() {
  QV_LOG("QVTNAudioPlayer::Setup()...");
  for (const QVTNClipEntry& clip : m_context.GetClipEntries()) {
    QVString wavFile;
    QVString noiseReducedFile;
    bool noiseReduce = false;
    switch (clip.m_clipType) {
      case kClipTypeBrandBegin:
        wavFile = QVTNGetBrandingAudioFile(
            QVTNBrandingInfo::GetBeginBrandingVideoPath(m_context),
            !QVTNUtils::IsCustomPath(m_context.GetBrandingInfo().m_beginBrandVideo.m_value));
        break;
      case kClipTypeBrandEnd:
        wavFile = QVTNGetBrandingAudioFile(
            QVTNBrandingInfo::GetEndBrandingVideoPath(m_context),
            !QVTNUtils::IsCustomPath(m_context.GetBrandingInfo().m_endBrandVideo.m_value));
        break;
      case kClipTypeRecording: {
        QVFile folder(m_context.GetProjectFolder(), "mt");
        folder.Append(QVString("presentation_video").AppendNumber(clip.recordingNumber));
        wavFile = QVFile(folder, "SubAudioData.wav").GetPathString();
        noiseReducedFile = QVFile(folder, "NoiseReduced-SubAudioData.wav").GetPathString();
        // Only recordings can be noise-reduced; the branding cases leave the flag false.
        noiseReduce = m_noiseReduce;
        break;
      }
      default:
        QV_ASSERT_FAILED("Unknown clip.m_clipType");
        QVTN_THROW(kErrorInternal);
    }

    // The master is made with the first clip and then kept across reloads. A project without clips
    // leaves it null, which GenerateMergedEffectClip, GetAudioClip and WriteTo have to allow for.
    if (!m_masterClip) {
      m_masterClip.reset(m_controller.GetNewClip(QVAudioController::kClipInMemory));
      if (!m_masterClip) QVTN_THROW(kErrorInternal);
      m_masterClipEditor = std::make_unique<QVAudioEditableClip>(m_masterClip.get());
      // This single silent frame stays for good: Reload deletes from frame 2 on, and the first
      // clip is appended behind it.
      m_masterClipEditor->InsertSilenceAt(1, 1);
    }
    // Taken before inserting, so it marks where this clip begins for both the audio and the
    // silence patched in behind it.
    const int64_t masterFrames = m_masterClip->GetFrameCount();
    // Widened to 64 bits before the subtraction, so the difference cannot overflow an int.
    const int64_t clipFrames =
        ToFrames(static_cast<int64_t>(clip.videoTimeToMS) - clip.videoTimeFromMS);

    // A clip with no file name or no file on disk is not an error: silence of its full length
    // takes its place, so later clips keep their times.
    if (!wavFile.IsEmpty() && QVFileUtil::Exists(wavFile)) {
      const int id = ImportIfRequired(wavFile, noiseReducedFile, noiseReduce);
      std::shared_ptr<QVAudioClip> audio = m_controller.GetClip(id);
      if (!audio) QVTN_THROW(kErrorInternal);
      const int64_t inserted = m_masterClipEditor->InsertAt(
          masterFrames + 1, *audio, ToFrames(clip.videoTimeFromMS), ToFrames(clip.videoTimeToMS));
      if (inserted < 0) QVTN_THROW(kErrorInternal);
      // Audio shorter than its clip is filled up, or later clips would start early. A 2000 ms clip
      // needs 88200 frames; if 88000 were inserted, 200 silent ones follow. A shortage of one
      // frame is left, as rounding the two ends apart from the length can cause it.
      if (clipFrames - inserted > 1) {
        QV_LOG("Silence patch:%d", static_cast<int>(clipFrames - inserted));
        if (!m_masterClipEditor->InsertSilenceAt(masterFrames + inserted + 1,
                                                 clipFrames - inserted))
          QVTN_THROW(kErrorInternal);
      }
    } else if (!m_masterClipEditor->InsertSilenceAt(masterFrames + 1, clipFrames)) {
      QVTN_THROW(kErrorInternal);
    }
    QV_LOG("MasterDurationAfterInsert:%d",
           static_cast<int>(static_cast<double>(m_masterClip->GetFrameCount()) / 44100 * 1000 +
                            0.5));
  }
  // Both steps wait for the loop to end, because they work on the finished master clip.
  if (m_masterClip) m_masterClip->LoadThumbnail();
  GenerateMergedEffectClip();
  QV_LOG("QVTNAudioPlayer::Setup() OK");
}

// The key is the file that ends up being played, so the plain and the reduced sound of one
// recording are cached side by side and switching noise reduction back finds the earlier import. A
// hit does not look at the file again. An import that throws is not cached.
int QVTNAudioPlayer::ImportIfRequired(const QVString& wavFile, const QVString& noiseReducedFile,
                                      bool noiseReduce) {
  const std::clock_t started = std::clock();
  const QVString& key = noiseReduce ? noiseReducedFile : wavFile;
  const auto cached = m_importCache.find(key);
  if (cached != m_importCache.end()) return cached->second;

  const int id = noiseReduce ? ImportNoiseReduced(wavFile, noiseReducedFile)
                             : Import(*m_plainImporter, wavFile);
  // The number is in std::clock ticks of processor time, not milliseconds.
  QV_LOG("Audio Import Delay: %d", static_cast<int>(std::clock() - started));
  m_importCache[key] = id;
  return id;
}

// For imports that have no fallback: a refusal becomes an exception naming the file and the
// reason. Where another way remains, ImportNoiseReduced calls the importer directly and tests for
// -1.
int QVTNAudioPlayer::Import(QVWAVImporter& importer, const QVString& file) {
  const int id = importer.Import(file, 44100);
  if (id != -1) return id;
  QVTNException refused("kQVTNFileUnreadable", __FILE__, __LINE__);
  refused.SetDetail(QVString(("The sound file " + file.GetUTF8String() + " cannot be used: " +
                              importer.GetFailure() + ".")
                                 .c_str()));
  throw refused;
}

// The noise-reduced twin is the program's own file, made from the recording once and kept.
// One that is not a whole WAV file of the recording's length (cut short, planted, a pipe,
// or made from another take) does not stand for the recording: it is made again.
int QVTNAudioPlayer::ImportNoiseReduced(const QVString& wavFile,
                                        const QVString& noiseReducedFile) {
  // If the recording itself cannot be measured, the kept file is not considered, and the import of
  // the recording further down reports the failure.
  int64_t recordingFrames = 0;
  std::string reason;
  if (QVFileUtil::Exists(noiseReducedFile) &&
      QVWAVImporter::GetFrameCount(wavFile, recordingFrames, reason)) {
    int64_t reducedFrames = 0;
    if (QVWAVImporter::GetFrameCount(noiseReducedFile, reducedFrames, reason) &&
        reducedFrames == recordingFrames) {
      // The plain importer is used because this sound is already reduced. A -1 here leads to
      // making the file again, not to an exception.
      const int kept = m_plainImporter->Import(noiseReducedFile, 44100);
      if (kept != -1) return kept;
      reason = m_plainImporter->GetFailure();
    } else if (reason.empty()) {
      // An empty reason is taken to mean that both files could be measured and only their lengths
      // differ.
      reason = "it holds " + std::to_string(reducedFrames) + " frames, the recording " +
               std::to_string(recordingFrames);
    }
    QV_LOG("Noise Reducing: '%s' is made again: %s", noiseReducedFile.GetUTF8String().c_str(),
           reason.c_str());
  }
  QV_LOG("Noise Reducing...");
  const int reducedID = Import(*m_noiseReducingImporter, wavFile);
  std::shared_ptr<QVAudioClip> reduced = m_controller.GetClip(reducedID);
  if (!reduced) QVTN_THROW(kErrorInternal);
  QV_LOG("Noise Reducing OK ");
  std::unique_ptr<QVWAVExporter> exporter(
      m_controller.GetWAVExporter(QVAudioController::kExportPCM16, -1, -1, nullptr, nullptr));
  if (!exporter) QVTN_THROW(kErrorInternal);
  // The written file holds the same frames (16-bit PCM loses nothing): played from it,
  // a read is a plain read, not the recording's read with the gains applied again.
  if (exporter->ExportClip(noiseReducedFile, reduced.get(), 0, 0)) {
    QV_LOG("Noise Reducing Exported ");
    const int written = m_plainImporter->Import(noiseReducedFile, 44100);
    if (written != -1) return written;
  }
  QV_LOG("Noise Reducing: '%s' could not be written; the reduced sound is kept unsaved",
         noiseReducedFile.GetUTF8String().c_str());
  // The sound in memory is still usable, so a failed write or re-import does not stop the setup.
  return reducedID;
}

// The renderer state is read at the moment of the call. GenerateMergedEffectClip uses the answer
// of that moment for its pieces, while GetAudioClip asks afresh each time.
bool QVTNAudioPlayer::FadeApplies(int mode) const {
  return QVTNFadeApplies(static_cast<QVTNFadeMode>(mode),
                         static_cast<QVTNVideoRendererState>(m_rendererState.Get()));
}

// Pieces keep their master time as their position in the stream, apart from the lead-in of a
// cross-fade, which is moved back over the previous segment's fade-out. Trimmed stretches are
// therefore not closed up: the stream runs on the same untrimmed time as the master clip.
void QVTNAudioPlayer::GenerateMergedEffectClip() {
  if (!m_masterClip) return;
  const QVTNAVEffectInitializationParams& fades = m_context.GetAVEffectInitializationParams();
  const int fadeMS = static_cast<int>(fades.m_normalFadeDurationMS);
  const int crossMS = static_cast<int>(fades.m_crossFadeDurationMS);
  MergerPieces pieces(*m_masterClip);

  // Branding regions.
  const QVTNSwitchOverEntrySet& switchOvers = m_context.GetSwitchOverEntries();
  const bool brandingFade = FadeApplies(fades.m_audioBrandingFadeMode);
  for (auto it = switchOvers.begin(); it != switchOvers.end(); ++it) {
    if (it->m_type != kQVTNSwitchOverNoLayout) continue;
    const auto next = std::next(it);
    // A branding region lasts until the next switch-over of whatever type, or to the end of the
    // project when it is the last.
    const int end = next == switchOvers.end() ? static_cast<int>(m_context.GetProjectDuration())
                                              : next->m_timeMs;
    const int start = it->m_timeMs;
    const int length = RoundedDistance(end, start);
    // Both fades must fit. With 1000 ms fades, a region from 0 to 5000 becomes a fade-in at 0,
    // 3000 ms unchanged from 1000 and a fade-out at 4000. At exactly 2000 ms the middle is empty
    // and skipped; anything shorter plays without fades.
    if (brandingFade && length >= 2 * fadeMS) {
      pieces.Add(start, fadeMS, start, kQVAudioEffectFadeIn);
      const int middle = length - 2 * fadeMS;
      if (middle != 0) pieces.Add(start + fadeMS, middle, start + fadeMS, kQVAudioEffectNone);
      const int tail = start + fadeMS + middle;
      pieces.Add(tail, fadeMS, tail, kQVAudioEffectFadeOut);
    } else if (length != 0) {
      pieces.Add(start, length, start, kQVAudioEffectNone);
    }
  }

  // Recording segments between trims.
  const int firstRecordingMS = QVTNUtils::GetTimeAfterSkippingTrimmedRegionMS(
      m_context, QVTNUtils::GetTimeAfterSkippingBrandingRegionMS(m_context, 0));
  const int recordingEndMS = QVTNUtils::GetTrimmedRecordingVideoEndTimeMS(m_context);
  const bool trimCrossFade = FadeApplies(fades.m_audioTrimCrossFadeMode);
  // The recording fades in once and out once, however many segments the trims leave; each flag is
  // cleared when its fade is placed.
  bool pendingFadeIn = FadeApplies(fades.m_audioRecordingFadeMode);
  bool pendingFadeOut = pendingFadeIn;
  int lastCrossFadeMS = 0;

  // `s` and `e` are copies that move inwards as fades are cut off the ends, so what lies between
  // them at the end is the part without effect.
  auto addSegment = [&](int s, int e) {
    const int length = RoundedDistance(s, e);
    // The room the outer fades need: with 1000 ms fades, a segment reaching from the start to the
    // end of the recording needs 2000, one touching a single end 1000, an inner one 0.
    const int fadeNeed = (s == firstRecordingMS ? fadeMS : 0) + (e == recordingEndMS ? fadeMS : 0);
    const bool crossFadePossible = trimCrossFade && length >= 2 * crossMS;
    if (pendingFadeIn && length >= fadeNeed) {
      pieces.Add(s, fadeMS, s, kQVAudioEffectFadeIn);
      s += fadeMS;
      pendingFadeIn = false;
    } else if (s != firstRecordingMS && crossFadePossible) {
      // The cross-fade's lead-in comes from inside the trimmed stretch and plays where the
      // previous segment's fade-out began, so the two overlap.
      pieces.Add(s - crossMS, crossMS, lastCrossFadeMS, kQVAudioEffectFadeIn);
    }
    if (pendingFadeOut && e == recordingEndMS && length >= fadeNeed) {
      pieces.Add(e - fadeMS, fadeMS, e - fadeMS, kQVAudioEffectFadeOut);
      e -= fadeMS;
      pendingFadeOut = false;
    } else if (crossFadePossible) {
      // With a 500 ms cross-fade and a trim from 10000 to 15000, this fade-out covers 9500 to
      // 10000 and lastCrossFadeMS becomes 9500. The next segment, if long enough, plays 14500 to
      // 15000 from that same position.
      pieces.Add(e - crossMS, crossMS, e - crossMS, kQVAudioEffectFadeOut);
      e -= crossMS;
      lastCrossFadeMS = e;
    }
    // Measured after the ends have moved: a segment from 0 to 8000 with 1000 ms fades at both ends
    // leaves 1000 to 7000.
    const int middle = RoundedDistance(s, e);
    if (middle != 0) pieces.Add(s, middle, s, kQVAudioEffectNone);
  };

  int pos = firstRecordingMS;
  // Without trim cross-fades the trims are ignored and the recording is one segment, trimmed
  // stretches included.
  if (trimCrossFade) {
    for (const QVTNTrimEntry& trim : m_context.GetTrimEntries()) {
      // `pos` is the end of the previous trim, so the entries must come in order of start time. A
      // trim of 2000 ms at 5000 in a recording from 0 to 20000 gives 0 to 5000 here and 7000 to
      // 20000 after the loop. Trims that touch leave no segment between them.
      if (pos < trim.startTimeMS) addSegment(pos, trim.startTimeMS);
      pos = trim.startTimeMS + trim.durationMS;
    }
  }
  if (pos < recordingEndMS) addSegment(pos, recordingEndMS);

  m_mergedStream =
      std::make_unique<QVMultiAudioClipMergedStream>(m_controller, pieces.Take(), 0);
}

void QVTNAudioPlayer::Reload() {
  if (!m_masterClipEditor) {
    QV_ASSERT_FAILED("Reload() ! m_pAudioMasterClipEditor.get()");
    return;
  }
  // Playback has to end first: it may be reading the frames deleted here or the merged stream that
  // Setup replaces.
  m_controller.StopPlayBack(-1);
  const int64_t frames = m_masterClip->GetFrameCount();
  // Frame 1 is the silent one Setup put in, so the clips are appended at the same place as the
  // first time.
  if (frames >= 2) m_masterClipEditor->DeleteFrames(2, frames);
  Setup();
}

void QVTNAudioPlayer::Play(double seconds) {
  IQVAudioPlaybackClip* clip = GetAudioClip();
  if (!clip) return;
  // Stopping comes before the range check, so a time outside the clip still ends what was playing.
  m_controller.StopPlayBack(-1);
  const int length = clip->GetLengthInSamples();
  // Written as a negated test so that a NaN time is refused as well.
  const float duration = clip->GetLengthInSeconds();
  // A time past the end has nothing left to play (and would overflow the position).
  if (!(seconds >= 0 && seconds <= duration) || length <= 0 || duration <= 0) return;
  // Maps the time to a position counted from 1: 0 seconds gives 1 and the full duration gives
  // `length`. Halfway through 441000 samples gives 220501.
  const int start = static_cast<int>(seconds / duration * (length - 1) + 0.5) + 1;
  m_controller.StartPlayBackOnDefaultDevice(clip, start, length, nullptr);
}

void QVTNAudioPlayer::Stop() { m_controller.StopPlayBack(-1); }

// One fade that applies is enough to choose the merged stream. Either result may be null before
// Setup, and the player keeps ownership; Setup replaces the merged stream, so the pointer should
// not be held across a Reload.
IQVAudioPlaybackClip* QVTNAudioPlayer::GetAudioClip() {
  const QVTNAVEffectInitializationParams& fades = m_context.GetAVEffectInitializationParams();
  if (FadeApplies(fades.m_audioBrandingFadeMode) || FadeApplies(fades.m_audioRecordingFadeMode) ||
      FadeApplies(fades.m_audioTrimCrossFadeMode))
    return m_mergedStream.get();
  return m_masterClip.get();
}

void QVTNAudioPlayer::WriteTo(const QVFile& file) {
  if (!m_masterClip) QVTN_THROW(kErrorInternal);
  std::unique_ptr<IQVStream> stream(
      QVStreamUtil::CreateFileStreamWrite(file, 2, 1061109567, 1061109567));
  if (!stream) QVTN_THROW(kErrorInternal);
  // The three results are collected before any is tested, so the stream is flushed and closed even
  // when writing failed.
  const bool written = m_controller.WriteTo(stream.get());
  const bool flushed = stream->Flush();
  const bool closed = stream->Close();
  if (!written || !flushed || !closed) QVTN_THROW(kErrorInternal);
}
