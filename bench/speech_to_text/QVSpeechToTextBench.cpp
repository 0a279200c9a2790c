// Captions of a long talk: the speech-to-text library (the road the console's --STT and the
// page take) on the sound of a 1-minute and of a 2-hour project, with one worker and with
// all (as pieces wait for them, up to one per core the process may use and as many as the
// recognisers' memory allows). The sound is spoken text
// made by espeak-ng (US English, 140 words a minute) in the recording's format (44.1 kHz
// stereo): the 1-minute project speaks from start to
// end; the 2-hour one speaks for its first minutes and is silent after, so that recognising
// it takes minutes while its sound is read whole, twice. Each run is a child process of its
// own, so its peak resident set (VmHWM) is its own.
//
// Reported per project: the peak resident set, the wall time with one worker and with all,
// the speed-up, the word error rate of each run's words against the spoken text, and whether
// both runs wrote the same captions; and how long a cancel takes to return when asked at
// once, during the recognisers' loads (the first recogniser's, then the workers' at the
// first pieces) and while every worker is in the middle of a piece, beside the run's opening
// measured in the same child (from the start to the first piece done: a recogniser's load,
// the first pass and a piece), which a cancel once had to wait for. The aims: the 2-hour project takes under 300 MB more
// than the 1-minute one; on 8 cores a talk is captioned at least 5 times faster than by one
// worker; the same captions either way; a cancel returns within a second.
//
// The sounds are made once and kept in the build folder ("speech_to_text_bench_cache"; the
// 2-hour sound is 1.2 GiB).
#include "QVBenchProcess.h"

#include "QVSubtitleMaker.h"
#include "QVSubtitleMakerTesting.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using qvbench::ChildReport;
using qvbench::kChildPrefix;
using qvbench::Seconds;

constexpr char kCaption[] = "--caption";
constexpr char kCancel[] = "--cancel";
constexpr int kCancels = 3;
// The cancels asked at set times after the start: at once, and during the loads (the first
// recogniser's takes about 2 s of processor time; the workers' begin after it).
constexpr double kCancelAtOnceS = 0.001;
const double kCancelDuringLoadsS[] = {0.5, 1.5, 2.5, 3.5};
constexpr double kAimCancelS = 1.0;
constexpr int kRate = 44100;
// The 2-hour project speaks for its first minutes.
constexpr int kLongSpeechS = 300;
constexpr long kAimMB = 300;
constexpr double kAimSpeedUp = 5.0;

