#include "detail/QVSpeechRecognizer.h"

#include <pocketsphinx.h>

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <atomic>
#include <mutex>

const char kQVSpeechSilence[] = "<SIL>";
const char kQVSpeechSentenceStart[] = "<s>";

namespace {

const char kModelDir[] = QV_POCKETSPHINX_MODEL_DIR "/en-us/";
const char kGrammarSearch[] = "script";
const char kOpenSearch[] = "open";
// The grammar's search is given wide beams: with the decoder's defaults it loses a sentence
// that was spoken exactly. A piece with other words still reaches no sentence end.
constexpr double kGrammarBeam = 1e-120;
constexpr double kGrammarWordBeam = 1e-60;
// A piece goes to the search in blocks of this many frames (10 ms each), the stop being
// looked at between them: a stop waits for at most one block's search.
constexpr int kFramesPerBlock = 25;

struct ConfigFree {
  void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct DecoderFree {
  void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
// The search keeps its own reference to the grammar.
struct GrammarFree {
  void operator()(fsg_model_t* grammar) const { fsg_model_free(grammar); }
};

// The decoder's word for a segment as a token: silences, the end of a sentence and fillers
// ("[NOISE]", "++BREATH++") are silence, pronunciation variants ("the(2)") lose their
// number, and the grammar's empty transitions "(NULL)" give nothing.
bool ToToken(const char* word, std::string& token) {
  const std::string text = word ? word : "";
  if (text.empty() || text == "(NULL)") return false;
  if (text == "<s>") {
    token = kQVSpeechSentenceStart;
  } else if (text[0] == '<' || text[0] == '[' || text[0] == '+') {
    token = kQVSpeechSilence;
  } else {
    const size_t variant = text.find('(');
    token = variant == std::string::npos || variant == 0 ? text : text.substr(0, variant);
  }
  return true;
}

}  // namespace

struct QVSpeechRecognizer::Decoder {
  std::unique_ptr<cmd_ln_t, ConfigFree> config;
  std::unique_ptr<ps_decoder_t, DecoderFree> decoder;
  bool hasGrammar = false;
  int framesPerSecond = 100;
  const std::atomic<bool>* stop = nullptr;

  // The cepstra of the piece in decoding, a row of `width` each 10 ms, and a pointer to
  // each row.
  size_t width = 0;
  std::vector<mfcc_t> cepstra;
  std::vector<mfcc_t*> rows;
  // The decoder holds an utterance that a stop left unfinished.
  bool utteranceOpen = false;

  enum class Result { kFailed, kStopped, kNoHypothesis, kDecoded };

  bool Stopped() const { return stop && stop->load(); }

  // The piece's cepstra from the decoder's own front end, in `rows`, as the decoder computes
  // them for a whole utterance.
  bool ComputeCepstra(const int16_t* samples, size_t count) {
    fe_t* fe = ps_get_fe(decoder.get());
    width = static_cast<size_t>(fe_get_output_size(fe));
    size_t left = count;
    int32 frames = 0;
    if (fe_process_frames(fe, nullptr, &left, nullptr, &frames, nullptr) < 0 || frames < 0)
      return false;
    // One row more for what the end of the utterance gives.
    cepstra.assign((static_cast<size_t>(frames) + 1) * width, 0);
    rows.resize(static_cast<size_t>(frames) + 1);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = cepstra.data() + i * width;
    const int16* in = samples;
    left = count;
    if (fe_process_frames(fe, &in, &left, rows.data(), &frames, nullptr) < 0 || left != 0)
      return false;
    int32 tail = 0;
    if (fe_end_utt(fe, rows[static_cast<size_t>(frames)], &tail) < 0) return false;
    rows.resize(static_cast<size_t>(frames + tail));
    return true;
  }

  // Subtracts the piece's own cepstral mean from its cepstra, as the model's batch
  // normalisation does for a whole utterance: the mean of the frames with energy (a first
  // coefficient of at least 0), summed in frame order in the decoder's precision.
  void NormaliseCepstra() {
    if (rows.empty()) return;
    std::vector<mfcc_t> mean(width, 0);
    int32 counted = 0;
    for (const mfcc_t* row : rows) {
      if (row[0] < 0) continue;
      for (size_t j = 0; j < width; ++j) mean[j] += row[j];
      ++counted;
    }
    // Without a frame with energy the piece is left as it is.
    if (counted == 0) return;
    for (mfcc_t& value : mean) value /= counted;
    for (mfcc_t* row : rows) {
      for (size_t j = 0; j < width; ++j) row[j] -= mean[j];
    }
  }

