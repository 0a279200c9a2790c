// Morphrun converting a 10-minute 44.1 kHz stereo WAV to MP3 at 128 kbit/s, beside the lame
// tool at the same bit rate and quality, or (when there is no lame tool) the ffmpeg tool's
// libmp3lame encoder, which is the same LAME library. Each program runs three times; the
// best CPU time (user + system, of the child) of each is compared. Target: at most 1.2x.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Synthesizes a WAV in a temporary folder, has two encoders convert it and compares their CPU
// times. Best repeats a command through Run, which spawns the program and collects the resource
// usage of that child. The reference encoder is chosen by probing PATH, and both encoders read the
// same WAV but write separate outputs. The folder is deleted before the results are examined, so
// only the RunTimes values remain for the report.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kSeconds = 600;
constexpr int kRuns = 3;

// Writes the low `bytes` bytes of value, lowest first, as WAV headers need: 44100 (0xAC44) in 4
// bytes goes out as 44 AC 00 00.
void Put(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Music-like material: a few drifting tones and some noise, different on each channel, so
// the encoder's psychoacoustics have real work.
void WriteTestWav(const fs::path& path) {
  const uint32_t frames = kRate * kSeconds;
  // Two channels of 2 bytes make 4 bytes a frame: 26,460,000 frames give 105,840,000 bytes, which
  // fits the 32-bit size fields.
  const uint32_t dataBytes = frames * 4;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is the remaining 36 of the 44 header
  // bytes plus the samples.
  Put(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  // The format chunk is 16 bytes: PCM, 2 channels, the sample rate, 176,400 bytes per second, 4
  // bytes per frame and 16 bits per sample. Order and widths are fixed by the format.
  Put(out, 16, 4);
  Put(out, 1, 2);
  Put(out, 2, 2);
  Put(out, kRate, 4);
  Put(out, kRate * 4, 4);
  Put(out, 4, 2);
  Put(out, 16, 2);
  out.write("data", 4);
  Put(out, dataBytes, 4);
  std::mt19937 random(42);
  std::normal_distribution<double> noise(0.0, 600.0);
  std::vector<int16_t> block;
  // Room for one second of stereo, 88,200 samples, so the file is written in large blocks.
  block.reserve(2 * kRate);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Swings between 110 and 330 as the sine goes from -1 to 1.
    const double base = 220.0 * (1.0 + 0.5 * std::sin(0.05 * t));
    const double left = 6000 * std::sin(2 * M_PI * base * t) +
                        3000 * std::sin(2 * M_PI * 3.01 * base * t) + noise(random);
    const double right = 5000 * std::sin(2 * M_PI * 1.5 * base * t) +
                         2500 * std::sin(2 * M_PI * 5.02 * base * t) + noise(random);
    // Noise has no upper bound, and converting a double outside the int16_t range is undefined, so
    // the value is clamped before the cast.
    block.push_back(static_cast<int16_t>(std::clamp(left, -32768.0, 32767.0)));
    block.push_back(static_cast<int16_t>(std::clamp(right, -32768.0, 32767.0)));
    // Flushes a full block before another push could make it grow, and whatever is left at the
    // last frame.
    if (block.size() == block.capacity() || i + 1 == frames) {
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * sizeof(int16_t)));
      block.clear();
    }
  }
}

struct RunTimes {
  double wall = 0;
  double cpu = 0;
};

// Runs the command (searched in PATH), output to /dev/null; false when it does not end with 0.
bool Run(const std::vector<std::string>& command, RunTimes& times) {
  // These pointers refer to the strings in command, which must stay unchanged until the spawn
  // returns. The list ends with a null pointer, as the spawn call requires.
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  // Returns an error number directly instead of setting errno. A program that cannot be started
  // may also show up as a child exiting with 127, which the final status check turns into false.
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  struct rusage usage {};
  // wait4 reports usage for this child, whereas getrusage with RUSAGE_CHILDREN would add up all
  // earlier runs too.
  if (wait4(child, &status, 0, &usage) != child) return false;
  times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  times.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
              usage.ru_stime.tv_usec * 1e-6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes the smallest wall and CPU times independently, so they may come from different runs. A
// single failed run, or a missing or empty output, fails the whole set.
bool Best(const std::vector<std::string>& command, const fs::path& output, RunTimes& best) {
  best = RunTimes{1e9, 1e9};
  for (int i = 0; i < kRuns; ++i) {
    // Without this, a file left by the previous run could pass for the output of this one.
    fs::remove(output);
    RunTimes times;
    if (!Run(command, times) || !fs::exists(output) || fs::file_size(output) == 0) return false;
    best.wall = std::min(best.wall, times.wall);
    best.cpu = std::min(best.cpu, times.cpu);
  }
  return true;
}

// "command -v" is built into the shell, hence sh; its exit status is the answer. The name becomes
// part of the script text, so it must be a plain word.
bool OnPath(const std::string& tool) {
  RunTimes ignored;
  return Run({"sh", "-c", "command -v " + tool}, ignored);
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("morphrun-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path wav = folder / "talk.wav";
  WriteTestWav(wav);
  const fs::path ours = folder / "morphrun.mp3";
  const fs::path theirs = folder / "reference.mp3";

  RunTimes morphrun;
  // A failure here does not stop the reference from running; both results are checked together
  // below.
  const bool ran = Best({QV_MORPHRUN_PATH, "-if", wav.string(), "-of", ours.string(), "-br",
                         "128"},
                        ours, morphrun);
  std::string referenceName;
  std::vector<std::string> reference;
  if (OnPath("lame")) {
    referenceName = "lame -b 128 --cbr -q 3";
    reference = {"lame", "--quiet", "-b", "128", "--cbr", "-q", "3", wav.string(),
                 theirs.string()};
  } else {
    referenceName = "ffmpeg -c:a libmp3lame -b:a 128k (no lame tool)";
    reference = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.string(),
                 "-c:a", "libmp3lame", "-b:a", "128k", theirs.string()};
  }
  RunTimes tool;
  const bool toolRan = Best(reference, theirs, tool);
  fs::remove_all(folder);
  if (!ran || !toolRan) {
    // When both have failed, Morphrun is the one named.
    std::printf("MorphrunBench: %s failed\n", ran ? referenceName.c_str() : "Morphrun");
    return 1;
  }
  std::printf("MorphrunBench: 10 min 44.1 kHz stereo WAV -> MP3 128 kbit/s, best of %d\n", kRuns);
  std::printf("  Morphrun:  %.2f s CPU, %.2f s wall\n", morphrun.cpu, morphrun.wall);
  std::printf("  reference: %.2f s CPU, %.2f s wall (%s)\n", tool.cpu, tool.wall,
              referenceName.c_str());
  // The target is only printed: a ratio above 1.2, such as 6.5 s against 5.0 s (1.300), still
  // exits with 0.
  std::printf("  ratio (CPU): %.3f (target <= 1.2)\n", morphrun.cpu / tool.cpu);
  return 0;
}
