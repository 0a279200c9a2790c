/*
 * Builds synthetic pictures, tones and whole MP4 files whose content can be recognised after lossy
 * coding, and reads that content back. Painters and readers come in pairs that must change
 * together: QuarterMarkedFrame with PixelAt and IsRed, NumberedFrame with PaintedNumber.
 * WriteNumberedMP4 joins the parts by sending numbered frames, then an optional tone, through one
 * QVMP4Writer.
 */
#include "MP4TestMedia.h"

#include "QVMP4Writer.h"

#include <algorithm>
#include <cmath>

namespace qvtest {

QVH264VideoSettings VideoSettings(int width, int height, double frameRate) {
  QVH264VideoSettings settings;
  settings.m_width = width;
  settings.m_height = height;
  settings.m_frameRate = frameRate;
  return settings;
}

QVMP4MuxerSettings MuxerSettings(const std::filesystem::path& output) {
  QVMP4MuxerSettings settings;
  settings.m_outputFilePath = QVString(output.string());
  return settings;
}

std::vector<uint8_t> QuarterMarkedFrame(int width, int height, int bitsPerPixel, bool bottomUp) {
  const int bytesPerPixel = bitsPerPixel / 8;
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * bytesPerPixel);
  for (int y = 0; y < height; ++y) {
    // `y` counts from the top of the picture and `row` is the place in memory. With height 90 and
    // bottomUp, y = 0 goes to row 89, so the red quarter stays at the picture's top left.
    const int row = bottomUp ? height - 1 - y : y;
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &frame[(static_cast<size_t>(row) * width + x) * bytesPerPixel];
      const bool marked = x < width / 2 && y < height / 2;
      pixel[0] = marked ? 0 : 40;    // blue
      pixel[1] = marked ? 0 : 40;    // green
      pixel[2] = marked ? 255 : 40;  // red
      if (bytesPerPixel == 4) {
        pixel[3] = 255;
      }
    }
  }
  return frame;
}

std::vector<uint8_t> TonePCM(int sampleFrames, int channels, int sampleRate, double amplitude) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(sampleFrames) * channels * 2);
  for (int i = 0; i < sampleFrames; ++i) {
    // The phase starts at zero on each call, so blocks pushed one after another join smoothly only
    // if each holds whole cycles. An amplitude above 1 would exceed the 16-bit range.
    const double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / sampleRate);
    const auto sample = static_cast<int16_t>(std::lround(value));
    for (int c = 0; c < channels; ++c) {
      bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
      bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
    }
  }
  return bytes;
}

RGB PixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  // Covers an empty or short picture; the -1 values make IsRed false. An x beyond the width isn't
  // caught and reads from a later row.
  if (at + 2 >= rgb.size()) {
    return {-1, -1, -1};
  }
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

bool IsRed(RGB pixel) { return pixel.r > 200 && pixel.g < 60 && pixel.b < 60; }

std::vector<uint8_t> NumberedFrame(int width, int height, int number) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // At width 160 each bar is 20 pixels wide: x 0 to 19 shows bit 7, x 140 to 159 bit 0. Higher
      // bits aren't painted, so 256 looks like 0.
      const int bit = 7 - x * 8 / width;
      const uint8_t value = ((number >> bit) & 1) ? 255 : 0;
      uint8_t* pixel = &frame[(static_cast<size_t>(y) * width + x) * 4];
      pixel[0] = pixel[1] = pixel[2] = value;
      pixel[3] = 255;
    }
  }
  return frame;
}

int PaintedNumber(const uint8_t* picture, int width, int height, int bitsPerPixel) {
  const int bytes = bitsPerPixel / 8;
  int number = 0;
  for (int bit = 7; bit >= 0; --bit) {
    // Samples the middle of each bar, x = 10, 30 up to 150 at width 160, away from edges blurred
    // by coding.
    const int x = (7 - bit) * width / 8 + width / 16;
    // Green is the second byte in both BGR and RGB order, so either layout can be read.
    const uint8_t green = picture[(static_cast<size_t>(height / 2) * width + x) * bytes + 1];
    if (green > 60 && green < 190) {
      return -1;
    }
    number = number * 2 + (green >= 190 ? 1 : 0);
  }
  return number;
}

bool WriteNumberedMP4(const std::filesystem::path& file, const NumberedMP4& media) {
  QVMP4Writer writer(true, false, media.audioSeconds > 0.0);
  QVH264VideoSettings video = VideoSettings(media.width, media.height, media.frameRate);
  video.m_keyFrameInterval = media.keyInterval;
  QVMP4MuxerSettings muxer = MuxerSettings(file);
  QVAACAudioSettings audio;
  if (writer.BeginWriting(&video, media.audioSeconds > 0.0 ? &audio : nullptr, &muxer) !=
      kQVErrSuccess) {
    return false;
  }
  for (int i = 0; i < media.frameCount; ++i) {
    // A non-empty `frameSlots` needs at least `frameCount` entries. The slot sets the time while
    // the picture shows `i`: with slots 0, 2, 3 at 30 fps, frame 1 is written at 666667, in 100 ns
    // units.
    const int slot = media.frameSlots.empty() ? i : media.frameSlots[i];
    auto frame = NumberedFrame(media.width, media.height, i);
    const auto time = static_cast<uint64_t>(std::llround(slot * 10000000.0 / media.frameRate));
    if (writer.WriteVideoSample(frame.data(), media.width, 32, time, false) != kQVErrSuccess) {
      return false;
    }
  }
  if (media.audioSeconds > 0.0) {
    auto pcm = TonePCM(static_cast<int>(media.audioSeconds * 44100), 2, 44100, 0.5);
    if (writer.WriteAudioSample(pcm.data(), static_cast<uint32_t>(pcm.size()), 1.0f) !=
        kQVErrSuccess) {
      return false;
    }
  }
  return writer.EndWriting() == kQVErrSuccess;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so sorting is what lets tests compare the list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qvtest
