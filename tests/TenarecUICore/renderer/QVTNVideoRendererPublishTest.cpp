// The video renderer publishing a project: the MP4 as FFmpeg's tools read it (streams, size,
// duration, frame count and times, upright pictures of each layout), the snapshot beside it,
// the rendering modes around a publish, cancel, and every way a publish can fail ending with
// no file of its own, an earlier video and snapshot untouched, and
// OnPublishFinished(false, false) with the reason handed to the exception handler.
#include "renderer/QVTNVideoRenderer.h"

#include "../../QVMediaFramework/MediaTestDoubles.h"
#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "RendererTestProject.h"
#include "TempFiles.h"

#include "IQVGenericVideoDecoder.h"
#include "IQVRenderEngine.h"
#include "QVAudioResourceTypeEnum.h"
#include "QVGenericVideoPublisher.h"
#include "QVH264VideoSettings.h"
#include "QVMP4ReaderUtils.h"
#include "QVOpenGLUtils.h"

#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"

#include "QVFaultInjection.h"
#include "QVFile.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The H.264 record the writer was begun with, an end that throws on request, and on request
// every frame's pixels (blue, green, red, alpha; as wide as the record says).
struct SettingsRecord {
  std::mutex mutex;
  QVH264VideoSettings video;
  bool throwAtEnd = false;
  bool keepFrames = false;
  std::vector<std::vector<uint8_t>> frames;
  // How the read-back of the written file differs from what the writer was given (one lie
  // at a time); none by default.
  std::function<void(QVMP4StreamLengths&)> readBackLie;
};

class SettingsRecordingWriter : public FakeMediaWriter {
 public:
  SettingsRecordingWriter(std::shared_ptr<WriterRecord> record,
                          std::shared_ptr<SettingsRecord> settings)
      : FakeMediaWriter(std::move(record)), m_settings(std::move(settings)) {}

  QVErrorCodeEnum BeginWriting(IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
                               IQVMuxerSettings* muxer) override {
    if (auto* h264 = dynamic_cast<QVH264VideoSettings*>(video)) {
      std::lock_guard<std::mutex> lock(m_settings->mutex);
      m_settings->video = *h264;
    }
    return FakeMediaWriter::BeginWriting(video, audio, muxer);
  }
  QVErrorCodeEnum WriteVideoSample(unsigned char* frame, int32_t width, int32_t bitsPerPixel,
                                   uint64_t time, bool keyFrame) override {
    {
      std::lock_guard<std::mutex> lock(m_settings->mutex);
      if (m_settings->keepFrames && frame != nullptr) {
        const size_t bytes = static_cast<size_t>(width) * m_settings->video.m_height * 4;
        m_settings->frames.emplace_back(frame, frame + bytes);
      }
    }
    return FakeMediaWriter::WriteVideoSample(frame, width, bitsPerPixel, time, keyFrame);
  }
  QVErrorCodeEnum EndWriting() override {
    if (m_settings->throwAtEnd) QVTN_THROW("kQVErrorInternal");
    const QVErrorCodeEnum ended = FakeMediaWriter::EndWriting();
    // As the real writer does before it names its file: the check's refusal fails the end.
    if (ended == kQVErrSuccess && m_check) {
      m_failure = m_check(QVString("the fake writer's output"));
      if (!m_failure.IsEmpty()) return kQVErrFailed;
    }
    return ended;
  }
  void SetCheckBeforeNaming(QVWrittenFileCheck check) override { m_check = std::move(check); }
  QVString GetFailureText() const override { return m_failure; }

 private:
  std::shared_ptr<SettingsRecord> m_settings;
  QVWrittenFileCheck m_check;
  QVString m_failure;
};

// A publisher whose writer is the test's fake.
class FakeWriterPublisher : public QVGenericVideoPublisher {
 public:
  FakeWriterPublisher(QVVideoSampler* video, QVAudioSampler* audio,
                      std::shared_ptr<WriterRecord> record, std::shared_ptr<SettingsRecord> settings)
      : QVGenericVideoPublisher(video, audio),
        m_record(std::move(record)),
        m_settings(std::move(settings)) {}

 protected:
  IQVMediaWriter* CreateWriter(QVVideoPublishTypeEnum, bool, bool, bool) override {
    return new SettingsRecordingWriter(m_record, m_settings);
  }

 public:
  // The fake writes no video: what it was given stands for what a reader would find.
  bool ReadBackWritten(const QVFile&, QVMP4StreamLengths& lengths, QVString&) const override {
    const int frames = m_record->Count("Video");
    const bool sound = m_record->Count("Audio") > 0;
    std::lock_guard<std::mutex> lock(m_settings->mutex);
    lengths.videoFrames = frames;
    lengths.videoSeconds = frames / m_settings->video.m_frameRate;
    lengths.hasAudio = sound;
    lengths.audioSeconds = lengths.videoSeconds;
    if (m_settings->readBackLie) m_settings->readBackLie(lengths);
    return true;
  }

 private:
  std::shared_ptr<WriterRecord> m_record;
  std::shared_ptr<SettingsRecord> m_settings;
};

