// The main job, headless: makes a sample project with the system's own writers (a screen
// recording, a camera clip, the recording's sound, layouts changing along the timeline and
// a trim) and publishes it to MP4 through the video renderer, printing the progress and
// the output path.
//
//   TenarecPublishDemo [folder]    (default: ./tenarec-demo)
#include "HeadlessPublish.h"
#include "SampleProject.h"

#include "QVTNException.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::path("tenarec-demo"));
  try {
    publishdemo::StartHeadlessServices();
    publishdemo::SampleProjectOptions options;
    options.trims = {{4000, 1000}};
    std::printf("Writing the sample project in %s ...\n", (folder / "SampleTalk").c_str());
    publishdemo::SampleProject project(folder, "SampleTalk", options, false);
    std::printf("Publishing %d ms at %ux%u, %u frames a second ...\n", options.durationMS,
                options.projectSize.width, options.projectSize.height, options.publishFPS);
    int shown = -1;
    const publishdemo::PublishResult result =
        publishdemo::PublishHeadless(project.Context(), [&shown](int percent) {
          if (percent != shown) std::printf("  %3d %%\n", percent);
          shown = percent;
          std::fflush(stdout);
        });
    if (!result.succeeded || result.cancelled) {
      std::fprintf(stderr, "The publish failed%s%s.\n", result.exception.empty() ? "" : ": ",
                   result.exception.c_str());
      return 1;
    }
    std::printf("Published: %s\n", project.Output().c_str());
    std::printf("Snapshot:  %s\n", project.Output().replace_extension(".bmp").c_str());
    return 0;
  } catch (const QVTNException& e) {
    std::fprintf(stderr, "TenarecPublishDemo: %s\n", e.GetReason().GetUTF8String().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TenarecPublishDemo: %s\n", e.what());
  }
  return 1;
}