  // Gives the piece to the utterance started: its normalised cepstra, in blocks.
  Result Feed(const int16_t* samples, size_t count) {
    ps_decoder_t* ps = decoder.get();
    if (!ComputeCepstra(samples, count)) return Result::kFailed;
    NormaliseCepstra();
    // Fed in blocks, the decoder keeps back the last frames until the frames their features
    // look ahead to arrive, and at the end of the utterance drops them. Given copies of the
    // last frame to look ahead to, as a whole utterance is padded, it decodes every frame.
    if (!rows.empty()) {
      rows.insert(rows.end(), static_cast<size_t>(ps_get_feat(ps)->window_size), rows.back());
    }
    const auto frames = static_cast<int>(rows.size());
    for (int first = 0; first < frames; first += kFramesPerBlock) {
      if (Stopped()) return Result::kStopped;
      const int block = std::min(kFramesPerBlock, frames - first);
      if (ps_process_cep(ps, rows.data() + first, block, FALSE, FALSE) < 0) return Result::kFailed;
    }
    return Result::kDecoded;
  }

  Result Decode(const char* search, const int16_t* samples, size_t count, bool fromScript,
                std::vector<QVSpeechToken>& tokens) {
    tokens.clear();
    ps_decoder_t* ps = decoder.get();
    if (Stopped()) return Result::kStopped;
    // Each piece is a stream of its own: its times start at 0, and the noise level the
    // front end tracks starts afresh. The piece is normalised by its own cepstral mean, as
    // the model asks for a whole utterance, and then searched a block at a time so that a
    // stop is seen within a block. The decoder's own normalisation stays off (it is switched
    // off when the decoder is made): fed in blocks, it would apply a live mean carried from
    // one piece to the next, and a piece's words would depend on the pieces its decoder
    // heard before.
    if (utteranceOpen) ps_end_utt(ps);  // left open by a stop
    utteranceOpen = false;
    if (ps_set_search(ps, search) < 0 || ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0)
      return Result::kFailed;
    utteranceOpen = true;
    const Result fed = Feed(samples, count);
    // A stopped piece's utterance is left open: ending it would run the search's last pass
    // over what was fed.
    if (fed == Result::kStopped) return fed;
    utteranceOpen = false;
    if (ps_end_utt(ps) < 0 || fed == Result::kFailed) return Result::kFailed;
    int32 score = 0;
    // No hypothesis: the search reached no final state, as a grammar does for other words.
    if (!ps_get_hyp(ps, &score)) return Result::kNoHypothesis;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
      std::string token;
      if (!ToToken(ps_seg_word(seg), token)) continue;
      int first = 0;
      int last = 0;
      ps_seg_frames(seg, &first, &last);
      if (last < first) continue;
      tokens.push_back({int64_t{first} * 1000 / framesPerSecond,
                        int64_t{last - first + 1} * 1000 / framesPerSecond, token, fromScript});
    }
    return Result::kDecoded;
  }
};

QVSpeechRecognizer::QVSpeechRecognizer(std::unique_ptr<Decoder> decoder)
    : m_decoder(std::move(decoder)) {}

QVSpeechRecognizer::~QVSpeechRecognizer() = default;

std::unique_ptr<QVSpeechRecognizer> QVSpeechRecognizer::Create(const std::string& lmPath,
                                                                std::string& reason,
                                                                const std::atomic<bool>* drop) {
  const std::string hmm = std::string(kModelDir) + "en-us";
  const std::string lm = lmPath.empty() ? std::string(kModelDir) + "en-us.lm.bin" : lmPath;
  const std::string dict = std::string(kModelDir) + "cmudict-en-us.dict";
  // The library's log is one for the process, switched off once here. A decoder given a log
  // file of its own closes the process's previous one: two workers making their recognisers
  // at once closed the same file twice, and the run died.
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });
  auto decoder = std::make_unique<Decoder>();
  // The decoder's silence removal drops the frames it takes for silence before the search,
  // which shifts every later word's time: the pieces are cut at pauses instead.
  decoder->config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict",
                                    dict.c_str(), "-remove_silence", "no", nullptr));
  if (!decoder->config) {
    reason = "pocketsphinx: the decoder settings were refused";
    return nullptr;
  }
  decoder->decoder.reset(ps_init(decoder->config.get()));
  if (!decoder->decoder) {
    reason = "pocketsphinx: the acoustic model '" + hmm + "' or the dictionary '" + dict +
             "' did not load";
    return nullptr;
  }
  if (drop && drop->load()) {
    reason = "the load was dropped";
    return nullptr;
  }
  if (ps_set_lm_file(decoder->decoder.get(), kOpenSearch, lm.c_str()) < 0) {
    reason = "pocketsphinx: the language model '" + lm + "' did not load";
    return nullptr;
  }
  // The pieces are normalised before they reach the decoder (see Decode).
  ps_get_feat(decoder->decoder.get())->cmn = CMN_NONE;
  decoder->framesPerSecond = static_cast<int>(cmd_ln_int32_r(decoder->config.get(), "-frate"));
  if (decoder->framesPerSecond <= 0) decoder->framesPerSecond = 100;
  return std::unique_ptr<QVSpeechRecognizer>(new QVSpeechRecognizer(std::move(decoder)));
}