// The real writer, and a read-back that finds a frame fewer than the file holds: a publish
// whose check fails over a real file under its temporary name.
class ShortReadBackPublisher : public QVGenericVideoPublisher {
 public:
  using QVGenericVideoPublisher::QVGenericVideoPublisher;
  bool ReadBackWritten(const QVFile& file, QVMP4StreamLengths& lengths,
                       QVString& reason) const override {
    if (!QVGenericVideoPublisher::ReadBackWritten(file, lengths, reason)) return false;
    --lengths.videoFrames;
    return true;
  }
};

// What the renderer asks of a source decoder, and a gate that holds the publishing thread
// when it seeks the decoder to a given time.
struct DecoderObservations : CallLog {
  void Record(const std::string& call) { Add(call); }
  std::vector<double> askedSeconds;  // every picture asked for, in order
  std::mutex mutex;
  std::condition_variable changed;
  int gateAtMS = -1;
  bool reached = false;
  bool released = false;
};

// The real clip-list decoder behind a recording front.
class ObservedDecoder : public IQVGenericVideoDecoder {
 public:
  ObservedDecoder(std::unique_ptr<IQVGenericVideoDecoder> inner,
                  std::shared_ptr<DecoderObservations> observations)
      : m_inner(std::move(inner)), m_observations(std::move(observations)) {}

  QVErrorCodeEnum GetExtractedAudioType(QVAudioResourceTypeEnum& type) override {
    return m_inner->GetExtractedAudioType(type);
  }
  QVErrorCodeEnum ExtractAudio(const QVString& file, IQVGeneralProgressCallBack* progress) override {
    return m_inner->ExtractAudio(file, progress);
  }
  QVErrorCodeEnum GetVideoDataAtTime(unsigned char* buffer, int size, double seconds, bool force,
                                     IQVMouseHighlightData* highlight) override {
    {
      std::lock_guard<std::mutex> lock(m_observations->mutex);
      m_observations->askedSeconds.push_back(seconds);
    }
    return m_inner->GetVideoDataAtTime(buffer, size, seconds, force, highlight);
  }
  QVErrorCodeEnum GetVideoDetails(IQVVideoDecoderData* video, IQVAudioDecoderData* audio) override {
    return m_inner->GetVideoDetails(video, audio);
  }
  QVErrorCodeEnum GetVideoDetailsAtTime(double seconds, IQVVideoDecoderData* video,
                                        IQVAudioDecoderData* audio) override {
    return m_inner->GetVideoDetailsAtTime(seconds, video, audio);
  }
  int16_t IsInPreviewMode() override { return m_inner->IsInPreviewMode(); }
  void SetMouseOverlay(int16_t on) override { m_inner->SetMouseOverlay(on); }
  QVErrorCodeEnum Play() override { return m_inner->Play(); }
  QVErrorCodeEnum Pause() override { return m_inner->Pause(); }
  QVErrorCodeEnum Stop() override { return m_inner->Stop(); }
  QVErrorCodeEnum SeekTo(int ms) override {
    std::unique_lock<std::mutex> lock(m_observations->mutex);
    if (ms == m_observations->gateAtMS && !m_observations->reached) {
      m_observations->reached = true;
      m_observations->changed.notify_all();
      m_observations->changed.wait(lock, [this] { return m_observations->released; });
    }
    lock.unlock();
    return m_inner->SeekTo(ms);
  }
  QVErrorCodeEnum Reload() override { return m_inner->Reload(); }
  void SetParam(int param, int value) override {
    m_observations->Record("SetParam(" + std::to_string(param) + "," + std::to_string(value) + ")");
    m_inner->SetParam(param, value);
  }