// A lecture's sentences, spoken in turn (and again from the first when they run out).
const char* const kLecture[] = {
    "Good morning everyone and welcome to the second lecture of this course.",
    "Today we look at how water moves through the soil of a small farm.",
    "When rain falls on a field some of it runs off and some of it sinks in.",
    "The part that sinks in fills the spaces between the grains of soil.",
    "Sand has large spaces, so water passes through it quickly.",
    "Clay has very small spaces, so water moves through it slowly.",
    "Most farm soils are a mixture of sand, silt and clay.",
    "A farmer who knows the soil can decide when to water the crops.",
    "If the soil is too dry the roots cannot take up what the plant needs.",
    "If the soil is too wet the roots have no air and the plant suffers.",
    "We measure the water in the soil with a simple probe.",
    "The probe sends a small signal into the ground and reads it back.",
    "Wet soil and dry soil answer the signal in different ways.",
    "Last year our students placed twenty probes across the north field.",
    "They read every probe once an hour for the whole summer.",
    "The readings showed that the low corner of the field stayed wet for days.",
    "The high ground near the road dried out within a single afternoon.",
    "So the same field needs two different plans for watering.",
    "Let us now turn to the weather and how it changes these numbers.",
    "On a hot and windy day the soil loses water much faster.",
    "The leaves of the plants also give water back to the air.",
    "Together we call these two losses the evaporation of the field.",
    "A weather station on the farm measures sun, wind and temperature.",
    "From those figures we can estimate the water lost each day.",
    "Then we compare that estimate with the readings of the probes.",
    "When the two agree we can trust the plan for the coming week.",
    "When they disagree we walk out to the field and look for the reason.",
    "Often the reason is a blocked pipe or a broken probe.",
    "Sometimes the reason is a change in the soil that nobody expected.",
    "Please read the next chapter of the book before our next meeting.",
    "Bring your questions and we will answer them at the start of the hour.",
    "Thank you for listening and have a good week.",
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Word error rate: substitutions, insertions and deletions over the reference's words.
double WordErrorRate(const std::vector<std::string>& reference,
                     const std::vector<std::string>& hypothesis) {
  if (reference.empty()) return hypothesis.empty() ? 0.0 : 1.0;
  std::vector<size_t> row(hypothesis.size() + 1);
  for (size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= reference.size(); ++i) {
    std::vector<size_t> next(row.size());
    next[0] = i;
    for (size_t j = 1; j < row.size(); ++j) {
      const size_t substitute = row[j - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
      next[j] = std::min({substitute, row[j] + 1, next[j - 1] + 1});
    }
    row = next;
  }
  return static_cast<double>(row.back()) / static_cast<double>(reference.size());
}

// The words of a caption output file (its third column, marks left out).
std::vector<std::string> CaptionWords(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string start, duration, token;
    std::getline(row, start, '\t');
    std::getline(row, duration, '\t');
    std::getline(row, token, '\t');
    if (!token.empty() && token != "<s>" && token != "<SIL>") words.push_back(token);
  }
  return words;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// One sentence spoken, as 44.1 kHz stereo 16-bit samples.
std::vector<int16_t> Speak(const fs::path& cache, const std::string& sentence) {
  const fs::path raw = cache / "sentence.raw";
  Run("espeak-ng -v en-us -s 140 --stdout '" + sentence + "' | ffmpeg -v error -y -i - -ar " +
      std::to_string(kRate) + " -ac 2 -f s16le '" + raw.string() + "'");
  const std::string bytes = ReadAll(raw);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

void AppendLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A sound of `totalS` seconds that speaks the lecture's sentences one after another for
// about `speechS` seconds (never past it), then is silent; its spoken text beside it.
void MakeSound(const fs::path& cache, const fs::path& wav, int speechS, int totalS) {
  if (fs::exists(wav) && fs::exists(wav.string() + ".txt")) return;
  std::vector<int16_t> speech;
  std::string text;
  for (size_t i = 0;; ++i) {
    const std::string sentence = kLecture[i % std::size(kLecture)];
    const std::vector<int16_t> spoken = Speak(cache, sentence);
    if ((speech.size() + spoken.size()) / 2 > static_cast<size_t>(speechS) * kRate) break;
    speech.insert(speech.end(), spoken.begin(), spoken.end());
    text += sentence + "\n";
  }
  const uint64_t dataBytes = static_cast<uint64_t>(totalS) * kRate * 4;
  std::string header = "RIFF";
  AppendLE(header, 36 + dataBytes, 4);
  header += "WAVEfmt ";
  AppendLE(header, 16, 4);
  AppendLE(header, 1, 2);
  AppendLE(header, 2, 2);
  AppendLE(header, kRate, 4);
  AppendLE(header, kRate * 4, 4);
  AppendLE(header, 4, 2);
  AppendLE(header, 16, 2);
  header += "data";
  AppendLE(header, dataBytes, 4);
  const fs::path partial = wav.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(speech.data()),
              static_cast<std::streamsize>(speech.size() * 2));
    const std::vector<char> silence(1 << 20, 0);
    for (uint64_t left = dataBytes - speech.size() * 2; left > 0;) {
      const uint64_t chunk = std::min<uint64_t>(left, silence.size());
      out.write(silence.data(), static_cast<std::streamsize>(chunk));
      left -= chunk;
    }
    if (!out) throw std::runtime_error("cannot write " + partial.string());
  }
  fs::rename(partial, wav);
  std::ofstream(wav.string() + ".txt") << text;
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A child's work: the sound captioned with `workers` workers (0: all the run may start).
int CaptionAsChild(const fs::path& wav, int workers, const fs::path& output) {
#ifndef QV_BENCH_ONE_WORKER_ONLY
  QVSubtitleMakerSetWorkersForTesting(workers);
#else
  (void)workers;
#endif
  const auto start = std::chrono::steady_clock::now();
  QVSubtitleMaker maker;
  if (!maker.GenerateS2ToutputFile(wav.string(), output.string(), "en_US", "", "")) {
    std::fprintf(stderr, "speech_to_text: captioning '%s' failed\n", wav.c_str());
    return 1;
  }
  std::printf("%swall_seconds %.6f\n", kChildPrefix,
              Seconds(std::chrono::steady_clock::now() - start));
  std::printf("%scpu_seconds %.6f\n", kChildPrefix, ProcessorSeconds());
  std::printf("%speak_rss_kib %ld\n", kChildPrefix, qvbench::PeakResidentKiB());
#ifndef QV_BENCH_ONE_WORKER_ONLY
  std::printf("%sworkers_started %d\n", kChildPrefix, QVSubtitleMakerWorkersStartedForTesting());
#else
  std::printf("%sworkers_started 1\n", kChildPrefix);
#endif
  return 0;
}

// One run of the sound with one worker per core, cancelled `delayS` after its start (from
// another thread, as a person's cancel comes) or, when `delayS` < 0, once its first piece is
// done (the other workers then in the middle of theirs). The time from the cancel to the
// call's return; `openingS` gets the time from the start to the cancel. False when the run
// was not cancelled or changed the output.
bool CancelOnce(const fs::path& wav, const fs::path& output, const std::string& earlier,
                double delayS, double& returnS, double& openingS) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point cancelled;
  std::thread timer;
  if (delayS >= 0) {
    timer = std::thread([&] {
      std::this_thread::sleep_until(start + std::chrono::duration<double>(delayS));
      cancelled = std::chrono::steady_clock::now();
      cancel = true;
    });
  }
  QVSubtitleMaker maker;
  const bool made = maker.GenerateS2ToutputFile(
      wav.string(), output.string(), "en_US", "", "", [&](double share) {
        if (delayS >= 0) return !cancel.load();
        if (share == 0.0) return true;
        cancelled = std::chrono::steady_clock::now();
        return false;
      });
  const auto returned = std::chrono::steady_clock::now();
  if (timer.joinable()) timer.join();
  returnS = Seconds(returned - cancelled);
  openingS = Seconds(cancelled - start);
  return !made && returned >= cancelled && ReadAll(output) == earlier;
}

// A child's work: the cancels of CancelOnce, at once, during the loads and `kCancels` times
// mid-piece; reports the longest return of each kind and the shortest opening (to the first
// piece done) as the reference.
int CancelAsChild(const fs::path& wav, const fs::path& output) {
#ifndef QV_BENCH_ONE_WORKER_ONLY
  QVSubtitleMakerSetWorkersForTesting(0);
#endif
  const std::string earlier = "0\t500\tearlier\t0\n";
  std::ofstream(output, std::ios::binary) << earlier;
  struct Kind {
    const char* key;
    std::vector<double> delays;
    double longest = 0;
  };
  Kind kinds[] = {{"cancel_at_once_seconds", {kCancelAtOnceS}},
                  {"cancel_during_loads_seconds",
                   std::vector<double>(std::begin(kCancelDuringLoadsS),
                                       std::end(kCancelDuringLoadsS))},
                  {"cancel_seconds", std::vector<double>(kCancels, -1.0)}};
  double opening = 0;
  for (Kind& kind : kinds) {
    for (const double delay : kind.delays) {
      double returnS = 0;
      double openingS = 0;
      if (!CancelOnce(wav, output, earlier, delay, returnS, openingS)) {
        std::fprintf(stderr, "speech_to_text: the cancel at %.3f s did not stop the run or left "
                     "the captions changed\n", delay);
        return 1;
      }
      kind.longest = std::max(kind.longest, returnS);
      if (delay < 0) opening = opening == 0 ? openingS : std::min(opening, openingS);
    }
    std::printf("%s%s %.6f\n", kChildPrefix, kind.key, kind.longest);
  }
  std::printf("%sopening_seconds %.6f\n", kChildPrefix, opening);
  return 0;
}

long MB(double kib) { return std::lround(kib * 1024 / 1e6); }

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 4 && std::string(argv[1]) == kCaption) {
      return CaptionAsChild(argv[2], std::stoi(argv[3]), argv[4]);
    }
    if (argc > 3 && std::string(argv[1]) == kCancel) return CancelAsChild(argv[2], argv[3]);
    const fs::path cache =
        fs::absolute(fs::path(argv[0])).parent_path() / "speech_to_text_bench_cache";
    fs::create_directories(cache);
    const fs::path program = fs::read_symlink("/proc/self/exe");
