#include "QVSubtitleMaker.h"

#include "QVSubtitleMakerTesting.h"
#include "detail/QVSpeechAudio.h"
#include "detail/QVSpeechPieces.h"
#include "detail/QVSpeechRecognizer.h"
#include "detail/QVSpeechScript.h"

#include "QVAudioClip.h"
#include "QVAudioController.h"
#include "QVAudioFormat.h"
#include "QVWAVImporter.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVStreamUtil.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct TestingState {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  int failures = 0;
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

bool ReadSpeech(const QVString& wav, std::vector<int16_t>& speech, std::string& reason) {
  QVAudioController controller;
  QVWAVImporter importer(controller, nullptr, nullptr, false);
  const int id = importer.Import(wav, kQVAudioClipSampleRate);
  const std::shared_ptr<QVAudioClip> clip = controller.GetClip(id);
  if (id < 0 || !clip) {
    reason = "the sound cannot be read";
    return false;
  }
  std::vector<int16_t> frames(static_cast<size_t>(clip->GetFrameCount()) * 2);
  clip->ReadFrames(0, clip->GetFrameCount(), frames.data());
  return QVToSpeechSamples(frames, speech, reason);
}

bool ReadScript(const QVString& script, std::string& text) {
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(QVPath(script)));
  if (!stream) return false;
  text.assign(static_cast<size_t>(stream->GetSize()), '\0');
  if (stream->Read(text.data(), text.size()) != text.size()) return false;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return true;
}

bool Recognize(const std::vector<int16_t>& speech, const std::string& model,
               const std::string& script, const QVSubtitleMaker::Progress& progress,
               std::vector<QVSpeechToken>& tokens, std::string& reason) {
  const auto goOn = [&](size_t samplesDone) {
    if (!progress || speech.empty() ||
        progress(static_cast<double>(samplesDone) / static_cast<double>(speech.size()))) {
      return true;
    }
    reason = "stopped before its end";
    return false;
  };
  if (!goOn(0)) return false;
  std::unique_ptr<QVSpeechRecognizer> recognizer = QVSpeechRecognizer::Create(model, reason);
  if (!recognizer) return false;
  const std::vector<QVSpeechSentence> sentences =
      recognizer->SetScript(QVSplitScriptSentences(script));
  for (const QVSpeechPiece& piece : QVFindSpeechPieces(speech)) {
    std::vector<QVSpeechToken> found;
    if (recognizer->DecodeWithScript(speech.data() + piece.first, piece.count, found)) {
      QVMarkSentenceStarts(sentences, found);
    } else if (!recognizer->DecodeOpen(speech.data() + piece.first, piece.count, found, reason)) {
      return false;
    }
    const int64_t offsetMS = static_cast<int64_t>(piece.first / kQVSpeechSamplesPerMS);
    for (QVSpeechToken& token : found) {
      token.startMS += offsetMS;
      tokens.push_back(std::move(token));
    }
    if (!goOn(piece.first + piece.count)) return false;
  }
  // The silence after the last piece is done as well.
  return goOn(speech.size());
}

bool WriteTokens(const QVString& output, const std::vector<QVSpeechToken>& tokens) {
  std::string text;
  for (const QVSpeechToken& token : tokens) {
    text += std::to_string(token.startMS) + "\t" + std::to_string(token.durationMS) + "\t" +
            token.token + "\t" + (token.fromScript ? "1" : "0") + "\n";
  }
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(QVPath(output)));
  if (!stream) return false;
  const bool written = stream->Write(text.data(), text.size()) == text.size();
  return written && stream->Close();
}

bool Generate(const QVString& wav, const QVString& output, const QVString& language,
              const QVString& model, const QVString& script,
              const QVSubtitleMaker::Progress& progress) {
  const std::string wavPath = wav.GetUTF8String();
  // The installed models are US English; another language would only give wrong words.
  if (!language.IsEmpty() && language.GetUTF8String() != "en_US") {
    QV_LOG("QVSubtitleMaker: no model for the language '%s'", language.GetUTF8String().c_str());
    return false;
  }
  std::string reason;
  std::vector<int16_t> speech;
  if (!ReadSpeech(wav, speech, reason)) {
    QV_LOG("QVSubtitleMaker: '%s': %s", wavPath.c_str(), reason.c_str());
    return false;
  }
  std::string scriptText;
  if (!script.IsEmpty() && !ReadScript(script, scriptText)) {
    QV_LOG("QVSubtitleMaker: the script '%s' cannot be read", script.GetUTF8String().c_str());
    return false;
  }
  const std::string modelPath =
      model.IsEmpty() ? std::string() : QVPath(model).GetFSPath().string();
  std::vector<QVSpeechToken> tokens;
  if (!Recognize(speech, modelPath, scriptText, progress, tokens, reason)) {
    QV_LOG("QVSubtitleMaker: '%s': %s", wavPath.c_str(), reason.c_str());
    return false;
  }
  if (!WriteTokens(output, tokens)) {
    QV_LOG("QVSubtitleMaker: '%s' cannot be written", output.GetUTF8String().c_str());
    return false;
  }
  return true;
}

}  // namespace

bool QVSubtitleMaker::GenerateS2ToutputFile(const QVString& wav, const QVString& output,
                                            const QVString& language, const QVString& model,
                                            const QVString& script,
                                            const Progress& progress) {
  const bool succeeded = !ShouldFailForTesting() && WaitWhileHeldForTesting(progress) &&
                         Generate(wav, output, language, model, script, progress);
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

void QVSubtitleMakerResetForTesting() {
  QVSubtitleMakerHoldForTesting(false);
  TestingState& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.failures = 0;
  state.calls.clear();
}