 private:
  std::unique_ptr<IQVGenericVideoDecoder> m_inner;
  std::shared_ptr<DecoderObservations> m_observations;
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
  // A video and snapshot published before, under the names the next publish uses.
  void WriteEarlierPublish() {
    fs::create_directories(PublishFolder());
    WriteFileBytes(Output(), kEarlierVideo);
    WriteFileBytes(Snapshot(), kEarlierSnapshot);
  }
  static constexpr const char* kEarlierVideo = "the video published yesterday";
  static constexpr const char* kEarlierSnapshot = "its snapshot";
  // After a publish that did not finish: the earlier video and snapshot byte for byte, or
  // nothing under the names; either way no temporary file of the writer.
  void ExpectOnlyTheEarlierPublish(bool earlierVideo) {
    if (earlierVideo) {
      EXPECT_EQ(kEarlierVideo, ReadFileBytes(Output()));
      EXPECT_EQ(kEarlierSnapshot, ReadFileBytes(Snapshot()));
    } else {
      EXPECT_FALSE(fs::exists(Output()));
      EXPECT_FALSE(fs::exists(Snapshot()));
    }
    if (fs::exists(PublishFolder())) {
      const auto entries = std::distance(fs::directory_iterator(PublishFolder()), {});
      EXPECT_EQ(earlierVideo ? 2 : 0, entries);
    }
  }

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
  // The publishes of the renderer write through a fake writer that records into these.
  void UseFakeWriter(QVTNVideoRenderer& renderer) {
    renderer.SetPublisherFactoryForTesting(
        [record = m_writer, settings = m_settings](QVVideoSampler* video,
                                                   QVAudioSampler* audio) -> QVGenericVideoPublisher* {
          return new FakeWriterPublisher(video, audio, record, settings);
        });
  }
  // Puts a recording front before the source's decoder.
  void ObserveDecoder(QVTNVideoRenderer& renderer, int kind) {
    std::unique_ptr<IQVGenericVideoDecoder>& decoder = renderer.GetSource(kind).m_pVideoDecoder;
    decoder = std::make_unique<ObservedDecoder>(std::move(decoder), m_decoder);
  }
  void WaitForGate() {
    std::unique_lock<std::mutex> lock(m_decoder->mutex);
    m_decoder->changed.wait(lock, [this] { return m_decoder->reached; });
  }
  void ReleaseGate() {
    std::lock_guard<std::mutex> lock(m_decoder->mutex);
    m_decoder->released = true;
    m_decoder->changed.notify_all();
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

  std::shared_ptr<WriterRecord> m_writer = std::make_shared<WriterRecord>();
  std::shared_ptr<SettingsRecord> m_settings = std::make_shared<SettingsRecord>();
  std::shared_ptr<DecoderObservations> m_decoder = std::make_shared<DecoderObservations>();
};

double Seconds(const std::string& text) { return text.empty() ? -1.0 : std::stod(text); }

// ---- A whole project ---------------------------------------------------------------------

// The timeline of the full project: begin branding 0-1000, the recording 1000-10000 with a
// layout of every type for 1500 ms each, a trim [1000, 1400), end branding 10000-11000.
RendererProjectOptions FullProjectOptions() {
  RendererProjectOptions options;
  options.beginBrandingMS = 1000;
  options.recordingMS = 9000;
  options.endBrandingMS = 1000;
  options.switchOvers = {{6, 0},    {1, 1000}, {2, 2500}, {3, 4000},
                         {4, 5500}, {5, 7000}, {0, 8500}, {6, 10000}};
  options.trims = {{1000, 400}};
  return options;
}

void AddTextsAndPanZoom(QVTNContext& context) {
  context.GetAVEffectInitializationParams().m_normalFadeDurationMS = 200;
  context.GetTitleTextsManager().Add(3000, 100, {QVString("Welcome")});
  context.GetLowerThirdsManager().Add(2450, 150, {QVString("Ada"), QVString("Speaker")});
  context.GetClosedCaptionManager().Add(3450, 150, {QVString("Hello")});  // recording time
  context.GetClosedCaptionEnabledRW() = true;
  auto keys = std::make_unique<QVTNPanZoomEntrySet>();
  keys->insert(QVTNPanZoomEntry(3400, kQVTNPanZoomSpeed3, 0.0, 0.0, 1.5));
  context.GetPresentationPanZoomsManager().SetEntries(std::move(keys));
}

// What a published pixel shows: the presentation (blue), the presenter (green), branding
// (pink), or '-' anything else. Colours are judged by which channel leads, since fades and
// the publish-only picture filters change their levels.
char Kind(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * 320 + x) * 3];
  const int r = p[0], g = p[1], b = p[2];
  if (b > r + 40 && b > g + 40) return 'B';
  if (g > r + 30 && g > b + 30) return 'G';
  if (r > g + 60 && b > g + 60) return 'P';
  return '-';
}

int Luma(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * 320 + x) * 3];
  return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
}

struct LayoutSample {
  const char* layout;
  int frame;  // output frame (5 frames a second)
  std::vector<std::pair<std::pair<int, int>, char>> points;  // ({x, y} from the top, kind)
  bool fullPicture;  // one source in the middle: its mark must be top left
};

TEST_F(PublishTest, FullProjectPublishesToAnMP4ThatFFmpegReads) {
  RendererTestProject& project = MakePublishProject(FullProjectOptions());
  project.Context().SetPublishFPS(5);
  AddTextsAndPanZoom(project.Context());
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
  // 11000 ms less the 400 ms trim: timeline frames 0-4 and 7-54, none at the end itself.
  EXPECT_EQ(53u, FrameTimes(Output()).size());
  EXPECT_NEAR(10.7, Seconds(video["duration"]), 0.15);
  EXPECT_NEAR(10.7, Seconds(audio["duration"]), 0.15);
  EXPECT_EQ("", DecodeErrors(Output()));

  // Each layout late in its span, where the switch-over's move has ended (output frame n
  // is timeline frame n + 2 after the trim).
  const std::vector<LayoutSample> samples = {
      {"begin branding", 3, {{{160, 80}, 'P'}}, true},
      {"presentation only", 6, {{{160, 75}, 'B'}}, true},
      {"side by side, presenter left", 17, {{{60, 75}, 'G'}, {{225, 80}, 'B'}}, false},
      {"side by side, presenter right", 24, {{{95, 80}, 'B'}, {{255, 75}, 'G'}}, false},
      {"picture in picture, left", 32, {{{80, 50}, 'G'}, {{200, 110}, 'B'}}, false},
      {"picture in picture, right", 39, {{{240, 50}, 'G'}, {{120, 110}, 'B'}}, false},
      {"presenter only", 46, {{{160, 75}, 'G'}}, true},
      {"end branding", 51, {{{160, 80}, 'P'}}, true},
  };
  const std::vector<uint8_t> frames = DecodeAllFramesRGB(Output());
  constexpr size_t kFrameBytes = 320 * 180 * 3;
  ASSERT_EQ(53 * kFrameBytes, frames.size());
  for (const LayoutSample& sample : samples) {
    const auto first = frames.begin() + static_cast<std::ptrdiff_t>(sample.frame * kFrameBytes);
    const std::vector<uint8_t> rgb(first, first + kFrameBytes);
    for (const auto& point : sample.points) {
      EXPECT_EQ(point.second, Kind(rgb, point.first.first, point.first.second))
          << sample.layout << " at (" << point.first.first << ", " << point.first.second << ")";
    }
    if (sample.fullPicture) {
      // Upright and not mirrored: the white mark of the picture (x 80-240, y 45-135) is in
      // its top-left corner, not top right, and the bottom-left holds the dark high bit.
      EXPECT_GT(Luma(rgb, 88, 52), Luma(rgb, 232, 52) + 40) << sample.layout;
      EXPECT_GT(Luma(rgb, 88, 52), Luma(rgb, 88, 128) + 40) << sample.layout;
    }
  }

  // After the publish the engine rests in the null mode until the screen is asked back.
  EXPECT_EQ(kNullRenderingMode, renderer->GetRenderer().GetEngine().GetRenderingMode());
  renderer->RestoreScreenRendering();
  EXPECT_EQ(kScreenRenderingMode, renderer->GetRenderer().GetEngine().GetRenderingMode());
}

