// Captions from the recordings' speech: the recogniser works on a run's own thread over
// paths gathered here; its timed words become the project's captions on this thread,
// through the caption creator, once the run is done.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/recording/QVTNSpeechToTextRun.h"
#include "tenareccore/recording/QVTNSubtitleCreator.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each recording that has neither recognised words nor a caption file of its own, and has
// its sound.
std::vector<QVTNSpeechToTextRun::Recording> RecordingsToRecognise(QVTNContext& context) {
  std::vector<QVTNSpeechToTextRun::Recording> recordings;
  for (unsigned number = 1; number <= context.GetSubRecordingCount(); ++number) {
    const QVPath folder = QVTNUtils::GenerateRecordingFolderPath(context, number);
    const auto in = [&](const char* name) {
      QVPath path = folder;
      path.Append(name);
      return path;
    };
    const QVPath sound = in("SubAudioData.wav");
    const QVPath output = in("S2Toutput.txt");
    if (QVFileUtil::Exists(in("RecClosedCaption.txt")) || QVFileUtil::Exists(output) ||
        !QVFileUtil::Exists(sound)) {
      continue;
    }
    QVPath script = folder;
    script.Append("script");
    script.Append("Script.txt");
    recordings.push_back({number, sound.GetPathString(), output.GetPathString(),
                          QVFileUtil::Exists(script) ? script.GetPathString() : QVString(),
                          std::string()});
  }
  return recordings;
}

}  // namespace

void QVTN::StartCaptionsFromSpeech(bool keepCaptions) {
  if (m_speechRun) QVTN_THROW("kQVErrorInternal");
  const QVPath folder = m_context.GetProjectFolder().GetPath();
  if (folder.IsEmpty() || !QVFileUtil::Exists(folder)) QVTN_THROW("kQVTNExceptionProjectNotFound");
  // The run rewrites the caption file: one that was not read whole is not replaced, and the
  // person is told so before the recogniser spends its time.
  QVTNSubtitleCreator::ReadCaptionFileForRewrite(m_context);
  const QVTNCmdOptions& options = m_context.GetCmdOptions();
  m_speechRun = std::make_unique<QVTNSpeechToTextRun>(
      RecordingsToRecognise(m_context), options.m_languageID, options.m_languageModelPath);
  m_speechKeepsCaptions = keepCaptions;
  // Without a thread the run is done at once, every recording failed.
  m_speechRun->Start();
}

QVTN::SpeechToTextState QVTN::PollCaptionsFromSpeech(int& percent) const {
  percent = 0;
  if (!m_speechRun) return SpeechToTextState::kNone;
  percent = m_speechRun->PercentDone();
  return m_speechRun->IsDone() ? SpeechToTextState::kDone : SpeechToTextState::kRunning;
}

void QVTN::CancelCaptionsFromSpeech() {
  if (m_speechRun) m_speechRun->Cancel();
}

int QVTN::FinishCaptionsFromSpeech() {
  if (!m_speechRun || !m_speechRun->IsDone()) QVTN_THROW("kQVErrorInternal");
  const std::unique_ptr<QVTNSpeechToTextRun> run = std::move(m_speechRun);
  if (run->IsCancelled()) return kSpeechToTextCancelled;
  for (const QVTNSpeechToTextRun::Recording& failed : run->Failed()) {
    std::cout << "Speech to text failed for recording " << failed.number << " ("
              << failed.sound.GetUTF8String() << ")"
              << (failed.failure.empty() ? std::string() : ": " + failed.failure) << std::endl;
  }
  if (!run->Failed().empty()) return -1;

  // A caption without words would show nothing.
  std::vector<CCProjectEntry> recognised;
  for (CCProjectEntry& caption : QVTNSubtitleCreator::CaptionsFromS2T(m_context)) {
    std::string text = caption.text.GetUTF8String();
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    caption.text = QVString(text);
    if (caption.end > caption.start && !text.empty()) recognised.push_back(caption);
  }
  if (recognised.empty()) return 0;

  QVTNGenericTextEntriesManager& manager = m_context.GetClosedCaptionManager();
  // The captions change whole or not at all.
  const QVTNGenericTextEntrySet before = manager.GetEntries();
  try {
    std::vector<CCProjectEntry> held;
    if (m_speechKeepsCaptions) {
      for (const QVTNGenericTextEntry& entry : before) {
        const unsigned start = static_cast<unsigned>(entry.startTimeMS);
        held.push_back({start, start + static_cast<unsigned>(entry.durationMS), QVString(),
                        entry.recordingNumber});
      }
    } else {
      manager.SetEntries(std::make_unique<QVTNGenericTextEntrySet>());
    }
    for (const CCProjectEntry& caption : QVTNSubtitleCreator::WhereNoneShows(held, recognised)) {
      manager.Add(static_cast<int>(caption.start), static_cast<int>(caption.end - caption.start),
                  {caption.text}, caption.recording);
    }
    if (!QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(m_context)) {
      QVTN_THROW("kQVTNSaveFileError");
    }
  } catch (...) {
    // The captions stay those the caption file holds.
    manager.SetEntries(std::make_unique<QVTNGenericTextEntrySet>(before));
    throw;
  }
  return static_cast<int>(recognised.size());
}
