/*
 * Recognises speech in a list of recordings, one after another, on a thread of its own. Start
 * launches Work, which publishes progress in thousandths, gathers the failures and finally marks
 * the run done; the failures are meant to be read after that. Cancelling is cooperative, through a
 * flag that Work and the recogniser's progress callback check.
 */
#include "tenareccore/recording/QVTNSpeechToTextRun.h"

#include "QVSubtitleMaker.h"

#include "QVLogger.h"

#include <algorithm>
#include <system_error>
#include <utility>

QVTNSpeechToTextRun::QVTNSpeechToTextRun(std::vector<Recording> recordings,
                                         const QVString& language, const QVString& model)
    : m_recordings(std::move(recordings)), m_language(language), m_model(model) {}

QVTNSpeechToTextRun::~QVTNSpeechToTextRun() {
  Cancel();
  // Destroying a std::thread that is still joinable ends the program, so this waits until Work
  // notices the cancel.
  if (m_thread.joinable()) m_thread.join();
}

bool QVTNSpeechToTextRun::Start() {
  try {
    m_thread = std::thread(&QVTNSpeechToTextRun::Work, this);
    return true;
  } catch (const std::system_error& error) {
    QV_LOG("QVTNSpeechToTextRun: no thread: %s", error.what());
    m_failed = m_recordings;
    m_done = true;
    return false;
  }
}

void QVTNSpeechToTextRun::Cancel() { m_cancel = true; }

void QVTNSpeechToTextRun::Work() {
  const size_t count = m_recordings.size();
  for (size_t i = 0; i < count && !m_cancel.load(); ++i) {
    const Recording& recording = m_recordings[i];
    // Each recording is an equal share of the run.
    const auto progress = [&](double shareDone) {
      // With four recordings, the second (i = 1) half done gives (1 + 0.5) / 4 = 0.375, stored as
      // 375.
      const double share = (static_cast<double>(i) + std::clamp(shareDone, 0.0, 1.0)) /
                           static_cast<double>(count);
      m_permille = static_cast<int>(share * 1000.0);
      return !m_cancel.load();
    };
    // A failure leaves this recording without output, so the next run tries it again.
    bool recognised = false;
    // Stands if the recogniser throws before its own reason can be fetched.
    std::string failure = "the recogniser raised an error";
    try {
      QVSubtitleMaker maker;
      recognised = maker.GenerateS2ToutputFile(recording.sound, recording.output, m_language,
                                               m_model, recording.script, progress);
      failure = maker.GetFailure();
    } catch (...) {
      // Nothing may escape the thread; the recording counts as failed.
      QV_LOG("QVTNSpeechToTextRun: recording %u: the recogniser raised an error",
             recording.number);
    }
    // A recording cut short by a cancel is not a failure.
    if (!recognised && !m_cancel.load()) {
      m_failed.push_back(recording);
      m_failed.back().failure = failure;
    }
  }
  if (!m_cancel.load()) m_permille = 1000;
  m_done = true;
}
