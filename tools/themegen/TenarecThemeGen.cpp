// Makes the installed branding theme "inkdrop-white": for each size folder under
// <assets>/branding/videos, a begin and an end clip (8 s, H.264 and AAC written by the MP4
// library's writer, each with its sound as a WAV beside it) and the background picture.
// The picture is an ink drop falling onto white paper and spreading (the end clip lets it
// fade away again); the sound is a soft chord with fades.
//
// Usage: TenarecThemeGen <assets folder>

#include "QVAACAudioSettings.h"
#include "QVH264VideoSettings.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4Writer.h"
#include "QVString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

namespace {

const char kThemeName[] = "inkdrop-white";

// A clip is exactly 8 s: 120 frames at 15 fps, and 8 × 44100 sample frames of sound.
constexpr int kFrameRate = 15;
constexpr int kFrameCount = 8 * kFrameRate;
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kSampleFrames = 8 * kSampleRate;
constexpr double kPi = 3.14159265358979323846;

struct SizeFolder {
  const char* name;
  int width;
  int height;
};
const SizeFolder kSizeFolders[] = {
    {"hd_ws", 1280, 720},
    {"hd_ws_mac", 1280, 800},
    {"sd_ws", 640, 360},
};

// The ink's colour (a deep blue) and the paper's.
constexpr double kInk[3] = {28, 52, 110};  // red, green, blue
constexpr double kPaper = 255;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
double SmoothStep(double v) {
  v = Clamp01(v);
  return v * v * (3 - 2 * v);
}

// How much ink covers a point at `distance` from a blot's centre, 0 to 1, for a blot of
// `radius` whose rim ripples by `wobble` × `ripple` (the ripple of the point's angle);
// `soft` pixels of edge.
double BlotCoverage(double distance, double ripple, double radius, double wobble, double soft) {
  if (radius <= 0) return 0;
  return Clamp01((radius * (1 + wobble * ripple) - distance) / soft + 0.5);
}

// The rim's ripple at an angle, -1 to 1.
double Ripple(double angle) { return 0.6 * std::sin(5 * angle) + 0.4 * std::sin(9 * angle + 1); }

// One size of picture: the distance and ripple of every point around the centre are
// computed once, so each frame costs a few operations per pixel.
class InkCanvas {
 public:
  InkCanvas(int width, int height)
      : m_width(width), m_height(height), m_unit(height / 360.0),
        m_reach(static_cast<int>(std::ceil(150 * m_unit))) {
    const int side = 2 * m_reach + 1;
    m_distance.resize(static_cast<size_t>(side) * side);
    m_ripple.resize(m_distance.size());
    for (int y = -m_reach; y <= m_reach; ++y) {
      for (int x = -m_reach; x <= m_reach; ++x) {
        const size_t i = static_cast<size_t>(y + m_reach) * side + (x + m_reach);
        m_distance[i] = static_cast<float>(std::sqrt(double(x) * x + double(y) * y));
        m_ripple[i] = static_cast<float>(Ripple(std::atan2(double(y), double(x))));
      }
    }
  }

  // The scene as blue-green-red rows, top row first: a drop at `dropY` (rows from the
  // centre; none when `withDrop` is false) above a blot grown to `spread` (0 to 1) with a
  // lighter ring of ink around it, all of it at `strength` (0 to 1).
  void Draw(std::vector<unsigned char>& bgr, bool withDrop, double dropY, double spread,
            double strength) const {
    std::fill(bgr.begin(), bgr.end(), static_cast<unsigned char>(kPaper));
    const int cx = m_width / 2, cy = m_height / 2;
    const double blot = 95 * m_unit * spread;
    const double ring = 130 * m_unit * spread;
    const double dropRadius = 9 * m_unit;
    // Beyond this distance neither the blot nor its ring reaches.
    const double outside = ring * 1.05 + 6 * m_unit;
    const int side = 2 * m_reach + 1;
    for (int y = std::max(0, cy - m_reach); y <= std::min(m_height - 1, cy + m_reach); ++y) {
      unsigned char* row = bgr.data() + static_cast<size_t>(y) * m_width * 3;
      for (int x = std::max(0, cx - m_reach); x <= std::min(m_width - 1, cx + m_reach); ++x) {
        const size_t i = static_cast<size_t>(y - cy + m_reach) * side + (x - cx + m_reach);
        const double distance = m_distance[i];
        if (distance > outside && !withDrop) continue;  // paper
        double cover = std::max(BlotCoverage(distance, m_ripple[i], blot, 0.06, 2 * m_unit),
                                0.25 * BlotCoverage(distance, m_ripple[i], ring, 0.04, 6 * m_unit));
        if (withDrop) {
          const double dx = x - cx, dy = y - cy - dropY;
          cover = std::max(cover, BlotCoverage(std::sqrt(dx * dx + dy * dy), 0, dropRadius, 0,
                                               m_unit));
        }
        Paint(row + x * 3, cover * strength);
      }
    }
    if (!withDrop || dropY >= -m_reach) return;
    // A drop still above the blot's square.
    for (int y = std::max(0, int(cy + dropY - dropRadius - 2));
         y <= std::min(m_height - 1, int(cy + dropY + dropRadius + 2)); ++y) {
      unsigned char* row = bgr.data() + static_cast<size_t>(y) * m_width * 3;
      for (int x = int(cx - dropRadius - 2); x <= int(cx + dropRadius + 2); ++x) {
        const double dx = x - cx, dy = y - cy - dropY;
        Paint(row + x * 3, strength * BlotCoverage(std::sqrt(dx * dx + dy * dy), 0, dropRadius, 0,
                                                   m_unit));
      }
    }
  }

