// The input of the call-sequence target: a text script, one step a line ("#" starts a
// comment line), at most kMaxSteps steps:
//   OnSeek 3000                                a call: its name, then its values
//   OnBrandingVideoChanged false "x" true ""   values: true, false, numbers (anything strtod
//                                              reads whole: -2147483648, 1e300, nan), texts
//                                              in quotes (\" \\ \n \t \xHH escapes; "ab"*500
//                                              repeats), any other word as a text
//   @wait 500                                  the UI clock moves on (ms, at most 10 s)
//   @away camera   @back camera                a project file moved away and back
//   @cut manifest 120                          a file cut to that many bytes
//   @swap manifest sound                       a file's bytes replaced by another's
//   @write captions "0 1000 Hello\n"           a file's bytes replaced by the text
// Files: manifest, presentation, presenter (the three manifests), screen, sound (the
// recording), camera (its MP4 and everything named after it), captions, begin, end (the
// branding videos), folder (the project folder itself).
// Texts that name places are kept inside the fuzz home: "$PROJECT" at the start stands
// for the project folder, any other text starting with "/" is moved under "<home>/root",
// and ".." parts are dropped, so a call never reaches a file outside its own folder.
#pragma once

#include "QVVariant.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvfuzz {

constexpr size_t kMaxSteps = 64;

struct ScriptValue {
  enum Kind { kBool, kNumber, kText } kind = kText;
  bool flag = false;
  double number = 0;
  std::string text;
};

struct ScriptStep {
  enum Kind { kCall, kWait, kAway, kBack, kCut, kSwap, kWrite } kind = kCall;
  std::string name;  // the call's name, or the file of a file event
  std::vector<ScriptValue> values;
  uint64_t number = 0;  // @wait's ms, @cut's length
  std::string other;    // @swap's source file, @write's bytes
};

std::vector<ScriptStep> ParseCallScript(const uint8_t* data, size_t size);

// Mutates a script line by line (libFuzzer's custom mutator): a call of the page's table
// inserted with values of its kinds, biased to the edges (0, -1, 1, +-2^31 and past them,
// a time near the project's, long and odd texts, themes that do not exist); a file event
// inserted; a step seen in any script so far inserted (of a kind chosen evenly among the
// kinds seen, then as often as it was seen), or up to 32 such at places of their
// own; a line removed, repeated or moved; one value of a line replaced by an edge (half
// the time, where the value has a row among the program's outside values, one at or just
// past that row's bounds, or not-a-number); or libFuzzer's own byte mutation. A pooled or
// repeated step has one value at an edge a quarter of the time, else its flags (true,
// false) drawn afresh half the time. Returns the new size (at most `maxSize`).
size_t MutateCallScript(uint8_t* data, size_t size, size_t maxSize, unsigned seed);

// Crosses two scripts line by line (libFuzzer's custom cross-over): the opening of one and
// the ending of the other, or a run of the other's lines put into the one, so that steps
// seeds hold apart (a branding change, a reopen, a file moved away) come together. Writes at
// most `maxOutSize` bytes, whole lines, to `out`; returns how many.
size_t CrossCallScripts(const uint8_t* first, size_t firstSize, const uint8_t* second,
                        size_t secondSize, uint8_t* out, size_t maxOutSize, unsigned seed);

// The values as the page sends them, places confined to the fuzz home (above).
std::vector<QVVariant> ConfinedValues(const std::vector<ScriptValue>& values);

// Applies the file events to the project folder and the branding assets; `original` holds
// every file's bytes as written (by path), the source of @swap.
class FileEvents {
 public:
  FileEvents(std::string project, const std::map<std::string, std::string>& original);
  void Apply(const ScriptStep& step) const;

 private:
  std::vector<std::string> Paths(const std::string& file) const;

  std::string m_project;
  const std::map<std::string, std::string>& m_original;
};

}  // namespace qvfuzz
