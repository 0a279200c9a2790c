// Publishing throughput: a 60 s 1280×720 project (a 1280×720 screen recording and a 640×360
// camera clip side by side, with sound) published through the video renderer, beside two
// references measured in the same run:
//   - x264 alone: the same number of frames, pre-made in memory, with the same sound, through
//     the MP4 writer at the publish's settings (what the publish would cost if composing,
//     decoding and reading back were free);
//   - the ffmpeg tool composing the same two source files side by side with the same x264
//     preset, rate factor and thread count.
// The sources are made once and kept in the build folder ("publish_bench_cache").
#include "HeadlessPublish.h"
#include "SampleProject.h"

#include "QVAACAudioSettings.h"
#include "QVH264EncoderParams.h"
#include "QVH264VideoSettings.h"
#include "QVMP4EncoderUtils.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4Writer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDurationMS = 60000;
constexpr unsigned kFPS = 15;
constexpr int kPremadeFrames = 60;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The publish's H.264 record, as the renderer fills it for the project.
QVH264VideoSettings PublishSettings(const QVTNContext& context) {
  QVH264VideoSettings video;
  video.m_width = kWidth;
  video.m_height = kHeight;
  video.m_frameRate = kFPS;
  video.m_keyFrameInterval = static_cast<int32_t>(kFPS * context.GetKeyFrameGapInFrames() + 0.5);
  const int quality = context.GetPublishQuality();
  video.m_quality = quality == 1 ? 50 : quality == 2 ? 75 : quality == 3 ? 100 : 25;
  return video;
}

// A side-by-side picture like the published ones: the screen on the left, the camera on
// the right, bottom row first (as the renderer reads frames back).
std::vector<unsigned char> SideBySide(int frame) {
  const int half = kWidth / 2;
  const auto left = publishdemo::SampleProject::PresentationPicture(half, kHeight, frame);
  const auto right = publishdemo::SampleProject::PresenterPicture(half, kHeight, frame);
  std::vector<unsigned char> picture(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    unsigned char* row = &picture[static_cast<size_t>(kHeight - 1 - y) * kWidth * 4];
    std::copy_n(&left[static_cast<size_t>(y) * half * 4], half * 4, row);
    std::copy_n(&right[static_cast<size_t>(y) * half * 4], half * 4, row + half * 4);
  }
  return picture;
}

std::vector<unsigned char> ReadPCM(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  return bytes.size() > 44 ? std::vector<unsigned char>(bytes.begin() + 44, bytes.end())
                           : std::vector<unsigned char>();
}

// The frames through QVMP4Writer as the publish chain drives it: one second of sound ahead
// of the pictures, in 1024-byte blocks.
bool RunX264Alone(const QVTNContext& context, int frames, std::vector<unsigned char>& sound,
                  const fs::path& output, double& seconds) {
  std::vector<std::vector<unsigned char>> premade;
  for (int i = 0; i < kPremadeFrames; ++i) premade.push_back(SideBySide(i));
  const auto start = std::chrono::steady_clock::now();
  QVH264VideoSettings video = PublishSettings(context);
  QVAACAudioSettings audio;
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = QVString(output.string());
  QVMP4Writer writer(true, true, true);
  if (writer.BeginWriting(&video, &audio, &muxer) != kQVErrSuccess) return false;
  const size_t bytesPerFrame = 44100 * 4 / kFPS;
  size_t pushed = 0;
  for (int i = 0; i < frames; ++i) {
    const size_t due = std::min(sound.size(), (static_cast<size_t>(i) + kFPS) * bytesPerFrame);
    for (; pushed < due; pushed += 1024) {
      const auto size = static_cast<uint32_t>(std::min<size_t>(1024, sound.size() - pushed));
      if (writer.WriteAudioSample(&sound[pushed], size, 1.0f) != kQVErrSuccess) return false;
    }
    const auto time = static_cast<uint64_t>(std::llround(i * 10000000.0 / kFPS));
    if (writer.WriteVideoSample(premade[static_cast<size_t>(i % kPremadeFrames)].data(), kWidth,
                                32, time, false) != kQVErrSuccess) {
      return false;
    }
  }
  for (; pushed < sound.size(); pushed += 1024) {
    const auto size = static_cast<uint32_t>(std::min<size_t>(1024, sound.size() - pushed));
    writer.WriteAudioSample(&sound[pushed], size, 1.0f);
  }
  const bool ok = writer.EndWriting() == kQVErrSuccess;
  seconds = Seconds(std::chrono::steady_clock::now() - start);
  return ok;
}