TEST_F(PublishTest, EachSourceDecoderReadsSynchronouslyFromTheStartToTheEnd) {
  RendererTestProject& project = MakePublishProject();
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  ObserveDecoder(*renderer, kQVTNRendererSourcePresentation);
  ObserveDecoder(*renderer, kQVTNRendererSourcePresenter);
  Publish(*renderer);
  // Once per decoder at the start and once at the end.
  EXPECT_EQ((std::vector<std::string>(4, "SetParam(1,1)")), m_decoder->Calls());
}

// The playhead is a whole millisecond rounded from the frame's true time (frame 2 of 15 a
// second at 133 ms, truly 133.33 ms). A source recorded at the publish rate has a frame at
// each true time; asked before it, it would give the frame before instead (one frame lost and
// one shown twice every three).
TEST_F(PublishTest, SourcesAreAskedAtOrJustAfterEachFramesTrueTime) {
  RendererProjectOptions options;
  options.recordingMS = 2000;
  options.audio = false;
  RendererTestProject& project = MakePublishProject(options);
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  ObserveDecoder(*renderer, kQVTNRendererSourcePresentation);
  Publish(*renderer);

  ASSERT_EQ(30u, m_decoder->askedSeconds.size());
  for (size_t k = 0; k < m_decoder->askedSeconds.size(); ++k) {
    const double exact = static_cast<double>(k) / 15.0;
    EXPECT_GE(m_decoder->askedSeconds[k], exact) << "frame " << k;
    EXPECT_LT(m_decoder->askedSeconds[k], exact + 0.001) << "frame " << k;
  }
}

// Peak signal-to-noise ratio of two frames of blue, green, red, alpha pixels over the three
// colours, and the largest difference of one channel.
struct FrameDifference {
  double psnr = std::numeric_limits<double>::infinity();
  int largest = 0;
};

FrameDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  FrameDifference result;
  double squares = 0.0;
  size_t count = 0;
  for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      const int d = static_cast<int>(a[i + c]) - static_cast<int>(b[i + c]);
      squares += static_cast<double>(d) * d;
      result.largest = std::max(result.largest, std::abs(d));
      ++count;
    }
  }
  if (squares > 0.0) {
    result.psnr = 10.0 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(count)));
  }
  return result;
}

