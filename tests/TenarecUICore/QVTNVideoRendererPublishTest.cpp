// The video renderer publishing a project: the MP4 as FFmpeg's tools read it (streams, size,
// duration, frame count and times, upright pictures of each layout), the snapshot beside it,
// the rendering modes around a publish, cancel, and every way a publish can fail ending with
// no file and OnPublishFinished(false, false).
#include "QVTNVideoRenderer.h"

#include "../QVMediaFramework/MediaTestDoubles.h"
#include "AssertRecorder.h"
#include "LogCapture.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "RendererTestProject.h"

#include "IQVGenericVideoDecoder.h"
#include "IQVRenderEngine.h"
#include "QVGenericVideoPublisher.h"
#include "QVH264VideoSettings.h"

#include "QVFaultInjection.h"
#include "QVFile.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// A publisher whose writer is the test's fake.
class FakeWriterPublisher : public QVGenericVideoPublisher {
 public:
  FakeWriterPublisher(QVVideoSampler* video, QVAudioSampler* audio,
                      std::shared_ptr<WriterRecord> record)
      : QVGenericVideoPublisher(video, audio), m_record(std::move(record)) {}

 protected:
  IQVMediaWriter* CreateWriter(QVVideoPublishTypeEnum, bool, bool, bool) override {
    return new FakeMediaWriter(m_record);
  }

 private:
  std::shared_ptr<WriterRecord> m_record;
};

class PublishTest : public RendererTest {
 protected:
  RendererTestProject& MakePublishProject(const RendererProjectOptions& options = {}) {
    RendererTestProject& project = MakeProject(options);
    project.Context().SetPublishFPS(15);
    project.Context().SetCurrentPublishContentFile(QVFile(QVPath(Output().string())));
    return project;
  }
  fs::path PublishFolder() const { return TempDir() / "Published"; }
  fs::path Output() const { return PublishFolder() / "Talk.mp4"; }
  fs::path Snapshot() const { return PublishFolder() / "Talk.bmp"; }

  // Starts the publish and runs the UI's poll until the publish is completed: while the
  // publishing thread works the poll reports progress; once it set state 4, the next poll
  // completes the publish.
  void Publish(QVTNVideoRenderer& renderer) {
    renderer.StartPublish();
    WaitForPublishEnd(renderer);
  }
  void WaitForPublishEnd(QVTNVideoRenderer& renderer) {
    while (renderer.GetState() == kQVTNVideoRendererPublishing) {
      AdvanceUI(500);
      std::this_thread::yield();
    }
    while (renderer.GetState() != kQVTNVideoRendererStopped) AdvanceUI(500);
  }
  void UseFakeWriter(QVTNVideoRenderer& renderer, std::shared_ptr<WriterRecord> record) {
    renderer.SetPublisherFactoryForTesting(
        [record](QVVideoSampler* video, QVAudioSampler* audio) -> QVGenericVideoPublisher* {
          return new FakeWriterPublisher(video, audio, record);
        });
  }
  std::vector<std::string> Finished() const {
    std::vector<std::string> calls;
    for (const std::string& call : m_callback.Calls()) {
      if (call.rfind("OnPublishFinished", 0) == 0) calls.push_back(call);
    }
    return calls;
  }
  std::string LastProgress() const {
    std::string last;
    for (const std::string& call : m_callback.Calls()) {
      if (call.rfind("OnPublishProgress", 0) == 0) last = call;
    }
    return last;
  }
};

double Seconds(const std::string& text) { return text.empty() ? -1.0 : std::stod(text); }

// ---- A whole project ---------------------------------------------------------------------

TEST_F(PublishTest, ProjectPublishesToAnMP4ThatFFmpegReads) {
  RendererProjectOptions options;
  options.trims = {{1000, 1000}};
  RendererTestProject& project = MakePublishProject(options);
  auto renderer = MakeRenderer(project);
  Publish(*renderer);

  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,1)"}), Finished());
  EXPECT_EQ("OnPublishProgress(100)", LastProgress());
  ASSERT_TRUE(fs::exists(Output()));
  EXPECT_EQ((std::vector<std::string>{"video", "audio"}), StreamTypes(Output()));
  auto video = ProbeStream(Output(), "v:0");
  EXPECT_EQ("h264", video["codec_name"]);
  EXPECT_EQ("320", video["width"]);
  EXPECT_EQ("180", video["height"]);
  auto audio = ProbeStream(Output(), "a:0");
  EXPECT_EQ("aac", audio["codec_name"]);
  EXPECT_EQ("44100", audio["sample_rate"]);
  // 4 s with 1 s trimmed away.
  EXPECT_NEAR(3.0, Seconds(video["duration"]), 0.15);
  EXPECT_NEAR(3.0, Seconds(audio["duration"]), 0.15);
  EXPECT_EQ("", DecodeErrors(Output()));

  // After the publish the engine rests in the null mode until the screen is asked back.
  EXPECT_EQ(kNullRenderingMode, renderer->GetRenderer().GetEngine().GetRenderingMode());
  renderer->RestoreScreenRendering();
  EXPECT_EQ(kScreenRenderingMode, renderer->GetRenderer().GetEngine().GetRenderingMode());
}

}  // namespace
}  // namespace qvtest
