// A talk's script as the recognizer's grammar sees it: sentences of lower-case words.
#pragma once

#include "detail/QVSpeechRecognizer.h"

#include <string>
#include <vector>

using QVSpeechSentence = std::vector<std::string>;

// Splits UTF-8 text into sentences at ".", "!", "?", ";", ":" and line ends, and each
// sentence into words: runs of letters, digits and inner apostrophes, lower-cased (ASCII
// letters; other letters are kept as they are). Sentences without words are left out.
std::vector<QVSpeechSentence> QVSplitScriptSentences(const std::string& text);

// Puts a sentence start "<s>" (no duration) before the first word of each sentence in
// tokens the grammar decoded, which are whole sentences one after the other.
void QVMarkSentenceStarts(const std::vector<QVSpeechSentence>& sentences,
                          std::vector<QVSpeechToken>& tokens);