// Every frame of a project with each layout, the switch-over moves between them, a pan-zoom,
// texts and branding, published with the drawing shortcuts and without.
TEST_F(PublishTest, FastPathsLeaveEveryPublishedFrameAsItWas) {
  RendererTestProject& project = MakePublishProject(FullProjectOptions());
  project.Context().SetPublishFPS(10);
  AddTextsAndPanZoom(project.Context());
  m_settings->keepFrames = true;
  struct RestoreFastPaths {
    ~RestoreFastPaths() { gQVOpenGLFastPaths = true; }
  } restore;
  std::vector<std::vector<uint8_t>> frames[2];
  for (const bool fast : {false, true}) {
    gQVOpenGLFastPaths = fast;
    auto renderer = MakeRenderer(project);
    UseFakeWriter(*renderer);
    Publish(*renderer);
    std::lock_guard<std::mutex> lock(m_settings->mutex);
    frames[fast ? 1 : 0] = std::move(m_settings->frames);
    m_settings->frames.clear();
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  ASSERT_GT(frames[0].size(), 100u);
  for (size_t n = 0; n < frames[0].size(); ++n) {
    ASSERT_EQ(frames[0][n].size(), 320u * 180u * 4u);
    const FrameDifference difference = Compare(frames[0][n], frames[1][n]);
    EXPECT_TRUE(difference.psnr >= 45.0 || difference.largest <= 3)
        << "frame " << n << ": " << difference.psnr << " dB, largest difference "
        << difference.largest;
  }
}

// ---- The frame loop ------------------------------------------------------------------------

struct FrameCase {
  std::string name;
  std::vector<std::pair<int, int>> trims;
  std::vector<int> timelineFrames;  // the timeline frame indices published, in order
  int recordingMS = 2000;           // the timeline's length
};
QV_PRINT_CASE_NAME(FrameCase)

std::vector<int> Frames(int from, int to) {
  std::vector<int> frames;
  for (int k = from; k <= to; ++k) frames.push_back(k);
  return frames;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PublishFramesTest : public PublishTest,
                          public ::testing::WithParamInterface<FrameCase> {};

// A timeline of about 2 s at 15 frames a second without sound: frame k of the timeline lies
// at round(k x 66.67) ms; a trim resumes at the frame nearest its end. The last frame is the
// last one before the end, so that the video is as long as the timeline within a frame.
TEST_P(PublishFramesTest, PublishesExactlyTheLoopsFramesWithoutGaps) {
  RendererProjectOptions options;
  options.recordingMS = GetParam().recordingMS;
  options.audio = false;
  options.trims = GetParam().trims;
  RendererTestProject& project = MakePublishProject(options);
  project.Context().GetClipsManager().GetEntries().clear();  // no editing audio at all
  auto renderer = MakeRenderer(project);
  Publish(*renderer);

  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,1)"}), Finished());
  ASSERT_TRUE(fs::exists(Output()));
  if (!GetParam().timelineFrames.empty()) {
    EXPECT_EQ((std::vector<std::string>{"video"}), StreamTypes(Output()));
  }
  const std::vector<double> times = FrameTimes(Output());
  ASSERT_EQ(GetParam().timelineFrames.size(), times.size());
  // Output times count output frames only: each frame 1/15 s after the one before.
  for (size_t n = 0; n < times.size(); ++n) {
    EXPECT_NEAR(times[0] + static_cast<double>(n) / 15.0, times[n], 0.002) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trims, PublishFramesTest,
    ::testing::Values(
        FrameCase{"NoTrim", {}, Frames(0, 29)},
        // 1950 ms lies between frames 29 (1933 ms) and 30 (2000 ms).
        FrameCase{"EndBetweenFrames", {}, Frames(0, 29), 1950},
        // 533 ms lies in the trim: resume at frame 15 (1000 ms).
        FrameCase{"TrimInside", {{500, 500}}, Join(Frames(0, 7), Frames(15, 29))},
        // The trim reaches the end: the skipped time is the duration, and the video ends.
        FrameCase{"TrimToTheEnd", {{1500, 500}}, Frames(0, 22)},
        // Shorter than half a frame at the start: the frame nearest its end is frame 0, so
        // nothing is cut (an empty video used to be published and called finished).
        FrameCase{"ShortTrimAtTheStart", {{0, 30}}, Frames(0, 29)}),
    CaseName());

// ---- Snapshot, pictures ----------------------------------------------------------------

TEST_F(PublishTest, TheSnapshotIsTheFirstFrameAfterTheRecordingsFadeBesideTheMP4) {
  RendererProjectOptions options;
  options.switchOvers = {{1, 0}};  // the presentation alone, in the middle of the frame
  RendererTestProject& project = MakePublishProject(options);
  auto renderer = MakeRenderer(project);
  Publish(*renderer);
  ASSERT_TRUE(fs::exists(Snapshot()));
  EXPECT_EQ("bmp", ProbeStream(Snapshot(), "v:0")["codec_name"]);
  const std::vector<uint8_t> rgb = DecodeFrameRGB(Snapshot(), 0);
  ASSERT_EQ(320u * 180u * 3u, rgb.size());
  // The picture (x 80-240, y 45-135) as blue-green-red, top row first.
  std::vector<uint8_t> picture;
  for (int y = 45; y < 135; ++y) {
    for (int x = 80; x < 240; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * 320 + x) * 3];
      picture.insert(picture.end(), {p[2], p[1], p[0]});
    }
  }
  const TrackReading reading =
      ReadTrackPicture(picture.data(), 160, 90, 3, true, kPresentationColour);
  EXPECT_TRUE(reading.colour);
  EXPECT_TRUE(reading.markTopLeft);
  // Written once, at 1000 ms (the recording's fade): the source's frame 10 at 10 frames a
  // second, not a later one.
  EXPECT_EQ(10, reading.number);
}

// ---- Cancel, progress ----------------------------------------------------------------------

struct CancelCase {
  std::string name;
  int cancelAtMS;     // the publishing thread is held where it seeks this time
  bool earlierVideo;  // a video and snapshot of an earlier publish carry the names
};
QV_PRINT_CASE_NAME(CancelCase)

class PublishCancelTest : public PublishTest, public ::testing::WithParamInterface<CancelCase> {};

// A cancelled publish leaves nothing of its own, and an earlier video and snapshot under
// the same names exactly as they were, wherever the cancel comes (the real writer).
TEST_P(PublishCancelTest, EndsTheLoopAndLeavesOnlyWhatWasThereBefore) {
  RendererTestProject& project = MakePublishProject();
  if (GetParam().earlierVideo) WriteEarlierPublish();
  auto renderer = MakeRenderer(project);
  ObserveDecoder(*renderer, kQVTNRendererSourcePresentation);
  m_decoder->gateAtMS = GetParam().cancelAtMS;
  renderer->StartPublish();
  WaitForGate();
  renderer->CancelPublish();
  ReleaseGate();
  WaitForPublishEnd(*renderer);
  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(1,1)"}), Finished());
  EXPECT_EQ(0, m_callback.Count("OnException")) << "a cancel is no failure";
  ExpectOnlyTheEarlierPublish(GetParam().earlierVideo);
  EXPECT_EQ(kQVTNVideoRendererStopped, renderer->GetState());
  EXPECT_EQ(0, renderer->GetCurrentTimeMS());
}

