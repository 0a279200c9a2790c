// Makes the installation's annotation animations: numbered PNG frames of a red stroke drawn
// progressively, run by the build:
//   TenarecAnnotationGen <Frames folder>
// Box folders (frames 00 to 57) hold an ellipse drawn from its top, clockwise or anticlockwise,
// over a transparent picture; "Line" (frames 00 to 50) a horizontal stroke drawn left to right.
// Frame 0 is empty and the last frame the whole stroke. Fails (exit status 1, reason on
// standard error) on any error.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr int kBoxLastFrame = 57;
constexpr int kLineLastFrame = 50;
constexpr double kStrokeRadius = 4.0;  // half the stroke width, pixels
constexpr uint8_t kStrokeRed = 230, kStrokeGreen = 40, kStrokeBlue = 40;

struct Animation {
  const char* folder;
  int width;
  int height;
  int lastFrame;
  bool line;
  bool clockwise;
};

// The renderer stretches a frame over the annotation's rectangle; the narrow variants keep the
// stroke about as thick as the square one once stretched over a tall or a wide rectangle.
const Animation kAnimations[] = {
    {"AntiClockWise", 256, 256, kBoxLastFrame, false, false},
    {"ClockWise", 256, 256, kBoxLastFrame, false, true},
    {"FlatAntiClockWise", 96, 256, kBoxLastFrame, false, false},
    {"FlatClockWise", 96, 256, kBoxLastFrame, false, true},
    {"VerticalAntiClockWise", 256, 96, kBoxLastFrame, false, false},
    {"VerticalClockWise", 256, 96, kBoxLastFrame, false, true},
    {"Line", 512, 32, kLineLastFrame, true, false},
};

struct Canvas {
  int width;
  int height;
  std::vector<uint8_t> rgba;

  Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}

  // A round pen at (x, y), its edge smoothed over one pixel.
  void Stamp(double x, double y) {
    const int x0 = std::max(0, static_cast<int>(std::floor(x - kStrokeRadius - 1)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(x + kStrokeRadius + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(y - kStrokeRadius - 1)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(y + kStrokeRadius + 1)));
    for (int py = y0; py <= y1; ++py) {
      for (int px = x0; px <= x1; ++px) {
        const double distance = std::hypot(px + 0.5 - x, py + 0.5 - y);
        const double coverage = std::clamp(kStrokeRadius + 0.5 - distance, 0.0, 1.0);
        uint8_t* pixel = &rgba[(static_cast<size_t>(py) * width + px) * 4];
        const auto alpha = static_cast<uint8_t>(std::lround(coverage * 255));
        if (alpha <= pixel[3]) continue;
        pixel[0] = kStrokeRed;
        pixel[1] = kStrokeGreen;
        pixel[2] = kStrokeBlue;
        pixel[3] = alpha;
      }
    }
  }
};

Canvas DrawFrame(const Animation& animation, int frame) {
  Canvas canvas(animation.width, animation.height);
  const double drawn = static_cast<double>(frame) / animation.lastFrame;
  if (frame == 0) return canvas;
  const double margin = kStrokeRadius + 2;
  if (animation.line) {
    const double y = animation.height / 2.0;
    const double length = (animation.width - 2 * margin) * drawn;
    for (double x = 0; x <= length; x += 0.5) canvas.Stamp(margin + x, y);
    return canvas;
  }
  const double cx = animation.width / 2.0, cy = animation.height / 2.0;
  const double rx = cx - margin, ry = cy - margin;
  const double sweep = 2 * kPi * drawn;
  const double step = 0.5 / std::max(rx, ry);  // about half a pixel along the ellipse
  const double sign = animation.clockwise ? 1.0 : -1.0;  // rows grow downwards
  for (double a = 0; a <= sweep; a += step) {
    const double angle = -kPi / 2 + sign * a;
    canvas.Stamp(cx + rx * std::cos(angle), cy + ry * std::sin(angle));
  }
  return canvas;
}

void WriteAnimation(const fs::path& framesFolder, const Animation& animation) {
  const fs::path folder = framesFolder / animation.folder;
  fs::create_directories(folder);
  for (int frame = 0; frame <= animation.lastFrame; ++frame) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.png", frame);
    const Canvas canvas = DrawFrame(animation, frame);
    const std::string path = (folder / name).string();
    if (stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, canvas.rgba.data(),
                       canvas.width * 4) == 0) {
      throw std::runtime_error("cannot write '" + path + "'");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: TenarecAnnotationGen <Frames folder>\n");
    return 1;
  }
  try {
    stbi_write_png_compression_level = 4;  // speed over size: this runs on every fresh build
    for (const Animation& animation : kAnimations) WriteAnimation(argv[1], animation);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "TenarecAnnotationGen: %s\n", error.what());
    return 1;
  }
}
