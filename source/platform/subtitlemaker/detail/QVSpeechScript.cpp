/*
 * Turns script text into sentences of lower-cased words, then walks the same kind of sentences
 * along decoded tokens to find where each one begins. Words are compared as exact strings, so both
 * sides need the same spelling and case. Marks are inserted into the caller's token list in place.
 */
#include "detail/QVSpeechScript.h"

#include <cctype>

namespace {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters, so an accented letter does not split
// its word.
bool IsWordByte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

bool IsSentenceEnd(char c) {
  return c == '.' || c == '!' || c == '?' || c == ';' || c == ':' || c == '\n' || c == '\r';
}

bool IsWordToken(const QVSpeechToken& token) {
  return token.token != kQVSpeechSilence && token.token != kQVSpeechSentenceStart;
}

}  // namespace

std::vector<QVSpeechSentence> QVSplitScriptSentences(const std::string& text) {
  std::vector<QVSpeechSentence> sentences;
  QVSpeechSentence sentence;
  std::string word;
  const auto endWord = [&] {
    if (!word.empty()) sentence.push_back(word);
    word.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // "don't" stays one word, while the quotes around 'yes' are dropped.
    const bool innerApostrophe = c == '\'' && !word.empty() && i + 1 < text.size() &&
                                 IsWordByte(static_cast<unsigned char>(text[i + 1]));
    if (IsWordByte(c) || innerApostrophe) {
      word += static_cast<char>(std::tolower(c));
      continue;
    }
    endWord();
    // In "..." only the first dot closes a sentence; by the second it is empty.
    if (IsSentenceEnd(static_cast<char>(c)) && !sentence.empty()) {
      sentences.push_back(sentence);
      sentence.clear();
    }
  }
  endWord();
  if (!sentence.empty()) sentences.push_back(sentence);
  return sentences;
}

void QVMarkSentenceStarts(const std::vector<QVSpeechSentence>& sentences,
                          std::vector<QVSpeechToken>& tokens) {
  // Silences may fall between a sentence's words, so matching steps over them.
  std::vector<size_t> words;  // indexes of the word tokens
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (IsWordToken(tokens[i])) words.push_back(i);
  }
  std::vector<size_t> starts;
  for (size_t w = 0; w < words.size();) {
    size_t matched = 0;
    for (const QVSpeechSentence& sentence : sentences) {
      if (w + sentence.size() > words.size()) continue;
      bool same = true;
      for (size_t k = 0; k < sentence.size() && same; ++k) {
        same = tokens[words[w + k]].token == sentence[k];
      }
      if (same) {
        matched = sentence.size();
        break;
      }
    }
    if (matched == 0) break;  // not a grammar's decoding: no marks from here on
    starts.push_back(words[w]);
    w += matched;
  }
  // Last start first: an insertion shifts only later tokens, so the smaller indexes still to come
  // stay valid.
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    const QVSpeechToken& word = tokens[*it];
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(*it),
                  QVSpeechToken{word.startMS, 0, kQVSpeechSentenceStart, word.fromScript});
  }
}