bool RunFFmpeg(const publishdemo::SampleProject& project, const QVH264VideoSettings& video,
               const QVH264EncoderParams& x264, const fs::path& output, double& seconds) {
  const std::string command =
      "ffmpeg -nostdin -y -v error -i '" + project.PresentationVideo().string() + "' -i '" +
      project.PresenterVideo().string() + "' -i '" + project.Sound().string() +
      "' -filter_complex '[0:v]scale=640:720[a];[1:v]scale=640:720[b];[a][b]hstack,fps=" +
      std::to_string(kFPS) + "[v]' -map '[v]' -map 2:a -c:v libx264 -pix_fmt yuv420p -preset " +
      x264.m_preset + " -crf " + std::to_string(x264.m_rateFactor) + " -threads " +
      std::to_string(x264.m_threadCount) + " -g " + std::to_string(video.m_keyFrameInterval) +
      " -level 41 -c:a aac -b:a 128k -movflags +faststart '" + output.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  seconds = Seconds(std::chrono::steady_clock::now() - start);
  return status == 0;
}

int CountFrames(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
      "-of csv=p=0 '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  int frames = -1;
  if (std::fscanf(pipe, "%d", &frames) != 1) frames = -1;
  ::pclose(pipe);
  return frames;
}

}  // namespace

int main(int, char** argv) {
  try {
    const fs::path cache = fs::absolute(fs::path(argv[0])).parent_path() / "publish_bench_cache";
    publishdemo::StartHeadlessServices();
    publishdemo::SampleProjectOptions options;
    options.projectSize = QVUINTSize(kWidth, kHeight);
    options.presentationSize = QVUINTSize(kWidth, kHeight);
    options.presenterSize = QVUINTSize(640, 360);
    options.durationMS = kDurationMS;
    options.publishFPS = kFPS;
    options.switchOvers = {{2, 0}};
    const auto made = std::chrono::steady_clock::now();
    publishdemo::SampleProject project(cache, "BenchTalk", options, true);
    std::printf("publish: sources ready in %.1f s (%s)\n",
                Seconds(std::chrono::steady_clock::now() - made), cache.c_str());

    const auto start = std::chrono::steady_clock::now();
    const publishdemo::PublishResult result = publishdemo::PublishHeadless(project.Context(), {});
    const double publish = Seconds(std::chrono::steady_clock::now() - start);
    if (!result.succeeded) {
      std::fprintf(stderr, "publish: the publish failed %s\n", result.exception.c_str());
      return 1;
    }
    const int frames = CountFrames(project.Output());

    std::vector<unsigned char> sound = ReadPCM(project.Sound());
    double alone = 0;
    if (!RunX264Alone(project.Context(), frames, sound, cache / "x264_alone.mp4", alone)) {
      std::fprintf(stderr, "publish: x264 alone failed\n");
      return 1;
    }
    QVH264VideoSettings video = PublishSettings(project.Context());
    QVH264EncoderParams x264;
    QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&video, &x264, false);
    double ffmpeg = 0;
    const bool ffmpegOK = RunFFmpeg(project, video, x264, cache / "ffmpeg.mp4", ffmpeg);

    std::printf("publish: %d frames %dx%d at %u fps with %d s of sound; x264 preset %s, crf %d, "
                "threads %d (0 = auto)\n",
                frames, kWidth, kHeight, kFPS, kDurationMS / 1000, x264.m_preset.c_str(),
                x264.m_rateFactor, x264.m_threadCount);
    std::printf("  publish (renderer)   %6.2f s  %6.1f fps\n", publish, frames / publish);
    std::printf("  x264 alone (writer)  %6.2f s  %6.1f fps\n", alone, frames / alone);
    if (ffmpegOK) {
      std::printf("  ffmpeg side by side  %6.2f s  %6.1f fps\n", ffmpeg, frames / ffmpeg);
    } else {
      std::printf("  ffmpeg side by side  failed\n");
    }
    std::printf("  ratio publish / x264 alone: %.2f (target <= 1.3)\n", publish / alone);
    if (ffmpegOK) std::printf("  ratio ffmpeg / x264 alone:  %.2f\n", ffmpeg / alone);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "publish: %s\n", e.what());
  }
  return 1;
}
