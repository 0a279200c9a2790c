// The speech-to-text library against speech made by espeak-ng at test time: a script's
// grammar finds the spoken sentences and their times, refuses other words, the open model
// alone gives a well-formed file, and what cannot be done writes nothing.
#include "QVSubtitleMaker.h"
#include "QVSubtitleMakerTesting.h"

#include "NamedCases.h"
#include "ResidentMemory.h"
#include "TempFiles.h"
#include "TestEnvironment.h"
#include "TestHome.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

namespace fs = std::filesystem;
using qvtest::ReadFileBytes;
using qvtest::TempPath;
using qvtest::WriteFileBytes;

QV_TEST_STATE_RESET([] { QVSubtitleMakerResetForTesting(); });

const char* const kScript[] = {
    "The quick brown fox jumps over the lazy dog.",
    "She sells sea shells by the sea shore.",
    "We recorded a short talk about captions.",
    "Every caption follows the spoken words closely.",
};
const char* const kOtherTalk[] = {
    "My grandmother planted tomatoes in the garden.",
    "The weather was cold and rainy all week.",
    "Please bring the red book to the table.",
    "Our team finished the project before lunch.",
};

struct Line {
  long startMS = 0;
  long durationMS = 0;
  std::string token;
  std::string source;
  size_t fields = 0;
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

// 16-bit mono samples and rate of a WAV file espeak-ng wrote.
std::vector<int16_t> ReadMonoWav(const fs::path& file, uint32_t& rate) {
  const std::string bytes = ReadFileBytes(file);
  std::vector<int16_t> samples;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    const std::string id = bytes.substr(at, 4);
    if (id == "fmt ") std::memcpy(&rate, bytes.data() + at + 12, 4);
    if (id == "data") {
      const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
      samples.resize(count);
      std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

std::string MonoWavBytes(const std::vector<int16_t>& samples, uint32_t rate) {
  std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  return qvtest::WavFile(qvtest::WavChunk("fmt ", qvtest::WavFormat(1, rate, 16)) +
                         qvtest::WavChunk("data", data));
}

// One sentence spoken by espeak-ng's US English voice at 140 words a minute, without the
// quiet the voice puts before and after it.
std::vector<int16_t> Speak(const std::string& sentence, uint32_t& rate) {
  const fs::path file = TempPath("sentence.wav");
  const std::string command =
      "espeak-ng -v en-us -s 140 -w '" + file.string() + "' '" + sentence + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<int16_t> samples = ReadMonoWav(file, rate);
  const auto loud = [](int16_t s) { return std::abs(s) > 300; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  return first < last ? std::vector<int16_t>(first, last) : std::vector<int16_t>();
}

// The sentences one after another with 1.0 s of silence between them (and before the
// first and after the last), written as a WAV at the voice's own rate; `offsetsMS` gets
// where each sentence begins. The sentences from `runOnFrom` on (counted from 0) follow the
// one before after 0.2 s, too short a pause to cut the speech at.
fs::path SpeakTalk(const std::vector<const char*>& sentences, std::vector<long>& offsetsMS,
                   double trailingSilenceS = 1.0, size_t runOnFrom = SIZE_MAX) {
  uint32_t rate = 0;
  std::vector<int16_t> talk;
  for (size_t i = 0; i < sentences.size(); ++i) {
    const std::vector<int16_t> spoken = Speak(sentences[i], rate);
    talk.insert(talk.end(), i >= runOnFrom ? rate / 5 : rate, 0);
    offsetsMS.push_back(static_cast<long>(talk.size() * 1000 / rate));
    talk.insert(talk.end(), spoken.begin(), spoken.end());
  }
  talk.insert(talk.end(), static_cast<size_t>(trailingSilenceS * rate), 0);
  const fs::path wav = TempPath("talk.wav");
  WriteFileBytes(wav, MonoWavBytes(talk, rate));
  return wav;
}

fs::path SpeakTalk(const char* const (&sentences)[4], std::vector<long>& offsetsMS) {
  return SpeakTalk(std::vector<const char*>(std::begin(sentences), std::end(sentences)),
                   offsetsMS);
}

// The script's talk and the other one, `times` over: pieces that the grammar explains and
// pieces left to the open model, one after another.
std::vector<const char*> MixedTalk(int times) {
  std::vector<const char*> sentences;
  for (int i = 0; i < times; ++i) {
    for (size_t k = 0; k < 4; ++k) {
      sentences.push_back(kScript[k]);
      sentences.push_back(kOtherTalk[k]);
    }
  }
  return sentences;
}

// The threads of this process now.
size_t ThreadCount() {
  size_t threads = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

// A bound for one event a case waits for: a quarter of the case's limit, so that a case
// waiting for several fails in words rather than by its watchdog.
std::chrono::seconds EventBound() { return qvtest::CaseTimeout() / 4; }

// Waits for `happened`, looking every 10 ms, at most EventBound(); whether it happened.
bool WaitFor(const std::function<bool()>& happened) {
  const auto deadline = std::chrono::steady_clock::now() + EventBound();
  while (!happened()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Every recogniser's load begun has ended (a dropped one on its own thread) and the
// process is back to `threads` threads.
bool LoadsEndedAndThreadsBackTo(size_t threads) {
  return WaitFor([] {
           const QVSubtitleMakerLoads loads = QVSubtitleMakerLoadsForTesting();
           return loads.ended == loads.started;
         }) &&
         WaitFor([&] { return ThreadCount() == threads; });
}

long DurationMS(const fs::path& wav) {
  uint32_t rate = 1;
  return static_cast<long>(ReadMonoWav(wav, rate).size() * 1000 / rate);
}

std::vector<Line> ReadLines(const fs::path& file) {
  std::vector<Line> lines;
  std::istringstream in(ReadFileBytes(file));
  std::string text;
  while (std::getline(in, text)) {
    Line line;
    std::vector<std::string> fields;
    std::istringstream row(text);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    line.fields = fields.size();
    if (fields.size() == 4) {
      line.startMS = std::stol(fields[0]);
      line.durationMS = std::stol(fields[1]);
      line.token = fields[2];
      line.source = fields[3];
    }
    lines.push_back(line);
  }
  return lines;
}

bool IsWord(const Line& line) { return line.token != "<s>" && line.token != "<SIL>"; }

std::vector<std::string> SpokenWords(const std::vector<Line>& lines) {
  std::vector<std::string> words;
  for (const Line& line : lines) {
    if (IsWord(line)) words.push_back(line.token);
  }
  return words;
}

// Word error rate: word substitutions, insertions and deletions over the reference's words.
double WordErrorRate(const std::vector<std::string>& reference,
                     const std::vector<std::string>& hypothesis) {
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

std::string ScriptText() {
  std::string text;
  for (const char* sentence : kScript) text += std::string(sentence) + "\n";
  return text;
}

std::vector<std::string> ScriptWords() { return Words(ScriptText()); }

class SpokenTalk : public qvtest::TestHome {
 protected:
  bool Generate(const fs::path& wav, const std::string& script) {
    std::string scriptPath;
    if (!script.empty()) {
      WriteFileBytes(TempPath("Script.txt"), script);
      scriptPath = TempPath("Script.txt").string();
    }
    QVSubtitleMaker maker;
    return maker.GenerateS2ToutputFile(wav.string(), m_output.string(), "en_US", "", scriptPath);
  }

  const fs::path m_output = TempPath("S2Toutput.txt");
};

TEST_F(SpokenTalk, ScriptedTalkIsAlignedToItsSentences) {
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(kScript, offsets);
  ASSERT_TRUE(Generate(wav, ScriptText()));

  const std::vector<Line> lines = ReadLines(m_output);
  EXPECT_LE(WordErrorRate(ScriptWords(), SpokenWords(lines)), 0.10);
  // Each sentence start mark comes with the sentence's first word, near where it was spoken.
  std::vector<long> starts;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].token != "<s>") continue;
    EXPECT_EQ(lines[i + 1].token, Words(kScript[starts.size() % 4]).front());
    starts.push_back(lines[i + 1].startMS);
  }
  ASSERT_EQ(starts.size(), offsets.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_NEAR(starts[i], offsets[i], 250) << "sentence " << i + 1;
  }
  for (const Line& line : lines) EXPECT_EQ(line.source, "1") << line.token;
}

TEST_F(SpokenTalk, OtherWordsAreNotTakenForTheScript) {
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(kOtherTalk, offsets);
  ASSERT_TRUE(Generate(wav, ScriptText()));

  const std::vector<Line> lines = ReadLines(m_output);
  EXPECT_GE(WordErrorRate(ScriptWords(), SpokenWords(lines)), 0.80);
  for (const Line& line : lines) EXPECT_EQ(line.source, "0") << line.token;
}

TEST_F(SpokenTalk, WithoutScriptTheOpenModelGivesAWellFormedFile) {
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(kScript, offsets);
  ASSERT_TRUE(Generate(wav, ""));

  const std::vector<Line> lines = ReadLines(m_output);
  EXPECT_FALSE(SpokenWords(lines).empty());
  const long soundMS = DurationMS(wav);
  long previousStart = -1;
  for (const Line& line : lines) {
    ASSERT_EQ(line.fields, 4u);
    EXPECT_GE(line.startMS, previousStart) << line.token;
    EXPECT_GT(line.durationMS, 0) << line.token;
    EXPECT_LE(line.startMS + line.durationMS, soundMS) << line.token;
    EXPECT_EQ(line.source, "0");
    EXPECT_EQ(line.token.find('('), std::string::npos) << "pronunciation variant left";
    previousStart = line.startMS;
  }
}

// The share done rises from 0 to 1 as the talk's stretches of speech are recognised; a stop
// asked for partway fails the work and leaves the output of an earlier run as it was.
TEST_F(SpokenTalk, ProgressRisesToTheEndAndAStopLeavesTheOutputAlone) {
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(kScript, offsets);
  std::vector<double> shares;
  QVSubtitleMaker maker;
  ASSERT_TRUE(maker.GenerateS2ToutputFile(wav.string(), m_output.string(), "en_US", "", "",
                                          [&](double share) {
                                            shares.push_back(share);
                                            return true;
                                          }));
  ASSERT_GE(shares.size(), 3u) << "one report before the speech and one after each stretch";
  EXPECT_EQ(shares.front(), 0.0);
  EXPECT_EQ(shares.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));

  const std::string before = ReadFileBytes(m_output);
  int reports = 0;
  EXPECT_FALSE(maker.GenerateS2ToutputFile(wav.string(), m_output.string(), "en_US", "", "",
                                           [&](double) { return ++reports < 2; }));
  EXPECT_EQ(reports, 2) << "nothing more is recognised once stopped";
  EXPECT_EQ(ReadFileBytes(m_output), before);
}

// Pieces recognised side by side give the file one worker gives, byte for byte: a piece's
// words do not depend on which worker decoded it nor on what that worker decoded before.
// The workers make their recognisers at the same moment, as a run on a machine of many
// cores does (each once gave the library's log a file of its own, closing the one another
// had just given it: the run died in one of two tries on 8 cores).
TEST_F(SpokenTalk, OneWorkerAndSeveralGiveTheSameFile) {
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(MixedTalk(1), offsets);
  QVSubtitleMakerSetWorkersForTesting(1);
  ASSERT_TRUE(Generate(wav, ScriptText()));
  const std::string alone = ReadFileBytes(m_output);
  QVSubtitleMakerSetWorkersForTesting(6);
  ASSERT_TRUE(Generate(wav, ScriptText()));
  EXPECT_EQ(QVSubtitleMakerWorkersStartedForTesting(), 6);
  const std::string together = ReadFileBytes(m_output);
  EXPECT_EQ(together, alone);

  // Both kinds of piece are there, and the script's sentences keep their marks.
  const std::vector<Line> lines = ReadLines(m_output);
  const auto count = [&](const std::string& token, const std::string& source) {
    return std::count_if(lines.begin(), lines.end(), [&](const Line& line) {
      return (token.empty() || line.token == token) && line.source == source;
    });
  };
  EXPECT_EQ(count("<s>", "1"), 4) << together;
  EXPECT_GT(count("", "0"), 4) << together;
  long previousStart = -1;
  for (const Line& line : lines) {
    EXPECT_GE(line.startMS, previousStart) << "in time order: " << line.token;
    previousStart = line.startMS;
  }
}

// A stop asked for while several workers decode ends every one of them within a block of
// its piece: the call fails soon after, no report follows the one that stopped it, no worker
// thread is left, and the captions of an earlier run stay as they were. The talk opens with
// a long sentence, a piece of a few seconds; then it speaks on without a pause for over a
// minute, pieces of 10 to 20 s. When the opening piece is done and the stop asked for, the
// first worker has just taken one of them and the others are in the middle of theirs.
TEST_F(SpokenTalk, AStopInTheMiddleEndsEveryWorkerAndLeavesTheOutputAlone) {
  std::vector<const char*> sentences = {
      "My grandmother planted tomatoes in the garden and the weather was cold all week."};
  for (const char* sentence : MixedTalk(3)) sentences.push_back(sentence);
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(sentences, offsets, 1.0, 2);
  WriteFileBytes(m_output, "0\t500\tearlier\t0\n");
  QVSubtitleMakerSetWorkersForTesting(3);
  const size_t threadsBefore = ThreadCount();
  std::vector<double> shares;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point stopped;
  QVSubtitleMaker maker;
  const bool made =
      maker.GenerateS2ToutputFile(wav.string(), m_output.string(), "en_US", "", "",
                                  [&](double share) {
                                    shares.push_back(share);
                                    if (share == 0.0) return true;
                                    stopped = std::chrono::steady_clock::now();
                                    return false;
                                  });
  const auto seconds = [](std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
  };
  const double stopSeconds = seconds(std::chrono::steady_clock::now() - stopped);
  const double openingSeconds = seconds(stopped - started);
  RecordProperty("stop_milliseconds", std::to_string(std::lround(stopSeconds * 1000)));
  RecordProperty("opening_milliseconds", std::to_string(std::lround(openingSeconds * 1000)));
  EXPECT_FALSE(made);
  ASSERT_GE(shares.size(), 2u);
  EXPECT_GT(shares.back(), 0.0);
  EXPECT_LT(shares.back(), 0.3) << "stopped once the opening piece was done";
  EXPECT_EQ(std::count_if(shares.begin(), shares.end(), [](double s) { return s > 0; }), 1)
      << "no report after the stop";
  // Measured against the opening (a recogniser's load, the first pass and the opening
  // piece), which keeps the bound fair however busy or slow the machine is: the stop takes a
  // block of each piece and letting go of the recognisers' models (seconds in a sanitizer
  // build; the optimised build's figure is the benchmark's), well under half of it. Ending
  // the pieces under way, each longer than the opening one, takes more than half of it.
  EXPECT_LT(stopSeconds, openingSeconds * 0.4) << "opening " << openingSeconds << " s";
  // A worker still loading its recogniser dropped the load, which ends on its own.
  EXPECT_TRUE(LoadsEndedAndThreadsBackTo(threadsBefore)) << ThreadCount() << " threads";
  EXPECT_EQ(ReadFileBytes(m_output), "0\t500\tearlier\t0\n");
}

// A long recording is read a window at a time: captioning ten minutes of sound takes no more
// memory than captioning the few seconds of speech at its start. Laid out whole at the audio
// library's 44.1 kHz stereo, then as mono and as the recogniser's sound, the ten minutes
// would take 180 MB more (over 500 MiB in the sanitizer build).
TEST_F(SpokenTalk, ALongRecordingIsCaptionedInWindows) {
  const std::vector<const char*> sentences = {kScript[0], kScript[1]};
  std::vector<long> offsets;
  const fs::path shortTalk = TempPath("short.wav");
  fs::rename(SpeakTalk(sentences, offsets), shortTalk);
  const fs::path longTalk = SpeakTalk(sentences, offsets, 10 * 60.0);
  QVSubtitleMakerSetWorkersForTesting(1);
  const auto grownKB = [&](const fs::path& wav) {
    EXPECT_TRUE(qvtest::ResetPeakResident());
    const long before = qvtest::PeakResidentKB();
    EXPECT_TRUE(Generate(wav, ScriptText()));
    return qvtest::PeakResidentKB() - before;
  };
  // The short talk first: its run also loads what every later run reuses.
  const long shortKB = grownKB(shortTalk);
  const long longKB = grownKB(longTalk);
  RecordProperty("peak_growth_kib", std::to_string(longKB));
  RecordProperty("peak_growth_of_the_short_talk_kib", std::to_string(shortKB));
  const std::vector<Line> lines = ReadLines(m_output);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const Line& line) { return line.token == "<s>"; }),
            2);
  EXPECT_LT(longKB, shortKB + 48 * 1024);
}

// A cancel does not wait for a recogniser's load, seconds of processor time that cannot be
// interrupted (more in a sanitizer build): asked while the run's first recogniser loads, or
// while a worker started for a later piece loads its own, the call returns, failed, with the
// load still under way (held here), and the captions of an earlier run stay. The load, once
// it ends, lets go of its recogniser on its own thread, and no thread is left. The cancel
// used to wait for every load: the first seconds of a run could not be cancelled.
struct LoadCancelCase {
  const char* name;
  int loadsBefore;  // the loads that end before the one under way at the cancel
};
QV_PRINT_CASE_NAME(LoadCancelCase)

const LoadCancelCase kLoadCancelCases[] = {
    {"while_the_first_recogniser_loads", 0},
    {"while_a_worker_started_for_a_later_piece_loads", 1},
};

class CancelDuringALoad : public SpokenTalk, public ::testing::WithParamInterface<LoadCancelCase> {};

TEST_P(CancelDuringALoad, ReturnsWithoutWaitingForTheLoad) {
  const LoadCancelCase& row = GetParam();
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(kScript, offsets);
  WriteFileBytes(m_output, "0\t500\tearlier\t0\n");
  QVSubtitleMakerSetWorkersForTesting(3);
  QVSubtitleMakerHoldLoadsForTesting(row.loadsBefore);
  const size_t threadsBefore = ThreadCount();
  std::atomic<bool> cancel{false};
  std::promise<bool> made;
  std::future<bool> result = made.get_future();
  std::thread run([&] {
    QVSubtitleMaker maker;
    made.set_value(maker.GenerateS2ToutputFile(wav.string(), m_output.string(), "en_US", "", "",
                                               [&](double) { return !cancel.load(); }));
  });
  const bool loading = WaitFor([] { return QVSubtitleMakerLoadsForTesting().held > 0; });
  cancel = true;
  const bool returned =
      loading && result.wait_for(EventBound()) == std::future_status::ready;
  const QVSubtitleMakerLoads atReturn = QVSubtitleMakerLoadsForTesting();
  QVSubtitleMakerHoldLoadsForTesting(-1);
  run.join();
  ASSERT_TRUE(loading) << "no load was under way";
  ASSERT_TRUE(returned) << "the cancel waited for the load";
  EXPECT_FALSE(result.get());
  EXPECT_GE(atReturn.held, 1);
  EXPECT_EQ(atReturn.ended, row.loadsBefore) << "returned before the held load ended";
  EXPECT_EQ(ReadFileBytes(m_output), "0\t500\tearlier\t0\n");
  EXPECT_TRUE(LoadsEndedAndThreadsBackTo(threadsBefore)) << ThreadCount() << " threads";
}
INSTANTIATE_TEST_SUITE_P(Loads, CancelDuringALoad, ::testing::ValuesIn(kLoadCancelCases),
                         qvtest::CaseName());

// A run starts a worker, and loads its recogniser (over 100 MB), only when a piece waits for
// one, up to one per core the process may run on: a talk of two pieces holds at most two
// recognisers on a machine of many cores, and a run pinned to two cores starts at most two
// workers for a talk of eight. Every core of the machine used to load a recogniser at the
// first piece, whatever the talk and the process's cores.
struct WorkerCountCase {
  const char* name;
  size_t sentences;  // of the mixed talk, each a piece of its own
  int cores;         // the cores the run may use; 0: every core of the process
  int most;          // the workers it may start
};
QV_PRINT_CASE_NAME(WorkerCountCase)

const WorkerCountCase kWorkerCountCases[] = {
    {"two_pieces_on_every_core", 2, 0, 2},
    {"eight_pieces_on_two_cores", 8, 2, 2},
};

class WorkerCount : public SpokenTalk, public ::testing::WithParamInterface<WorkerCountCase> {};

TEST_P(WorkerCount, StartsNoMoreThanThePiecesAndTheCoresCallFor) {
  const WorkerCountCase& row = GetParam();
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
  if (CPU_COUNT(&mask) <= row.most) {
    GTEST_SKIP() << "the process has " << CPU_COUNT(&mask) << " cores";
  }
  std::vector<const char*> sentences = MixedTalk(1);
  sentences.resize(row.sentences);
  std::vector<long> offsets;
  const fs::path wav = SpeakTalk(sentences, offsets);
  // The run, and the workers it starts, on the mask's first `cores` cores.
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  for (int cpu = 0, left = row.cores; cpu < CPU_SETSIZE && left > 0; ++cpu) {
    if (!CPU_ISSET(cpu, &mask)) continue;
    CPU_SET(cpu, &pinned);
    --left;
  }
  if (row.cores > 0) {
    ASSERT_EQ(sched_setaffinity(0, sizeof(pinned), &pinned), 0);
  }
  const bool made = Generate(wav, ScriptText());
  sched_setaffinity(0, sizeof(mask), &mask);
  ASSERT_TRUE(made);
  EXPECT_GE(QVSubtitleMakerWorkersStartedForTesting(), 1);
  EXPECT_LE(QVSubtitleMakerWorkersStartedForTesting(), row.most);
  EXPECT_EQ(SpokenWords(ReadLines(m_output)).empty(), false);
}
INSTANTIATE_TEST_SUITE_P(Talks, WorkerCount, ::testing::ValuesIn(kWorkerCountCases),
                         qvtest::CaseName());

TEST_F(SpokenTalk, SilenceGivesNoWords) {
  const fs::path wav = TempPath("silence.wav");
  WriteFileBytes(wav, qvtest::CanonicalWav(1, 16000, 16, 16000 * 2 * 3));
  ASSERT_TRUE(Generate(wav, ScriptText()));
  EXPECT_TRUE(fs::exists(m_output));
  EXPECT_TRUE(SpokenWords(ReadLines(m_output)).empty());
}

// What the maker cannot do: it says so and leaves the output as it was (absent here).
struct RefusalCase {
  const char* name;
  const char* language;
  bool wavExists;  // a short silent WAV; otherwise a file that is not one
  const char* model;
  const char* script;  // "" none, "missing" a path where no file is
  const char* said;    // in the failure's words
};
QV_PRINT_CASE_NAME(RefusalCase)

const RefusalCase kRefusalCases[] = {
    {"another_language", "fr_FR", true, "", "", "no model for the language 'fr_FR'"},
    {"english_without_region", "en", true, "", "", "no model for the language 'en'"},
    {"not_a_wav", "en_US", false, "", "", "input.wav cannot be used: it is not a WAVE file"},
    {"script_missing", "en_US", true, "", "missing", "the script '"},
    {"model_missing", "", true, "missing.lm.bin", "", "missing.lm.bin' did not load"},
};

class SubtitleMakerRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SubtitleMakerRefusal, ReturnsFalseAndWritesNothing) {
  const RefusalCase& row = GetParam();
  const fs::path wav = TempPath("input.wav");
  WriteFileBytes(wav, row.wavExists ? qvtest::CanonicalWav(1, 16000, 16, 3200)
                                    : std::string("RIFF....text"));
  const fs::path output = TempPath("S2Toutput.txt");
  const std::string model = *row.model ? TempPath(row.model).string() : "";
  const std::string script = *row.script ? TempPath(row.script).string() : "";
  QVSubtitleMaker maker;
  EXPECT_FALSE(maker.GenerateS2ToutputFile(wav.string(), output.string(), row.language, model,
                                           script));
  EXPECT_NE(maker.GetFailure().find(row.said), std::string::npos) << maker.GetFailure();
  for (const fs::directory_entry& entry : fs::directory_iterator(output.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find("S2Toutput"), std::string::npos)
        << entry.path();
  }
}
INSTANTIATE_TEST_SUITE_P(Inputs, SubtitleMakerRefusal, ::testing::ValuesIn(kRefusalCases),
                         qvtest::CaseName());

TEST(SubtitleMakerSeams, InjectedFailureWritesNothingAndEveryCallIsLogged) {
  const fs::path wav = TempPath("silence.wav");
  WriteFileBytes(wav, qvtest::CanonicalWav(1, 16000, 16, 3200));
  const fs::path output = TempPath("S2Toutput.txt");
  QVSubtitleMaker maker;
  QVSubtitleMakerFailForTesting(1);
  EXPECT_FALSE(maker.GenerateS2ToutputFile(wav.string(), output.string(), "", "", ""));
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(maker.GenerateS2ToutputFile(wav.string(), output.string(), "", "", ""));
  EXPECT_TRUE(fs::exists(output));

  const std::vector<QVSubtitleMakerCall> calls = QVSubtitleMakerCallsForTesting();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].succeeded);
  EXPECT_TRUE(calls[1].succeeded);
  EXPECT_EQ(calls[1].wav, wav.string());
  EXPECT_EQ(calls[1].output, output.string());
}

}  // namespace
