// Captions for a run without interface: each recording's sound goes through the
// speech-to-text library, and the caption creator turns its output into the project's
// captions. Messages go to standard output, where the command line shows them.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/IQVTNHost.h"
#include "tenareccore/recording/QVTNSubtitleCreator.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVSubtitleMaker.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <iostream>
#include <memory>
#include <string>

bool QVTN::RecogniseRecordings() {
  bool succeeded = true;
  const QVTNCmdOptions& options = m_context.GetCmdOptions();
  for (unsigned number = 1; number <= m_context.GetSubRecordingCount(); ++number) {
    const QVPath recording = QVTNUtils::GenerateRecordingFolderPath(m_context, number);
    const auto in = [&](const char* name) {
      QVPath path = recording;
      path.Append(name);
      return path;
    };
    const QVPath sound = in("SubAudioData.wav");
    const QVPath output = in("S2Toutput.txt");
    if (QVFileUtil::Exists(in("RecClosedCaption.txt")) || QVFileUtil::Exists(output) ||
        !QVFileUtil::Exists(sound)) {
      continue;
    }
    QVPath script = recording;
    script.Append("script");
    script.Append("Script.txt");
    QVSubtitleMaker maker;
    // A failure leaves this recording without output, so the next run tries it again.
    if (!maker.GenerateS2ToutputFile(sound.GetPathString(), output.GetPathString(),
                                     options.m_languageID, options.m_languageModelPath,
                                     QVFileUtil::Exists(script) ? script.GetPathString()
                                                                : QVString())) {
      std::cout << "Speech to text failed for recording " << number << " ("
                << sound.GetPathString().GetUTF8String() << ")" << std::endl;
      succeeded = false;
    }
  }
  return succeeded;
}

void QVTN::OnGenerateSTT() {
  const QVPath folder = m_context.GetProjectFolder().GetPath();
  if (folder.IsEmpty() || !QVFileUtil::Exists(folder)) {
    std::cout << "Project does not exist !" << std::endl;
    return;
  }
  bool succeeded = true;
  try {
    QVPath captions = folder;
    captions.Append("ClosedCaption.txt");
    if (QVFileUtil::Exists(captions)) QVFileUtil::DeleteFile(captions);
    succeeded = RecogniseRecordings();
    QVTNSubtitleCreator::CreateSubtitleFromS2T(m_context);
  } catch (const QVTNException& e) {
    std::cout << e.GetReason().GetUTF8String() << std::endl;
    succeeded = false;
  }
  m_host.OnSTTFinished(succeeded);
}

int QVTN::MakeCaptionsFromSpeech(bool keepCaptions) {
  const QVPath folder = m_context.GetProjectFolder().GetPath();
  if (folder.IsEmpty() || !QVFileUtil::Exists(folder)) QVTN_THROW("kQVTNExceptionProjectNotFound");
  if (!RecogniseRecordings()) return -1;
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
    if (keepCaptions) {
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
