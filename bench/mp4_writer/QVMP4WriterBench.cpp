// The MP4 writer against FFmpeg's command-line tool: the same 300 synthetic 1280×720 frames
// (BGRA, bottom row first, as the publishing renderer reads them back) with 10 s of
// 44.1 kHz stereo sound, the same x264 preset, rate factor and thread count. Both read the
// frames from the same raw file. Prints the median of 5 runs of each and their ratio.
// Then the publishing case: a caller that spends time on each frame (composing it from two
// source pictures, as the renderer does) before handing it to the writer, once with the
// writer's encoding thread behind its queue and once encoding on the caller's thread,
// beside the composition alone and the writer alone.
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
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 300;
constexpr double kFrameRate = 30.0;
constexpr int kSampleRate = 44100;
constexpr int kRuns = 5;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;
constexpr int kComposePasses = 4;

// A moving gradient with a bar, so that x264 has real motion to code.
void WriteFrames(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::vector<uint8_t> frame(kFrameBytes);
  for (int i = 0; i < kFrames; ++i) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + x) * 4];
        const bool bar = std::abs(x - (i * 4) % kWidth) < 40;
        p[0] = static_cast<uint8_t>(bar ? 255 : (x + i * 2) & 0xFF);
        p[1] = static_cast<uint8_t>(bar ? 255 : (y + i) & 0xFF);
        p[2] = static_cast<uint8_t>(bar ? 255 : ((x ^ y) + i * 3) & 0xFF);
        p[3] = 255;
      }
    }
    out.write(reinterpret_cast<const char*>(frame.data()),
              static_cast<std::streamsize>(frame.size()));
  }
}

void WriteSound(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  const int frames = static_cast<int>(kFrames / kFrameRate * kSampleRate);
  for (int i = 0; i < frames; ++i) {
    const auto left = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / kSampleRate));
    const auto right = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 660.0 * i / kSampleRate));
    for (int16_t s : {left, right}) {
      const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
      out.write(bytes, 2);
    }
  }
}

std::vector<uint8_t> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The caller's own work on frame i: a cross-fade of two source pictures into `out`, `passes`
// times over (a stand-in for composing and reading back a frame).
void Compose(const uint8_t* frames, int i, int passes, std::vector<uint8_t>& out) {
  const uint8_t* a = frames + static_cast<size_t>(i) * kFrameBytes;
  const uint8_t* b = frames + static_cast<size_t>((i + kFrames / 2) % kFrames) * kFrameBytes;
  for (int pass = 0; pass < passes; ++pass) {
    const unsigned alpha = static_cast<unsigned>((i * 7 + pass * 31) & 0xFF);
    for (size_t p = 0; p < kFrameBytes; ++p) {
      out[p] = static_cast<uint8_t>((a[p] * alpha + b[p] * (255 - alpha)) >> 8);
    }
  }
}

struct WriterRun {
  size_t queueDepth = QVMP4Writer::kDefaultEncodingQueueDepth;  // 0: the caller's thread
  int composePasses = 0;  // 0: the frames as they are, no work of the caller's
  bool write = true;      // false: the composition alone
};