// The 4000 ms project at 15 frames a second (its last frame at 3933 ms); the snapshot is
// taken at 1000 ms.
INSTANTIATE_TEST_SUITE_P(
    Moments, PublishCancelTest,
    ::testing::Values(CancelCase{"FirstFrame", 0, false},
                      CancelCase{"AfterTheSnapshot", 2000, false},
                      CancelCase{"FirstFrameOverAnEarlierVideo", 0, true},
                      CancelCase{"AfterTheSnapshotOverAnEarlierVideo", 2000, true},
                      CancelCase{"LastFrameOverAnEarlierVideo", 3933, true}),
    CaseName());

struct ReloadCase {
  const char* name;
  void (*reload)(QVTNVideoRenderer& renderer);
};
QV_PRINT_CASE_NAME(ReloadCase)

class PublishReloadTest : public PublishTest, public ::testing::WithParamInterface<ReloadCase> {};

// What the publishing thread reads (the audio clip, the decoders, the branding and
// background textures) is not replaced under it: a reload was refused, while the thread was
// held mid-publish, and the publish ended whole. A reload of the audio used to free the clip
// the thread went on pushing.
TEST_P(PublishReloadTest, IsRefusedWhilePublishingAndThePublishEndsWhole) {
  RendererTestProject& project = MakePublishProject();
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  ObserveDecoder(*renderer, kQVTNRendererSourcePresentation);
  m_decoder->gateAtMS = 2000;
  renderer->StartPublish();
  WaitForGate();
  QV_EXPECT_KEY(GetParam().reload(*renderer), "kQVTNPublishInProgressEditRefused");
  ReleaseGate();
  WaitForPublishEnd(*renderer);
  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,1)"}), Finished());
  EXPECT_EQ(0, m_callback.Count("OnException"));
  EXPECT_EQ(0, m_callback.Count("OnAudioReloaded")) << "the publish's own reload is not told";
  // Stopped again, the same reload is taken.
  GetParam().reload(*renderer);
}

INSTANTIATE_TEST_SUITE_P(
    Reloads, PublishReloadTest,
    ::testing::Values(
        ReloadCase{"Audio", [](QVTNVideoRenderer& r) { r.ReloadAudio(nullptr); }},
        ReloadCase{"Sources", [](QVTNVideoRenderer& r) { r.ReloadSources(); }},
        ReloadCase{"BrandingIcons", [](QVTNVideoRenderer& r) { r.LoadBrandingIcons(); }},
        ReloadCase{"Background", [](QVTNVideoRenderer& r) { r.LoadBackground(); }}),
    CaseName());

// A publish killed earlier left its writer's temporary file, which can hold a talk's worth
// of video: the next publish of the name removes it, and only the temporaries of its own
// two names.
TEST_F(PublishTest, StartingRemovesTheTemporariesAKilledPublishOfTheNameLeft) {
  RendererTestProject& project = MakePublishProject();
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  fs::create_directories(PublishFolder());
  const std::vector<std::string> stale = {".Talk.mp4.tmp", ".Talk.mp4.tmp2",
                                          ".Talk.bmp.tmp81723"};
  const std::vector<std::string> kept = {".Other.mp4.tmp", ".Talk.mp4.tmpold", "Talk.mp4.tmp",
                                         "Other.mp4"};
  for (const std::string& name : stale) WriteFileBytes(PublishFolder() / name, "stale");
  for (const std::string& name : kept) WriteFileBytes(PublishFolder() / name, "keep");
  Publish(*renderer);
  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,1)"}), Finished());
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(PublishFolder() / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(PublishFolder() / name)) << name;
}

TEST_F(PublishTest, ProgressIsThePlayheadsShareAndZeroForAnEmptyTimeline) {
  RendererTestProject& project = MakePublishProject();
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  ObserveDecoder(*renderer, kQVTNRendererSourcePresentation);
  m_decoder->gateAtMS = 2000;  // frame 30 of 4000 ms
  renderer->StartPublish();
  WaitForGate();
  m_callback.Clear();
  AdvanceUI(500);
  EXPECT_EQ("OnPublishProgress(50)", LastProgress());
  project.Context().SetProjectDuration(0);
  AdvanceUI(500);
  EXPECT_EQ("OnPublishProgress(0)", LastProgress());
  project.Context().SetProjectDuration(4000);
  ReleaseGate();
  WaitForPublishEnd(*renderer);
  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,1)"}), Finished());
}

// Trimmed parts are skipped, not published: the bar counts the video written, so a long cut
// neither holds it back before the cut nor makes it jump past it.
TEST_F(PublishTest, ProgressCountsOnlyTheTimeThatIsPublished) {
  RendererProjectOptions options;
  options.trims = {{500, 3000}};  // 1000 ms of the 4000 ms timeline are published
  RendererTestProject& project = MakePublishProject(options);
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  ObserveDecoder(*renderer, kQVTNRendererSourcePresentation);
  m_decoder->gateAtMS = 3800;  // frame 57: 500 ms before the cut and 300 ms after it are out
  renderer->StartPublish();
  WaitForGate();
  m_callback.Clear();
  AdvanceUI(500);
  EXPECT_EQ("OnPublishProgress(80)", LastProgress());
  ReleaseGate();
  WaitForPublishEnd(*renderer);
  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,1)"}), Finished());
}

