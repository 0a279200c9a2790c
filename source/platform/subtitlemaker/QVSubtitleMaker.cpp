#include "QVSubtitleMaker.h"

#include "QVSubtitleMakerTesting.h"
#include "detail/QVSpeechAudio.h"
#include "detail/QVSpeechLoad.h"
#include "detail/QVSpeechPieces.h"
#include "detail/QVSpeechRecognizer.h"
#include "detail/QVSpeechScript.h"
#include "detail/QVSpeechWorkers.h"

#include "QVAudioClip.h"
#include "QVAudioController.h"
#include "QVAudioFormat.h"
#include "QVWAVImporter.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVStreamUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

struct TestingState {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  int failures = 0;
  int workers = 0;
  int started = 0;  // the workers the last run started
  std::vector<QVSubtitleMakerCall> calls;
};

TestingState& Testing() {
  static TestingState state;
  return state;
}

bool ShouldFailForTesting() {
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.failures == 0) return false;
  if (state.failures > 0) --state.failures;
  return true;
}

// False when the call was told to stop while held.
bool WaitWhileHeldForTesting(const QVSubtitleMaker::Progress& progress) {
  TestingState& state = Testing();
  std::unique_lock<std::mutex> lock(state.mutex);
  while (state.held) {
    if (progress && !progress(0.0)) return false;
    state.released.wait_for(lock, std::chrono::milliseconds(10));
  }
  return true;
}

// Hands the sound to `window` a second at a time, converted to the recogniser's 16 kHz mono;
// false with the reason when it cannot be converted or `window` says stop.
bool ForEachSpeechWindow(const QVAudioClip& clip,
                         const std::function<bool(const std::vector<int16_t>&)>& window,
                         std::string& reason) {
  std::unique_ptr<QVSpeechResampler> resampler = QVSpeechResampler::Create(reason);
  if (!resampler) return false;
  const int64_t frames = clip.GetFrameCount();
  std::vector<int16_t> stereo(static_cast<size_t>(kQVAudioClipSampleRate) * 2);
  std::vector<int16_t> speech;
  for (int64_t first = 0; first < frames; first += kQVAudioClipSampleRate) {
    const int64_t count = std::min<int64_t>(kQVAudioClipSampleRate, frames - first);
    clip.ReadFrames(first, count, stereo.data());
    if (!resampler->Convert(stereo.data(), count, speech, reason)) return false;
    if (!window(speech)) return false;
  }
  return resampler->Flush(speech, reason) && window(speech);
}

bool ReadScript(const QVString& script, std::string& text) {
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(QVPath(script)));
  if (!stream) return false;
  text.assign(static_cast<size_t>(stream->GetSize()), '\0');
  if (stream->Read(text.data(), text.size()) != text.size()) return false;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return true;
}

std::string TokenLines(const std::vector<QVSpeechToken>& tokens) {
  std::string text;
  for (const QVSpeechToken& token : tokens) {
    text += std::to_string(token.startMS) + "\t" + std::to_string(token.durationMS) + "\t" +
            token.token + "\t" + (token.fromScript ? "1" : "0") + "\n";
  }
  return text;
}

// The memory the system can still give without swapping, in MB: its MemAvailable, or where
// that is not told, the memory free. 0 when neither is known.
long AvailableMB() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    long kib = 0;
    if (std::sscanf(line.c_str(), "MemAvailable: %ld kB", &kib) == 1) return kib / 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? pages / (1024 * 1024 / pageSize) : 0;
}

