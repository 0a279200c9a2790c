// How often the call target's mutator builds a script that holds given steps in order,
// without running one: a fault that needs four steps in a row can take the target hours,
// and a change to the mutator is judged here in a minute instead.
//
//   fuzz_call_odds <corpus folder> <steps file> [inputs] [random seed] [folder for inputs]
//
// The steps file holds one ECMAScript regular expression a line, each matched against a
// whole script line; a script holds the steps when its lines match them in that order (other
// lines between). Each input is made as libFuzzer makes one with the target's mutator and
// cross-over: a corpus script picked evenly, then 1 to 5 changes stacked, each run as an
// input of its own, each the target's mutator (half of which are libFuzzer's byte changes,
// counted here as leaving the script as it was) or a cross-over with another corpus script.
// No input is kept, so the odds are those of the corpus as it stands: what coverage would
// add on the way is not counted. Given a folder, the inputs that hold every step are written
// there, to run through the target: the steps are what a fault needs, not all it needs, and
// the share of those inputs that reach it is the rest of the odds.
#include "FuzzCallScript.h"
#include "FuzzHome.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How many of the steps the script's lines match, in order.
size_t StepsHeld(const std::string& script, const std::vector<std::regex>& steps) {
  std::istringstream lines(script);
  std::string line;
  size_t held = 0;
  while (held < steps.size() && std::getline(lines, line)) {
    if (std::regex_match(line, steps[held])) ++held;
  }
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <corpus folder> <steps file> [inputs] [random seed] "
                 "[folder for inputs]\n",
                 argv[0]);
    return 2;
  }
  const long inputs = argc > 3 ? std::atol(argv[3]) : 100000;
  std::mt19937 random(argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1);
  const std::string written = argc > 5 ? argv[5] : "";

  std::vector<std::regex> steps;
  std::istringstream stepLines(std::filesystem::is_regular_file(argv[2])
                                   ? qvfuzz::ReadBytes(argv[2])
                                   : std::string());
  for (std::string line; std::getline(stepLines, line);) {
    if (!line.empty()) steps.emplace_back(line);
  }
  std::vector<std::string> corpus;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
    if (entry.is_regular_file()) corpus.push_back(qvfuzz::ReadBytes(entry.path().string()));
  }
  if (steps.empty() || corpus.empty()) {
    std::fprintf(stderr, "%s: no steps in %s or no scripts in %s\n", argv[0], argv[2], argv[1]);
    return 2;
  }

  // held[k]: scripts that hold the first k steps and no more.
  std::vector<long> corpusHeld(steps.size() + 1), inputsHeld(steps.size() + 1);
  for (const std::string& script : corpus) ++corpusHeld[StepsHeld(script, steps)];

  constexpr size_t kMaxSize = 65536;
  std::vector<uint8_t> data(kMaxSize), crossed(kMaxSize);
  long made = 0;
  while (made < inputs) {
    const std::string& parent = corpus[random() % corpus.size()];
    size_t size = std::min(parent.size(), kMaxSize);
    std::memcpy(data.data(), parent.data(), size);
    for (unsigned change = 1 + random() % 5; change > 0 && made < inputs; --change) {
      if (random() % 2 == 0) {
        const unsigned seed = static_cast<unsigned>(random());
        if (seed % 2 == 1) size = qvfuzz::MutateCallScript(data.data(), size, kMaxSize, seed / 2);
      } else {
        const std::string& other = corpus[random() % corpus.size()];
        size = qvfuzz::CrossCallScripts(data.data(), size,
                                        reinterpret_cast<const uint8_t*>(other.data()),
                                        other.size(), crossed.data(), kMaxSize,
                                        static_cast<unsigned>(random()));
        std::memcpy(data.data(), crossed.data(), size);
      }
      ++made;
      const std::string script(reinterpret_cast<char*>(data.data()), size);
      const size_t held = StepsHeld(script, steps);
      ++inputsHeld[held];
      if (held == steps.size() && !written.empty()) {
        qvfuzz::WriteBytes(written + "/input-" + std::to_string(made), script);
      }
    }
  }

  std::printf("steps held   corpus scripts   inputs made\n");
  for (size_t k = 0; k <= steps.size(); ++k) {
    std::printf("%10zu   %14ld   %11ld\n", k, corpusHeld[k], inputsHeld[k]);
  }
  const long all = inputsHeld[steps.size()];
  if (all > 0) {
    std::printf("all %zu steps: one input in %ld\n", steps.size(), made / all);
  } else {
    std::printf("all %zu steps: none in %ld inputs\n", steps.size(), made);
  }
  return 0;
}