// ---- Settings ------------------------------------------------------------------------------

struct QualityCase {
  std::string name;
  int publishQuality;
  int encoderQuality;
};
QV_PRINT_CASE_NAME(QualityCase)

class PublishQualityTest : public PublishTest,
                           public ::testing::WithParamInterface<QualityCase> {};

TEST_P(PublishQualityTest, SettingsRecordsAreFilledForTheEncoder) {
  RendererProjectOptions options;
  options.recordingMS = 300;
  RendererTestProject& project = MakePublishProject(options);
  project.Context().SetPublishFPS(12);
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  renderer->SetPublishQuality(GetParam().publishQuality);
  Publish(*renderer);
  std::lock_guard<std::mutex> lock(m_settings->mutex);
  const QVH264VideoSettings& video = m_settings->video;
  EXPECT_EQ(GetParam().encoderQuality, video.m_quality);
  EXPECT_EQ(320, video.m_width);
  EXPECT_EQ(180, video.m_height);
  EXPECT_DOUBLE_EQ(12.0, video.m_frameRate);
  EXPECT_EQ(60, video.m_keyFrameInterval);
  EXPECT_TRUE(video.m_boolOption);
  EXPECT_EQ(0, video.m_option1);
  EXPECT_EQ(2, video.m_option2);
  EXPECT_EQ(41, video.m_level);
}

INSTANTIATE_TEST_SUITE_P(Qualities, PublishQualityTest,
                         ::testing::Values(QualityCase{"Low", 1, 50}, QualityCase{"Medium", 2, 75},
                                           QualityCase{"High", 3, 100},
                                           QualityCase{"Zero", 0, 25},
                                           QualityCase{"Four", 4, 25}),
                         CaseName());

// ---- Failures ------------------------------------------------------------------------------

struct FailureCase {
  std::string name;
  std::function<void(PublishTest&, RendererTestProject&, QVTNVideoRenderer&)> arrange;
  std::string exception;  // what reaches the exception handler: its key and detail, or a start
  bool earlierVideo = false;  // a video and snapshot of an earlier publish carry the names
};
QV_PRINT_CASE_NAME(FailureCase)

class PublishFailureTest : public PublishTest,
                           public ::testing::WithParamInterface<FailureCase> {
 public:
  using PublishTest::Output;
  using PublishTest::PublishFolder;
  using PublishTest::Snapshot;
  using PublishTest::UseFakeWriter;
  std::shared_ptr<WriterRecord> Writer() { return m_writer; }
  std::shared_ptr<SettingsRecord> Settings() { return m_settings; }
};

// A publish through the fake writer whose file, read back, differs from what was written by
// `lie`; the handler is told `words` in full ("{video}" stands for the output's path).
FailureCase ReadBackLie(std::string name, std::function<void(QVMP4StreamLengths&)> lie,
                        const std::string& words) {
  return FailureCase{std::move(name),
                     [lie = std::move(lie)](PublishTest& test, RendererTestProject&,
                                            QVTNVideoRenderer& renderer) {
                       auto& t = static_cast<PublishFailureTest&>(test);
                       t.Writer()->createOutputFile = true;
                       t.Settings()->readBackLie = lie;
                       t.UseFakeWriter(renderer);
                     },
                     "kQVTNSaveFileError: " + words + ")"};
}