// One file through QVMP4Writer as the publish chain drives it: frames at the rate's times,
// sound in the re-chunker's 1024-byte blocks, one second ahead of the pictures.
// `inWrites` receives the time the caller spent inside the writer's calls (waiting for
// room or encoding), EndWriting included.
bool RunWriter(const uint8_t* frames, std::vector<uint8_t>& sound, const fs::path& output,
               const WriterRun& how, double& seconds, double* inWrites = nullptr) {
  std::chrono::steady_clock::duration writing{};
  const auto start = std::chrono::steady_clock::now();
  QVH264VideoSettings video;
  video.m_width = kWidth;
  video.m_height = kHeight;
  video.m_frameRate = kFrameRate;
  QVAACAudioSettings audio;
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = QVString(output.string());
  QVMP4Writer writer(true, true, true);
  writer.SetEncodingQueueDepth(how.queueDepth);
  if (how.write && writer.BeginWriting(&video, &audio, &muxer) != kQVErrSuccess) {
    return false;
  }
  std::vector<uint8_t> composed(how.composePasses > 0 ? kFrameBytes : 0);
  const size_t bytesPerFrame = sound.size() / kFrames;
  size_t pushed = 0;
  for (int i = 0; i < kFrames; ++i) {
    const size_t due = std::min(sound.size(), (static_cast<size_t>(i) + 30) * bytesPerFrame);
    for (; how.write && pushed < due; pushed += 1024) {
      const auto size = static_cast<uint32_t>(std::min<size_t>(1024, sound.size() - pushed));
      if (writer.WriteAudioSample(&sound[pushed], size, 1.0f) != kQVErrSuccess) {
        return false;
      }
    }
    auto* frame = const_cast<unsigned char*>(frames + static_cast<size_t>(i) * kFrameBytes);
    if (how.composePasses > 0) {
      Compose(frames, i, how.composePasses, composed);
      frame = composed.data();
    }
    if (!how.write) {
      continue;
    }
    const auto time = static_cast<uint64_t>(std::llround(i * 10000000.0 / kFrameRate));
    const auto before = std::chrono::steady_clock::now();
    const QVErrorCodeEnum written = writer.WriteVideoSample(frame, kWidth, 32, time, false);
    writing += std::chrono::steady_clock::now() - before;
    if (written != kQVErrSuccess) {
      return false;
    }
  }
  if (!how.write) {
    seconds = Seconds(std::chrono::steady_clock::now() - start);
    return true;
  }
  for (; pushed < sound.size(); pushed += 1024) {
    const auto size = static_cast<uint32_t>(std::min<size_t>(1024, sound.size() - pushed));
    writer.WriteAudioSample(&sound[pushed], size, 1.0f);
  }
  const auto before = std::chrono::steady_clock::now();
  const bool ok = writer.EndWriting() == kQVErrSuccess;
  const auto end = std::chrono::steady_clock::now();
  writing += end - before;
  seconds = Seconds(end - start);
  if (inWrites) {
    *inWrites = Seconds(writing);
  }
  return ok;
}

