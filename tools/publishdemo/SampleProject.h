// A sample project written by the system's own writers: a screen recording (the
// presentation: coloured slides with a moving bar), a camera clip (the presenter: a
// moving disc) and the recording's sound (a tone), the media manifests and the project
// manifest, and the project context over it. Used by the publish demo and the publish
// benchmark.
#pragma once

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "QVUINTSize.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace publishdemo {

struct SampleProjectOptions {
  QVUINTSize projectSize{640, 360};
  QVUINTSize presentationSize{640, 360};
  QVUINTSize presenterSize{320, 180};
  double sourceFrameRate = 15.0;
  int durationMS = 8000;
  unsigned publishFPS = 15;
  // {type, time ms}: the layouts along the timeline.
  std::vector<std::pair<int, int>> switchOvers{{1, 0}, {2, 2500}, {4, 5000}, {0, 6500}};
  // {start ms, duration ms}.
  std::vector<std::pair<int, int>> trims;
};

class SampleProject {
 public:
  // Writes the project "<folder>/<name>" (the media only when `reuseMedia` is false or
  // they are missing) and publishes to "<folder>/Published/<name>.mp4". Throws
  // std::runtime_error when a writer fails.
  SampleProject(const std::filesystem::path& folder, const std::string& name,
                const SampleProjectOptions& options, bool reuseMedia);
  ~SampleProject();
  SampleProject(const SampleProject&) = delete;
  SampleProject& operator=(const SampleProject&) = delete;

  QVTNContext& Context() { return *m_context; }
  std::filesystem::path Folder() const { return m_folder; }
  std::filesystem::path PresentationVideo() const;
  std::filesystem::path PresenterVideo() const;
  std::filesystem::path Sound() const;
  std::filesystem::path Output() const;

  // The pictures of the two tracks, blue-green-red-alpha, top row first.
  static std::vector<unsigned char> PresentationPicture(int width, int height, int frame);
  static std::vector<unsigned char> PresenterPicture(int width, int height, int frame);

 private:
  void WriteMedia();

  SampleProjectOptions m_options;
  std::filesystem::path m_folder;
  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_cmdOptions;
  std::unique_ptr<QVTNContext> m_context;
};

}  // namespace publishdemo