  double Unit() const { return m_unit; }
  int Height() const { return m_height; }

 private:
  static void Paint(unsigned char* bgr, double cover) {
    for (int c = 0; c < 3; ++c) {
      bgr[c] = static_cast<unsigned char>(kPaper + (kInk[2 - c] - kPaper) * cover + 0.5);
    }
  }

  int m_width;
  int m_height;
  double m_unit;  // the design is made for 360 rows
  int m_reach;    // half the side of the square the blot and its ring stay in
  std::vector<float> m_distance;
  std::vector<float> m_ripple;
};

// Begin clip: the drop falls from above the picture to its middle in the first 1.5 s,
// then the blot spreads until 5 s and stays. End clip: the blot is there at once, shrinks a
// little and fades to white paper by 6 s.
void DrawClipFrame(std::vector<unsigned char>& bgr, const InkCanvas& canvas, bool begin,
                   int frame) {
  const double seconds = static_cast<double>(frame) / kFrameRate;
  if (begin) {
    const double fall = seconds / 1.5;
    const double top = -(canvas.Height() / 2 + 20 * canvas.Unit());
    const double spread = fall < 1 ? 0 : SmoothStep((seconds - 1.5) / 3.5);
    canvas.Draw(bgr, fall < 1, top * (1 - SmoothStep(fall)), spread, 1);
    return;
  }
  canvas.Draw(bgr, false, 0, 1 - 0.2 * SmoothStep(seconds / 6),
              1 - SmoothStep((seconds - 2) / 4));
}

// A soft chord (the begin clip rises, C major; the end clip settles, F major over C) with
// a 1 s fade-in and a 2 s fade-out: interleaved 16-bit stereo.
std::vector<int16_t> MakeChord(bool begin) {
  const double beginNotes[] = {261.63, 329.63, 392.00, 523.25};
  const double endNotes[] = {261.63, 349.23, 440.00, 523.25};
  const double* notes = begin ? beginNotes : endNotes;
  std::vector<int16_t> pcm(static_cast<size_t>(kSampleFrames) * kChannels);
  for (int i = 0; i < kSampleFrames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double envelope = std::min({1.0, t / 1.0, (8.0 - t) / 2.0});
    double left = 0, right = 0;
    for (int n = 0; n < 4; ++n) {
      // Each note enters a little later and sits a little more to one side.
      const double entry = begin ? n * 0.25 : 0;
      const double gain = t < entry ? 0 : std::min(1.0, (t - entry) / 0.5);
      const double tone = std::sin(2 * kPi * notes[n] * t) + 0.2 * std::sin(4 * kPi * notes[n] * t);
      const double pan = 0.35 + 0.1 * n;
      left += gain * tone * (1 - pan);
      right += gain * tone * pan;
    }
    const double scale = 0.18 * 32767 * envelope;
    pcm[2 * i] = static_cast<int16_t>(std::lround(left * scale));
    pcm[2 * i + 1] = static_cast<int16_t>(std::lround(right * scale));
  }
  return pcm;
}

void AppendLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool WriteWav(const fs::path& file, const std::vector<int16_t>& pcm) {
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
  std::string header = "RIFF";
  AppendLE(header, 36 + dataBytes, 4);
  header += "WAVEfmt ";
  AppendLE(header, 16, 4);
  AppendLE(header, 1, 2);  // PCM
  AppendLE(header, kChannels, 2);
  AppendLE(header, kSampleRate, 4);
  AppendLE(header, kSampleRate * kChannels * 2, 4);
  AppendLE(header, kChannels * 2, 2);
  AppendLE(header, 16, 2);
  header += "data";
  AppendLE(header, dataBytes, 4);
  std::string bytes(pcm.size() * 2, '\0');
  for (size_t i = 0; i < pcm.size(); ++i) {
    const uint16_t v = static_cast<uint16_t>(pcm[i]);
    bytes[2 * i] = static_cast<char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(v >> 8);
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

bool Fail(const fs::path& file, const char* what, const QVString& detail = QVString()) {
  std::fprintf(stderr, "TenarecThemeGen: %s '%s' %s\n", what, file.c_str(),
               detail.GetUTF8String().c_str());
  return false;
}

bool WriteClip(const fs::path& file, const SizeFolder& size, bool begin,
               const std::vector<int16_t>& pcm) {
  QVH264VideoSettings video;
  video.m_width = size.width;
  video.m_height = size.height;
  video.m_frameRate = kFrameRate;
  video.m_keyFrameInterval = kFrameRate;  // a key frame each second, for seeking
  video.m_quality = 25;  // smooth shapes on white need few bits, and it keeps the build fast
  QVAACAudioSettings audio;  // 44100 Hz, stereo, 16 bits
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = QVString(file.string().c_str());
  QVMP4Writer writer(/*indexAtFront=*/true, /*bottomUpFrames=*/false, /*withAudio=*/true);
  if (writer.BeginWriting(&video, &audio, &muxer) != 0) {
    return Fail(file, "cannot begin", writer.GetFailureText());
  }
  const InkCanvas canvas(size.width, size.height);
  std::vector<unsigned char> frame(static_cast<size_t>(size.width) * size.height * 3);
  // Sound goes in with the pictures, one frame's worth at a time, so neither runs ahead.
  const size_t bytesPerFrame = static_cast<size_t>(kSampleRate / kFrameRate) * kChannels * 2;
  auto* sound = reinterpret_cast<unsigned char*>(const_cast<int16_t*>(pcm.data()));
  for (int i = 0; i < kFrameCount; ++i) {
    DrawClipFrame(frame, canvas, begin, i);
    const uint64_t time = static_cast<uint64_t>(i) * 10000000ULL / kFrameRate;
    if (writer.WriteVideoSample(frame.data(), size.width, 24, time, i % kFrameRate == 0) != 0 ||
        writer.WriteAudioSample(sound + i * bytesPerFrame, static_cast<uint32_t>(bytesPerFrame),
                                1.0f) != 0) {
      writer.SetAborted();
      writer.EndWriting();
      return Fail(file, "cannot write", writer.GetFailureText());
    }
  }
  if (writer.EndWriting() != 0) return Fail(file, "cannot complete", writer.GetFailureText());
  return true;
}

// The background: white paper with a faint blot of ink in the lower right corner.
bool WriteBackground(const fs::path& file, const SizeFolder& size) {
  std::vector<unsigned char> rgb(static_cast<size_t>(size.width) * size.height * 3);
  const double unit = size.height / 360.0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const double dx = x - (size.width - 60 * unit), dy = y - (size.height - 50 * unit);
      const double cover = 0.08 * BlotCoverage(std::sqrt(dx * dx + dy * dy),
                                               Ripple(std::atan2(dy, dx)), 110 * unit, 0.06,
                                               3 * unit);
      unsigned char* p = rgb.data() + (static_cast<size_t>(y) * size.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<unsigned char>(std::lround(kPaper + (kInk[c] - kPaper) * cover));
      }
    }
  }
  if (!stbi_write_png(file.c_str(), size.width, size.height, 3, rgb.data(), size.width * 3)) {
    return Fail(file, "cannot write");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: TenarecThemeGen <assets folder>\n");
    return 2;
  }
  const fs::path videos = fs::path(argv[1]) / "branding" / "videos";
  const std::vector<int16_t> beginSound = MakeChord(true);
  const std::vector<int16_t> endSound = MakeChord(false);
  for (const SizeFolder& size : kSizeFolders) {
    const fs::path folder = videos / size.name;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      Fail(folder, "cannot create", QVString(error.message().c_str()));
      return 1;
    }
    const std::string theme = kThemeName;
    for (bool begin : {true, false}) {
      const std::string stem = theme + (begin ? "-begin" : "-end");
      const std::vector<int16_t>& pcm = begin ? beginSound : endSound;
      if (!WriteClip(folder / (stem + ".mp4"), size, begin, pcm)) return 1;
      if (!WriteWav(folder / (stem + ".wav"), pcm)) {
        Fail(folder / (stem + ".wav"), "cannot write");
        return 1;
      }
    }
    if (!WriteBackground(folder / (theme + "-background.png"), size)) return 1;
  }
  return 0;
}