// The cores this thread, and the workers it starts, may run on: its affinity mask (a process
// pinned to a few cores, or a container given a few, has fewer than the machine), or the
// machine's where the mask cannot be read.
int CoresAllowed() {
  for (int cpus = 1024; cpus <= 1 << 16; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return std::max(1, count);
    if (errno != EINVAL) break;  // EINVAL: a mask larger than `cpus`
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The workers a run may use: one per core it may run on, as many as the memory available
// allows (each starts only when a piece waits for it). A
// recogniser holds about 110 MB resident (the n-gram model, the dictionary and the search
// over them, measured in the optimised build), and the recognisers take at most half of what
// the system has available, so that the rest of the program and the machine keep the other
// half. A test may ask for another number.
int WorkerCount() {
  constexpr long kRecogniserMB = 110;
  int asked = 0;
  {
    TestingState& state = Testing();
    std::lock_guard<std::mutex> lock(state.mutex);
    asked = state.workers;
  }
  if (asked > 0) return asked;
  const int cores = CoresAllowed();
  const long byMemory = std::max(1L, AvailableMB() / 2 / kRecogniserMB);
  return static_cast<int>(std::min<long>(cores, byMemory));
}

// One recognition of the sound: reports the share done to `progress` (about every 100 ms
// while it waits, and whenever a piece is done), and writes the tokens, in order, as the
// pieces are done.
class Run {
 public:
  Run(const QVSubtitleMaker::Progress& progress, std::string& reason)
      : m_progress(progress), m_reason(reason) {}

  bool Report(double share) {
    if (m_stopped) return false;
    const auto now = std::chrono::steady_clock::now();
    if (share <= m_lastShare && now - m_lastReport < std::chrono::milliseconds(100)) return true;
    m_lastShare = std::max(m_lastShare, share);
    m_lastReport = now;
    if (!m_progress || m_progress(m_lastShare)) return true;
    m_stopped = true;
    m_reason = "stopped before its end";
    return false;
  }

  bool Recognize(const QVAudioClip& clip, const std::string& model, const std::string& script,
                 const QVString& output) {
    if (!Report(0.0)) return false;
    const std::vector<QVSpeechSentence> asked = QVSplitScriptSentences(script);
    // The first recogniser loads while the first pass reads the sound. A stop does not wait
    // for it: the load is dropped and ends on its own thread.
    QVSpeechLoad load(model, asked);
    std::unique_ptr<QVSpeechRecognizer> recognizer;
    std::vector<QVSpeechSentence> sentences;
    bool loaded = false;
    // False once the load failed; `wait` says whether to wait for its end.
    const auto takeLoad = [&](bool wait) {
      if (loaded) return recognizer != nullptr;
      while (!load.WaitFor(std::chrono::milliseconds(wait ? 20 : 0))) {
        if (!wait) return true;
        if (!Report(0.0)) return false;
      }
      loaded = true;
      std::vector<std::string> notes;
      recognizer = load.Take(sentences, notes, m_reason);
      for (const std::string& note : notes) QV_LOG("QVSubtitleMaker: %s", note.c_str());
      return recognizer != nullptr;
    };

    // The first pass: how loud the speech and the quiet are.
    QVSpeechLevels levels;
    const auto measure = [&](const std::vector<int16_t>& speech) {
      levels.Add(speech.data(), speech.size());
      return Report(0.0) && takeLoad(false);
    };
    if (!ForEachSpeechWindow(clip, measure, m_reason) || !takeLoad(true)) return false;
    m_samples = levels.Samples();

    m_output.reset(QVStreamUtil::CreateFileStreamReplace(QVPath(output)));
    if (!m_output) return WriteFailed(output);
    double threshold = 0;
    if (levels.SpeechThreshold(threshold)) {
      QVSpeechWorkers workers(std::move(recognizer), std::move(sentences), model, asked,
                              WorkerCount());
      // However the run ends, the workers it started are there to be told.
      struct Started {
        const QVSpeechWorkers& workers;
        ~Started() {
          TestingState& state = Testing();
          std::lock_guard<std::mutex> lock(state.mutex);
          state.started = workers.Started();
        }
      } started{workers};
      const auto goOn = [&] { return TakeDone(workers); };
      QVSpeechPieceFinder finder(threshold);
      std::vector<QVSpeechPiece> pieces;
      const auto handOver = [&] {
        for (QVSpeechPiece& piece : pieces) {
          if (!workers.Add(std::move(piece), goOn)) return false;
        }
        pieces.clear();
        return TakeDone(workers);
      };
      const auto cut = [&](const std::vector<int16_t>& speech) {
        finder.Add(speech.data(), speech.size(), pieces);
        return handOver();
      };
      if (!ForEachSpeechWindow(clip, cut, m_reason)) return SetFailure(workers);
      finder.Finish(pieces);
      if (!handOver() || !workers.Finish(goOn) || !TakeDone(workers)) return SetFailure(workers);
    }
    // The silence after the last piece is done as well.
    if (!Report(1.0)) return false;
    return m_output->Close() || WriteFailed(output);
  }

 private:
  // Takes the tokens of the pieces done, writes them and reports the share done.
  bool TakeDone(QVSpeechWorkers& workers) {
    std::vector<QVSpeechToken> tokens;
    size_t samplesDone = 0;
    if (!workers.Take(tokens, samplesDone, m_reason)) return false;
    if (!tokens.empty()) {
      const std::string text = TokenLines(tokens);
      if (m_output->Write(text.data(), text.size()) != text.size()) {
        m_reason = "the output cannot be written";
        return false;
      }
    }
    if (samplesDone > 0) m_done = samplesDone;
    return Report(m_samples == 0 ? 0.0
                                 : std::min(1.0, static_cast<double>(m_done) /
                                                     static_cast<double>(m_samples)));
  }

  // The run's reason when it failed on the workers' side.
  bool SetFailure(QVSpeechWorkers& workers) {
    std::vector<QVSpeechToken> ignored;
    size_t samples = 0;
    if (!m_stopped && m_reason.empty()) workers.Take(ignored, samples, m_reason);
    if (m_reason.empty()) m_reason = "stopped before its end";
    return false;
  }

  bool WriteFailed(const QVString& output) {
    m_reason = "'" + output.GetUTF8String() + "' cannot be written";
    return false;
  }

  const QVSubtitleMaker::Progress& m_progress;
  std::string& m_reason;
  std::unique_ptr<IQVStream> m_output;
  size_t m_samples = 0;
  size_t m_done = 0;
  double m_lastShare = -1;
  std::chrono::steady_clock::time_point m_lastReport;
  bool m_stopped = false;
};

bool Generate(const QVString& wav, const QVString& output, const QVString& language,
              const QVString& model, const QVString& script,
              const QVSubtitleMaker::Progress& progress, std::string& reason) {
  const std::string wavPath = wav.GetUTF8String();
  // The installed models are US English; another language would only give wrong words.
  if (!language.IsEmpty() && language.GetUTF8String() != "en_US") {
    reason = "there is no model for the language '" + language.GetUTF8String() + "'";
    return false;
  }
  QVAudioController controller;
  QVWAVImporter importer(controller, nullptr, nullptr, false);
  const int id = importer.Import(wav, kQVAudioClipSampleRate);
  const std::shared_ptr<QVAudioClip> clip = id < 0 ? nullptr : controller.GetClip(id);
  if (!clip) {
    reason = QVPath(wav).GetFSPath().filename().string() + " cannot be used: " +
             (importer.GetFailure().empty() ? "the sound cannot be read" : importer.GetFailure());
    return false;
  }
  std::string scriptText;
  if (!script.IsEmpty() && !ReadScript(script, scriptText)) {
    reason = "the script '" + script.GetUTF8String() + "' cannot be read";
    return false;
  }
  const std::string modelPath =
      model.IsEmpty() ? std::string() : QVPath(model).GetFSPath().string();
  Run run(progress, reason);
  if (!run.Recognize(*clip, modelPath, scriptText, output)) {
    reason = "'" + wavPath + "': " + reason;
    return false;
  }
  return true;
}

}  // namespace

bool QVSubtitleMaker::GenerateS2ToutputFile(const QVString& wav, const QVString& output,
                                            const QVString& language, const QVString& model,
                                            const QVString& script,
                                            const Progress& progress) {
  m_failure.clear();
  bool succeeded = false;
  if (ShouldFailForTesting()) {
    m_failure = "a failure was asked for";
  } else if (!WaitWhileHeldForTesting(progress)) {
    m_failure = "stopped before its end";
  } else {
    succeeded = Generate(wav, output, language, model, script, progress, m_failure);
    if (!succeeded) QV_LOG("QVSubtitleMaker: %s", m_failure.c_str());
  }
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.calls.push_back({wav.GetUTF8String(), output.GetUTF8String(), language.GetUTF8String(),
                         model.GetUTF8String(), script.GetUTF8String(), succeeded});
  return succeeded;
}

void QVSubtitleMakerFailForTesting(int count) {
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.failures = count;
}

std::vector<QVSubtitleMakerCall> QVSubtitleMakerCallsForTesting() {
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.calls;
}

void QVSubtitleMakerHoldForTesting(bool hold) {
  TestingState& state = Testing();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.held = hold;
  }
  state.released.notify_all();
}

void QVSubtitleMakerSetWorkersForTesting(int workers) {
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.workers = std::max(0, workers);
}

int QVSubtitleMakerWorkersStartedForTesting() {
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.started;
}

void QVSubtitleMakerHoldLoadsForTesting(int pass) { QVSpeechLoadHoldForTesting(pass); }

QVSubtitleMakerLoads QVSubtitleMakerLoadsForTesting() {
  const QVSpeechLoadCounts counts = QVSpeechLoadCountsForTesting();
  return {counts.started, counts.ended, counts.held};
}

void QVSubtitleMakerResetForTesting() {
  QVSubtitleMakerHoldForTesting(false);
  QVSpeechLoadResetForTesting();
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.failures = 0;
  state.workers = 0;
  state.started = 0;
  state.calls.clear();
}