bool RunFFmpeg(const fs::path& frames, const fs::path& sound, const fs::path& output,
               const QVH264EncoderParams& x264, double& seconds) {
  const std::string command =
      "ffmpeg -nostdin -y -v error -f rawvideo -pix_fmt bgra -s " + std::to_string(kWidth) + "x" +
      std::to_string(kHeight) + " -framerate 30 -i '" + frames.string() +
      "' -f s16le -ar 44100 -ac 2 -i '" + sound.string() +
      "' -vf vflip -c:v libx264 -pix_fmt yuv420p -preset " + x264.m_preset + " -crf " +
      std::to_string(x264.m_rateFactor) + " -threads " + std::to_string(x264.m_threadCount) +
      " -level 41 -forced-idr 1 -c:a aac -b:a 128k -movflags +faststart '" + output.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  seconds = Seconds(std::chrono::steady_clock::now() - start);
  return status == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Runs(const std::vector<double>& values) {
  std::string text;
  char buffer[32];
  for (double v : values) {
    std::snprintf(buffer, sizeof(buffer), "%s%.2f", text.empty() ? "" : " ", v);
    text += buffer;
  }
  return text;
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mp4_writer_bench.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mp4_writer: mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  const fs::path framesFile = folder / "frames.bgra";
  const fs::path soundFile = folder / "sound.s16le";
  WriteFrames(framesFile);
  WriteSound(soundFile);

  // Both read the frames from the same file; the writer through a mapping of it.
  const int fd = ::open(framesFile.c_str(), O_RDONLY);
  void* mapped =
      fd >= 0 ? ::mmap(nullptr, kFrameBytes * kFrames, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (mapped == MAP_FAILED) {
    std::perror("mp4_writer: map the frames");
    fs::remove_all(folder);
    return 1;
  }
  std::vector<uint8_t> sound = ReadAll(soundFile);

  QVH264VideoSettings video;
  video.m_width = kWidth;
  video.m_height = kHeight;
  video.m_frameRate = kFrameRate;
  QVH264EncoderParams x264;
  QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&video, &x264, false);

  std::vector<double> writerRuns;
  std::vector<double> ffmpegRuns;
  bool ok = true;
  // The two take turns, and which goes first alternates, so neither gains from the order.
  for (int run = 0; run < 2 * kRuns && ok; ++run) {
    double seconds = 0;
    if ((run + run / 2) % 2 == 0) {
      ok = RunWriter(static_cast<const uint8_t*>(mapped), sound, folder / "writer.mp4", {},
                     seconds);
      writerRuns.push_back(seconds);
    } else {
      ok = RunFFmpeg(framesFile, soundFile, folder / "ffmpeg.mp4", x264, seconds);
      ffmpegRuns.push_back(seconds);
    }
  }
  const auto writerSize = ok ? fs::file_size(folder / "writer.mp4") : 0;

  // The publishing case: composition, then the write; the four kinds take turns.
  const char* const kCaseNames[] = {"composition alone", "writer alone (hand-over)",
                                    "composition + writer, hand-over",
                                    "composition + writer, caller's thread"};
  const WriterRun kCases[] = {{QVMP4Writer::kDefaultEncodingQueueDepth, kComposePasses, false},
                              {QVMP4Writer::kDefaultEncodingQueueDepth, 0, true},
                              {QVMP4Writer::kDefaultEncodingQueueDepth, kComposePasses, true},
                              {0, kComposePasses, true}};
  std::vector<double> caseRuns[4];
  std::vector<double> caseWrites[4];
  for (int run = 0; run < kRuns && ok; ++run) {
    for (int c = 0; c < 4 && ok; ++c) {
      const int which = (c + run) % 4;
      double seconds = 0;
      double inWrites = 0;
      ok = RunWriter(static_cast<const uint8_t*>(mapped), sound, folder / "publish.mp4",
                     kCases[which], seconds, &inWrites);
      caseRuns[which].push_back(seconds);
      caseWrites[which].push_back(inWrites);
    }
  }
  const auto ffmpegSize = ok ? fs::file_size(folder / "ffmpeg.mp4") : 0;
  ::munmap(mapped, kFrameBytes * kFrames);
  ::close(fd);
  fs::remove_all(folder);
  if (!ok) {
    std::fprintf(stderr, "mp4_writer: a run failed\n");
    return 1;
  }

  const double writer = Median(writerRuns);
  const double ffmpeg = Median(ffmpegRuns);
  std::printf(
      "mp4_writer: %d frames %dx%d BGRA bottom-up + %.0f s 44.1 kHz stereo; x264 preset %s, "
      "crf %d, threads %d (0 = auto); median of %d runs\n",
      kFrames, kWidth, kHeight, kFrames / kFrameRate, x264.m_preset.c_str(), x264.m_rateFactor,
      x264.m_threadCount, kRuns);
  std::printf("  QVMP4Writer  %.2f s  %6.1f fps  %7.0f KB  (runs %s)\n", writer, kFrames / writer,
              writerSize / 1024.0, Runs(writerRuns).c_str());
  std::printf("  ffmpeg tool  %.2f s  %6.1f fps  %7.0f KB  (runs %s)\n", ffmpeg, kFrames / ffmpeg,
              ffmpegSize / 1024.0, Runs(ffmpegRuns).c_str());
  std::printf("  ratio QVMP4Writer / ffmpeg: %.2f\n", writer / ffmpeg);
  std::printf("mp4_writer publishing case: the caller composes each frame (%d cross-fade passes) "
              "and writes it; median of %d runs\n",
              kComposePasses, kRuns);
  double medians[4];
  for (int c = 0; c < 4; ++c) {
    medians[c] = Median(caseRuns[c]);
    std::printf("  %-38s %.2f s  %6.1f fps  caller in video writes and end %.2f s  (runs %s)\n",
                kCaseNames[c], medians[c], kFrames / medians[c], Median(caseWrites[c]),
                Runs(caseRuns[c]).c_str());
  }
  std::printf("  hand-over / caller's thread: %.2f; hand-over / (composition + writer alone): "
              "%.2f; hand-over / max(composition, writer alone): %.2f\n",
              medians[2] / medians[3], medians[2] / (medians[0] + medians[1]),
              medians[2] / std::max(medians[0], medians[1]));
  return 0;
}
