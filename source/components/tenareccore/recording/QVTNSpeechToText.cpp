// Captions for a run without interface: each recording's sound goes through the
// speech-to-text library, and the caption creator turns its output into the project's
// captions. Messages go to standard output, where the command line shows them.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/IQVTNHost.h"
#include "tenareccore/recording/QVTNSubtitleCreator.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVSubtitleMaker.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <iostream>
#include <string>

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
    QVTNSubtitleCreator::CreateSubtitleFromS2T(m_context);
  } catch (const QVTNException& e) {
    std::cout << e.GetReason().GetUTF8String() << std::endl;
    succeeded = false;
  }
  m_host.OnSTTFinished(succeeded);
}