TEST_P(PublishFailureTest, EndsWithNoFileOfItsOwnAndTheReasonReported) {
  RendererTestProject& project = MakePublishProject();
  if (GetParam().earlierVideo) WriteEarlierPublish();
  auto renderer = MakeRenderer(project);
  GetParam().arrange(*this, project, *renderer);
  AssertRecorder asserts;
  Publish(*renderer);
  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,0)"}), Finished());
  ExpectOnlyTheEarlierPublish(GetParam().earlierVideo);
  EXPECT_EQ(1, m_callback.Count("OnException")) << ::testing::PrintToString(m_callback.Calls());
  std::string exception = GetParam().exception;
  const std::string video = "{video}";
  if (const size_t at = exception.find(video); at != std::string::npos) {
    exception.replace(at, video.size(), Output().string());
  }
  EXPECT_EQ(1, m_callback.Count("OnException(" + exception))
      << ::testing::PrintToString(m_callback.Calls());
  EXPECT_EQ(kQVTNVideoRendererStopped, renderer->GetState());
  EXPECT_EQ(kNullRenderingMode, renderer->GetRenderer().GetEngine().GetRenderingMode());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PublishFailureTest,
    ::testing::Values(
        FailureCase{"UnwritableOutput",
                    [](PublishTest& test, RendererTestProject& project, QVTNVideoRenderer&) {
                      auto& t = static_cast<PublishFailureTest&>(test);
                      fs::create_directories(t.PublishFolder());
                      project.Context().SetCurrentPublishContentFile(
                          QVFile(QVPath((t.PublishFolder() / "missing" / "Talk.mp4").string())));
                    },
                    "kQVTNSaveFileError: create '"},
        FailureCase{"WriterFailsAFrame",
                    [](PublishTest& test, RendererTestProject&, QVTNVideoRenderer& renderer) {
                      auto& t = static_cast<PublishFailureTest&>(test);
                      t.Writer()->createOutputFile = true;
                      t.Writer()->failWriteNumber = 5;
                      t.Writer()->writeResult = kQVErrFailed;
                      t.UseFakeWriter(renderer);
                    },
                    "kQVTNSaveFileError)"},
        FailureCase{"WriterFailsTheEnd",
                    [](PublishTest& test, RendererTestProject&, QVTNVideoRenderer& renderer) {
                      auto& t = static_cast<PublishFailureTest&>(test);
                      t.Writer()->createOutputFile = true;
                      t.Writer()->endResult = kQVErrFailed;
                      t.UseFakeWriter(renderer);
                    },
                    "kQVTNSaveFileError)"},
        // The real writer on a disk that fills up: the earlier video survives and the
        // handler learns why, in the writer's words.
        FailureCase{"DiskFillsUpOverAnEarlierVideo",
                    [](PublishTest&, RendererTestProject&, QVTNVideoRenderer&) {
                      QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite,
                                                                 2000, "Talk.mp4");
                    },
                    "kQVTNSaveFileError: write '", true},
        // The written file, read back, differs from the project in one way each: no
        // "finished" for a video that is not the project's, and the person is told how. The
        // default project publishes 4 s with sound at 15 frames a second: 60 frames.
        ReadBackLie("WrittenVideoShortOfAFrame",
                    [](QVMP4StreamLengths& lengths) { --lengths.videoFrames; },
                    "The published video {video} holds 59 frames where the project asks for 60."),
        ReadBackLie("WrittenPictureLastsHalfASecondLonger",
                    [](QVMP4StreamLengths& lengths) { lengths.videoSeconds += 0.5; },
                    "The picture of the published video {video} lasts 4500 ms where the project "
                    "after its trims lasts 4000 ms."),
        ReadBackLie("WrittenVideoWithoutItsSound",
                    [](QVMP4StreamLengths& lengths) { lengths.hasAudio = false; },
                    "The published video {video} has no sound, though the project has."),
        ReadBackLie("WrittenSoundHalfASecondShort",
                    [](QVMP4StreamLengths& lengths) { lengths.audioSeconds -= 0.5; },
                    "The sound of the published video {video} lasts 3500 ms and its picture "
                    "4000 ms."),
        // The same with the real writer over an earlier video: the file is read back under
        // its temporary name, so the earlier video is never replaced by one that fails.
        FailureCase{"WrittenVideoShortOfAFrameOverAnEarlierVideo",
                    [](PublishTest&, RendererTestProject&, QVTNVideoRenderer& renderer) {
                      renderer.SetPublisherFactoryForTesting(
                          [](QVVideoSampler* video,
                             QVAudioSampler* audio) -> QVGenericVideoPublisher* {
                            return new ShortReadBackPublisher(video, audio);
                          });
                    },
                    "kQVTNSaveFileError: The published video ", true},
        FailureCase{"WriterFailsTheEndOverAnEarlierVideo",
                    [](PublishTest& test, RendererTestProject&, QVTNVideoRenderer& renderer) {
                      auto& t = static_cast<PublishFailureTest&>(test);
                      t.Writer()->endResult = kQVErrFailed;
                      t.UseFakeWriter(renderer);
                    },
                    "kQVTNSaveFileError)", true},
        // The thread body throws: a project without a frame rate, a publish folder that
        // cannot be made.
        FailureCase{"NoFrameRate",
                    [](PublishTest&, RendererTestProject& project, QVTNVideoRenderer&) {
                      project.Context().SetPublishFPS(0);
                    },
                    "kQVErrorInternal)", true},
        FailureCase{"PublishFolderCannotBeMade",
                    [](PublishTest&, RendererTestProject&, QVTNVideoRenderer&) {
                      QVFaultInjection::FailForTesting(QVFaultOperation::kCreateDirectory, -1,
                                                       "Published");
                    },
                    "kQVTNMyPublishFolderCreateError)"}),
    CaseName());

TEST_F(PublishTest, AThrowingCleanUpStepIsLoggedAndTheStateStillReachesFour) {
  RendererTestProject& project = MakePublishProject();
  auto renderer = MakeRenderer(project);
  UseFakeWriter(*renderer);
  m_settings->throwAtEnd = true;
  LogCapture log;
  Publish(*renderer);
  EXPECT_NE(std::string::npos,
            log.Text().find("QVTNVideoRenderer: EndConversion failed: kQVErrorInternal"));
  EXPECT_NE(std::string::npos, log.Text().find("\tPublish Ready"));
  EXPECT_EQ((std::vector<std::string>{"OnPublishFinished(0,0)"}), Finished());
  EXPECT_EQ(kNullRenderingMode, renderer->GetRenderer().GetEngine().GetRenderingMode());
}

TEST_F(PublishTest, StartPublishWhilePlayingFailsValidation) {
  RendererTestProject& project = MakePublishProject();
  auto renderer = MakeRenderer(project);
  renderer->Play();
  AssertRecorder asserts;
  renderer->StartPublish();
  EXPECT_EQ(1u, asserts.Count());
  EXPECT_EQ(kQVTNVideoRendererPlaying, renderer->GetState());
  EXPECT_FALSE(renderer->IsPublishTimerArmedForTesting());
  renderer->Stop();
}

}  // namespace
}  // namespace qvtest
