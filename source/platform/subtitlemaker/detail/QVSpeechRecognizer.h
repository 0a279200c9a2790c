// The decoder behind the speech-to-text library: the installed US English acoustic model
// and dictionary, an open n-gram model, and optionally a grammar made of a script's
// sentences. Pieces of 16 kHz mono sound go in, timed tokens come out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern const char kQVSpeechSilence[];        // "<SIL>": a silence or a filler
extern const char kQVSpeechSentenceStart[];  // "<s>"

struct QVSpeechToken {
  int64_t startMS = 0;  // from the start of the piece
  int64_t durationMS = 0;
  std::string token;  // a word of the dictionary, or one of the two marks above
  bool fromScript = false;
};

class QVSpeechRecognizer {
 public:
  // `lmPath`: an n-gram model file, or empty for the installed English one. Null, with the
  // decoder's reason, when the models do not load. When `drop` (if given) is set, the load
  // gives up between its steps (the acoustic model and dictionary, then the n-gram model).
  static std::unique_ptr<QVSpeechRecognizer> Create(const std::string& lmPath,
                                                    std::string& reason,
                                                    const std::atomic<bool>* drop = nullptr);
  ~QVSpeechRecognizer();
  QVSpeechRecognizer(const QVSpeechRecognizer&) = delete;
  QVSpeechRecognizer& operator=(const QVSpeechRecognizer&) = delete;

  // Makes the grammar that accepts any of the sentences, in any order, repeated. Sentences
  // with a word the dictionary does not know are left out, each with a line in `notes` for
  // the log (written by the caller: a recogniser may be made on a thread that outlives the
  // logger). The sentences kept; none means there is no grammar.
  std::vector<std::vector<std::string>> SetScript(
      const std::vector<std::vector<std::string>>& sentences, std::vector<std::string>& notes);

  // While `stop` (when given) is set, a decode asked for fails at once, and one under way
  // fails within a quarter of a second of the piece's sound (a piece searched to its end
  // still has the search's last pass over it done).
  void SetStop(const std::atomic<bool>* stop);

  // Each piece is decoded on its own: what it gives does not depend on the pieces decoded
  // before it.
  // Decodes a piece with the grammar. False when there is no grammar or it cannot explain
  // the piece (its search reaches no end of a sentence).
  bool DecodeWithScript(const int16_t* samples, size_t count, std::vector<QVSpeechToken>& tokens);
  // Decodes a piece with the open n-gram model; false with the reason when the decoder fails
  // or was stopped.
  bool DecodeOpen(const int16_t* samples, size_t count, std::vector<QVSpeechToken>& tokens,
                  std::string& reason);

 private:
  struct Decoder;
  explicit QVSpeechRecognizer(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> m_decoder;
};
