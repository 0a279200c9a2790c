// What the whole-pipeline benchmarks share: running the program again as a child process
// (pinned to chosen CPUs, reporting on "bench-child <key> <value>" lines), keeping a pinned
// process's threads on their CPUs, and reading the process's peak resident set and a
// file's frame count.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sched.h>

namespace qvbench {

constexpr char kChildPrefix[] = "bench-child ";

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The number of video packets of `file` as ffprobe counts them, -1 when it cannot tell.
int CountFrames(const std::filesystem::path& file);

// The process's peak resident set in KiB (VmHWM), -1 when it cannot be read. VmHWM starts
// afresh at exec; getrusage's ru_maxrss would carry a forked parent's pages.
long PeakResidentKiB();

// The CPUs this process may run on, lowest first.
std::vector<int> AllowedCPUs();

// Puts every thread of this process that may run outside `set` back on it and returns how
// many it moved. Pinning before the exec holds every thread made later but for those that
// widen their own mask (Mesa's queues made with full affinity, such as the shader disk
// cache's "disk$" thread).
int RepinThreads(const cpu_set_t& set);

// What a child reported on its "bench-child <key> <value>" lines.
using ChildReport = std::map<std::string, double>;

// Runs `program` (this program, `self` its argv[0]) again with `args`, pinned to `cpus`
// unless empty, and reads its report; whatever else the child prints to stdout goes to
// stderr. The pinning is set between fork and exec, before the child has made any thread,
// so the threads it makes inherit it. False when the child fails or leaves out one of `keys`.
bool RunChild(const std::filesystem::path& program, const char* self,
              const std::vector<std::string>& args, const std::vector<int>& cpus,
              const std::vector<std::string>& keys, ChildReport& report);

}  // namespace qvbench
