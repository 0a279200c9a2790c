// A long talk's caption file read into the project's captions, as the program does when it
// opens a project and before speech to text: 5,000, 20,000 and 60,000 captions (the last
// about 1.3 MB) read in one pass by the controller, beside the way captions were read before,
// one added at a time to the caption set (each add copied the whole set), on the same files
// up to 5,000 captions (that way took minutes beyond).
#include "QuietListeners.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntriesManager.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/base/QVTNCmdOptions.h"

#include "QVClosedCaptionFileReader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct QuietBeaconry : IQVBeaconryCallback {
  void ShowOptIn(void*) override {}
  void LogEvent(const char*, const char*, const char*) override {}
  void LogEventGroup(const char*, const char*, const char*, const EventPairs&) override {}
};

// `count` captions of 1 s each, 1.4 s apart (60,000 of them fill 23 hours of talk), with a
// sentence of speech each.
fs::path WriteCaptionFile(const fs::path& folder, int count) {
  const fs::path file = folder / ("ClosedCaption" + std::to_string(count) + ".txt");
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i < count; ++i) {
    const long start = i * 1400L;
    out << start << '\t' << start + 1000 << "\tcaption " << i << " of the talk\t1\n";
  }
  return file;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reading before: each line added on its own, each add copying the set.
double OneAddPerLine(const fs::path& file) {
  const auto start = std::chrono::steady_clock::now();
  QVTNGenericTextEntriesManager captions;
  for (const std::vector<QVString>& fields :
       QVClosedCaptionFileReader::GetLinesFromFile(QVPath(file.string()), 4)) {
    const int from = fields[0].GetIntValue();
    captions.Add(from, fields[1].GetIntValue() - from, {fields[2]}, fields[3].GetIntValue());
  }
  return SecondsSince(start);
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("caption_bench_" + std::to_string(getpid()));
  fs::create_directories(folder / "home");
  setenv("HOME", (folder / "home").c_str(), 1);

  qvtest::QuietHost host;
  QuietBeaconry beaconry;
  qvtest::QuietExceptionHandler exceptions;
  qvtest::QuietEICaller caller;
  qvtest::QuietCloudCallback cloudCallback;
  QVTNCmdOptions options;
  QVTNCloudManagerService cloud(cloudCallback, exceptions);

  std::printf("%-8s %14s %22s\n", "captions", "one pass (s)", "one add per line (s)");
  for (const int count : {5000, 20000, 60000}) {
    const fs::path file = WriteCaptionFile(folder, count);
    QVTN controller(host, beaconry, exceptions, caller, cloudCallback, options, "en_US",
                    kQVTNAppModeUI, kQVTNAppTypeStandalone, cloud);
    const auto start = std::chrono::steady_clock::now();
    controller.OnProcessProjectCCFile(QVString(file.string()));
    const double onePass = SecondsSince(start);
    const size_t held = controller.GetContext().GetClosedCaptionEntries().size();
    if (held != static_cast<size_t>(count)) {
      std::printf("FAILED: %zu captions held of %d\n", held, count);
      return 1;
    }
    if (count <= 5000) {
      std::printf("%-8d %14.3f %22.3f\n", count, onePass, OneAddPerLine(file));
    } else {
      std::printf("%-8d %14.3f %22s\n", count, onePass, "(minutes; not run)");
    }
  }
  fs::remove_all(folder);
  return 0;
}
