// The speech-to-text library: writes the timed tokens of a recording's speech to a text
// file, one token a line: start and duration in ms of the recording's own time, the token,
// and 1 when the token comes from the script's sentences (0 from the open model), separated
// by tabs. Silences and fillers are "<SIL>", a sentence start is "<s>".
#pragma once

#include "QVSubtitleMakerExport.h"

#include "QVString.h"

#include <functional>
#include <string>

class QVSUBTITLEMAKER_EXPORT QVSubtitleMaker {
 public:
  // `wav`: the recording's sound, any WAV the audio library imports. `language`: "en_US" or
  // empty; there is no model for another one. `model`: an n-gram model file to use instead
  // of the installed English one, or empty. `script`: a text file of the talk's sentences,
  // or empty. The output replaces `output` as a whole once it is complete. False, with
  // `output` untouched, for another language, a WAV, script or model that cannot be read,
  // or a decoder failure; the reason is logged. `progress`, when given, is told on the
  // calling thread the share of the sound done (0 to 1) before the first stretch of speech,
  // after each and at the end; answering false stops the work, which then fails the same way.
  using Progress = std::function<bool(double shareDone)>;
  bool GenerateS2ToutputFile(const QVString& wav, const QVString& output, const QVString& language,
                             const QVString& model, const QVString& script,
                             const Progress& progress = {});
  // Why the last GenerateS2ToutputFile returned false, in words ("SubAudioData.wav cannot be
  // used: it is not a WAVE file"); empty after one that succeeded.
  const std::string& GetFailure() const { return m_failure; }

 private:
  std::string m_failure;
};