#ifdef QV_BENCH_ONE_WORKER_ONLY
    const std::vector<int> workerCounts = {1};
#else
    const std::vector<int> workerCounts = {1, 0};
#endif
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    struct Project {
      int minutes;
      int speechS;
    };
    const Project projects[] = {{1, 58}, {120, kLongSpeechS}};
    ChildReport reports[2][2];
    ChildReport cancel;
    double errors[2][2] = {};
    bool same[2] = {true, true};
    for (int p = 0; p < 2; ++p) {
      const Project& project = projects[p];
      const fs::path wav = cache / ("Talk" + std::to_string(project.minutes) + "min.wav");
      const auto made = std::chrono::steady_clock::now();
      MakeSound(cache, wav, project.speechS, project.minutes * 60);
      std::printf("speech_to_text: the %d-minute sound ready in %.1f s (%s)\n", project.minutes,
                  Seconds(std::chrono::steady_clock::now() - made), cache.c_str());
      const std::vector<std::string> spoken = Words(ReadAll(wav.string() + ".txt"));
      std::string first;
      for (size_t w = 0; w < workerCounts.size(); ++w) {
        const fs::path output = cache / ("captions-" + std::to_string(project.minutes) + "-" +
                                         std::to_string(workerCounts[w]) + ".txt");
        fs::remove(output);
        if (!qvbench::RunChild(program, argv[0],
                               {kCaption, wav.string(), std::to_string(workerCounts[w]),
                                output.string()},
                               {},
                               {"wall_seconds", "cpu_seconds", "peak_rss_kib", "workers_started"},
                               reports[p][w])) {
          std::fprintf(stderr, "speech_to_text: the %d-minute project failed\n",
                       project.minutes);
          return 1;
        }
        errors[p][w] = WordErrorRate(spoken, CaptionWords(output));
        const std::string captions = ReadAll(output);
        if (w == 0) first = captions;
        same[p] = same[p] && captions == first;
      }
      std::printf("speech_to_text: %d min project, %zu words spoken in %d s\n", project.minutes,
                  spoken.size(), project.speechS);
      if (p == 0 && !qvbench::RunChild(program, argv[0],
                                       {kCancel, wav.string(), (cache / "cancelled.txt").string()},
                                       {},
                                       {"cancel_at_once_seconds", "cancel_during_loads_seconds",
                                        "cancel_seconds", "opening_seconds"},
                                       cancel)) {
        std::fprintf(stderr, "speech_to_text: cancelling the 1-minute project failed\n");
        return 1;
      }
    }
    std::printf("speech_to_text: %d cores\n", cores);
    std::printf("  project  workers   wall        processor    peak RSS    WER\n");
    for (int p = 0; p < 2; ++p) {
      for (size_t w = 0; w < workerCounts.size(); ++w) {
        // "all" with the workers the run started: one per piece in hand while the others
        // are busy, up to one per core.
        const std::string workers =
            workerCounts[w] == 0
                ? "all " + std::to_string(std::lround(reports[p][w]["workers_started"]))
                : "1";
        std::printf("  %4d min  %-8s %8.1f s  %8.1f s  %7ld MB   %5.1f %%\n",
                    projects[p].minutes, workers.c_str(), reports[p][w]["wall_seconds"],
                    reports[p][w]["cpu_seconds"], MB(reports[p][w]["peak_rss_kib"]),
                    100 * errors[p][w]);
      }
    }
    const size_t last = workerCounts.size() - 1;
    for (int p = 0; p < 2; ++p) {
      if (last == 0) break;
      std::printf("  %d min: speed-up with all workers %.2fx (aim: at least %.0fx on 8 cores), "
                  "captions %s\n",
                  projects[p].minutes,
                  reports[p][0]["wall_seconds"] / reports[p][last]["wall_seconds"], kAimSpeedUp,
                  same[p] ? "the same byte for byte" : "DIFFERENT");
    }
    for (size_t w = 0; w < workerCounts.size(); ++w) {
      std::printf("  the 2-hour project takes %ld MB more than the 1-minute one with %s, "
                  "%ld workers started against %ld (aim: under %ld MB with the same workers)\n",
                  MB(reports[1][w]["peak_rss_kib"] - reports[0][w]["peak_rss_kib"]),
                  workerCounts[w] == 0 ? "all workers" : "one worker",
                  std::lround(reports[1][w]["workers_started"]),
                  std::lround(reports[0][w]["workers_started"]), kAimMB);
    }
    std::printf("  a cancel with all workers returns at most in (aim: within %.0f s; beside the "
                "opening it once waited for, %.2f s from the start to the first piece done)\n",
                kAimCancelS, cancel["opening_seconds"]);
    std::printf("    %.2f s asked %.0f ms after the start\n", cancel["cancel_at_once_seconds"],
                kCancelAtOnceS * 1000);
    std::printf("    %.2f s asked during the loads (%zu cancels, %.1f to %.1f s after the start)\n",
                cancel["cancel_during_loads_seconds"], std::size(kCancelDuringLoadsS),
                kCancelDuringLoadsS[0], kCancelDuringLoadsS[std::size(kCancelDuringLoadsS) - 1]);
    std::printf("    %.2f s asked mid-piece (%d cancels, each once the first piece is done)\n",
                cancel["cancel_seconds"], kCancels);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "speech_to_text: %s\n", e.what());
  }
  return 1;
}