std::vector<std::vector<std::string>> QVSpeechRecognizer::SetScript(
    const std::vector<std::vector<std::string>>& sentences, std::vector<std::string>& notes) {
  ps_decoder_t* ps = m_decoder->decoder.get();
  std::vector<std::vector<std::string>> kept;
  int32 states = 2;
  for (const auto& sentence : sentences) {
    const auto unknown = std::find_if(sentence.begin(), sentence.end(), [ps](const std::string& w) {
      char* phones = ps_lookup_word(ps, w.c_str());
      ckd_free(phones);
      return phones == nullptr;
    });
    if (unknown != sentence.end()) {
      notes.push_back("the script's word '" + *unknown +
                      "' is not in the dictionary; its sentence is left out of the grammar");
      continue;
    }
    kept.push_back(sentence);
    states += static_cast<int32>(sentence.size()) - 1;
  }
  m_decoder->hasGrammar = false;
  if (kept.empty()) return kept;

  // The grammar as a state machine: each sentence is a chain of words from the start state
  // 0 to the final state 1, and an empty transition from 1 back to 0 lets another sentence
  // follow. Every path is equally likely (log probability 0).
  cmd_ln_t* config = ps_get_config(ps);
  std::unique_ptr<fsg_model_t, GrammarFree> grammar(
      fsg_model_init(kGrammarSearch, ps_get_logmath(ps),
                     static_cast<float32>(cmd_ln_float32_r(config, "-lw")), states));
  grammar->start_state = 0;
  grammar->final_state = 1;
  int32 next = 2;
  for (const auto& sentence : kept) {
    int32 from = 0;
    for (size_t i = 0; i < sentence.size(); ++i) {
      const int32 to = i + 1 == sentence.size() ? 1 : next++;
      fsg_model_trans_add(grammar.get(), from, to, 0,
                          fsg_model_word_add(grammar.get(), sentence[i].c_str()));
      from = to;
    }
  }
  fsg_model_null_trans_add(grammar.get(), 1, 0, 0);
  // Search settings are read when a search is made: the wide beams reach only the grammar.
  cmd_ln_set_float_r(config, "-beam", kGrammarBeam);
  cmd_ln_set_float_r(config, "-pbeam", kGrammarBeam);
  cmd_ln_set_float_r(config, "-wbeam", kGrammarWordBeam);
  if (ps_set_fsg(ps, kGrammarSearch, grammar.get()) < 0) {
    notes.push_back("pocketsphinx refused the script's grammar");
    kept.clear();
    return kept;
  }
  m_decoder->hasGrammar = true;
  return kept;
}

void QVSpeechRecognizer::SetStop(const std::atomic<bool>* stop) { m_decoder->stop = stop; }

bool QVSpeechRecognizer::DecodeWithScript(const int16_t* samples, size_t count,
                                          std::vector<QVSpeechToken>& tokens) {
  if (!m_decoder->hasGrammar || m_decoder->Stopped()) return false;
  if (m_decoder->Decode(kGrammarSearch, samples, count, true, tokens) != Decoder::Result::kDecoded)
    return false;
  for (const QVSpeechToken& token : tokens) {
    if (token.token != kQVSpeechSilence && token.token != kQVSpeechSentenceStart) return true;
  }
  return false;  // silence alone explains no speech
}

bool QVSpeechRecognizer::DecodeOpen(const int16_t* samples, size_t count,
                                    std::vector<QVSpeechToken>& tokens, std::string& reason) {
  // A piece the n-gram search finds no word in has no hypothesis: no tokens.
  switch (m_decoder->Decode(kOpenSearch, samples, count, false, tokens)) {
    case Decoder::Result::kFailed:
      reason = "pocketsphinx: decoding a piece failed";
      return false;
    case Decoder::Result::kStopped:
      reason = "stopped before its end";
      return false;
    default:
      return true;
  }
}
