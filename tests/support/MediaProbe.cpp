/*
 * Asks ffprobe, ffmpeg and tesseract about a file through shell commands and turns the text or raw
 * bytes they print into values a test can compare. A typical reader quotes the path with Quoted,
 * captures the output with Run, then splits it with Lines or treats it as packed pixels or
 * samples. TopLevelBoxes and the two functions that damage an MP4 on purpose work on the file's
 * bytes directly. No state is kept between calls, so a file must be completely written before it
 * is probed. A failed command is recorded as a test failure, but the caller still carries on with
 * whatever was captured.
 */
#include "MediaProbe.h"

#include "QVCaptureStamp.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qvtest {

namespace {

// Single quotes stop the shell from interpreting anything inside, except a single quote itself.
// That one is written by closing the string, adding an escaped quote and reopening: it's becomes
// 'it'\''s'.
std::string Quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// The command's standard output (or its error output, with `errors`); fails the test when
// it cannot run or exits non-zero.
std::string Run(const std::string& command, bool errors = false) {
  std::string output;
  // The order of the redirections matters: 2>&1 first points the error output at the pipe, and
  // only then is standard output discarded. The other way round, both would end in /dev/null.
  FILE* pipe = ::popen((command + (errors ? " 2>&1 >/dev/null" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run: " << command;
    return output;
  }
  char buffer[65536];
  size_t got = 0;
  // Reads by count rather than by line, because decoded pixels and samples contain zero bytes and
  // newlines.
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  EXPECT_EQ(0, status) << "failed: " << command;
  return output;
}

// Blank lines are dropped, so callers can parse each line without checking for an empty one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file,
                                               const std::string& stream) {
  std::map<std::string, std::string> fields;
  const std::string text = Run("ffprobe -v error -select_streams " + stream +
                               " -show_streams -of default=noprint_wrappers=1 " + Quoted(file));
  for (const std::string& line : Lines(text)) {
    // Splits at the first equals sign, so a value may itself contain one. If a key is repeated,
    // the last value wins.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return fields;
}

std::vector<std::string> StreamTypes(const std::filesystem::path& file) {
  return Lines(Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + Quoted(file)));
}

std::set<int> KeyFrameIndices(const std::filesystem::path& file) {
  std::vector<std::pair<long long, bool>> packets;
  for (const std::string& line :
       Lines(Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags "
                 "-of csv=p=0 " +
                 Quoted(file)))) {
    const size_t comma = line.find(',');
    // The number parse stops at the comma, and the search for the K flag starts there.
    packets.emplace_back(std::stoll(line.substr(0, comma)),
                         line.find('K', comma) != std::string::npos);
  }
  // Packets arrive in decoding order, which differs from presentation order when there are
  // B-frames. Sorting by timestamp makes a position in the list the frame index: packets at 0
  // (key), 3, 1, 2 and 4 (key) give the indices 0 and 4.
  std::sort(packets.begin(), packets.end());
  std::set<int> keys;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (packets[i].second) {
      keys.insert(static_cast<int>(i));
    }
  }
  return keys;
}

std::vector<uint8_t> DecodeFrameRGB(const std::filesystem::path& file, int index) {
  // The backslash reaches ffmpeg because the filter is in single quotes; it keeps the comma inside
  // eq() from being taken as the separator between two filters.
  const std::string bytes =
      Run("ffmpeg -v error -i " + Quoted(file) + " -vf 'select=eq(n\\," + std::to_string(index) +
          ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> DecodeAllFramesRGB(const std::filesystem::path& file) {
  const std::string bytes = Run("ffmpeg -v error -i " + Quoted(file) +
                                " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

size_t NearestFrame(const std::vector<double>& times, double seconds) {
  size_t nearest = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    // The strict comparison keeps the earlier frame on a tie: for times 0 and 1, asking for 0.5
    // gives index 0.
    if (std::fabs(times[i] - seconds) < std::fabs(times[nearest] - seconds)) nearest = i;
  }
  return nearest;
}

std::vector<uint8_t> DecodeFrameNearestRGB(const std::filesystem::path& file, double seconds) {
  return DecodeFrameRGB(file, static_cast<int>(NearestFrame(FrameTimes(file), seconds)));
}

std::vector<double> FrameTimes(const std::filesystem::path& file) {
  std::vector<double> times;
  for (const std::string& line :
       Lines(Run("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " +
                 Quoted(file)))) {
    times.push_back(std::stod(line));
  }
  return times;
}

std::vector<uint64_t> CaptureStamps(const std::filesystem::path& file) {
  const std::map<std::string, std::string> stream = ProbeStream(file, "v:0");
  const int width = std::stoi(stream.at("width"));
  const int height = std::stoi(stream.at("height"));
  const int band = qvcapturestamp::BandHeight(height);
  // Only the band is decoded out: a few rows a frame.
  const std::string bytes =
      Run("ffmpeg -v error -i " + Quoted(file) + " -map 0:v:0 -fps_mode passthrough -vf crop=" +
          std::to_string(width) + ":" + std::to_string(band) +
          ":0:0 -f rawvideo -pix_fmt gray -");
  // Gray output has one byte per pixel, so a frame's band is width times band bytes, with no row
  // padding.
  const size_t frameBytes = static_cast<size_t>(width) * band;
  std::vector<uint64_t> stamps;
  // Stops before an incomplete last frame, so the reads below stay inside the buffer.
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    stamps.push_back(qvcapturestamp::Read(width, height, [&](int x, int y) {
      return static_cast<uint8_t>(bytes[at + static_cast<size_t>(y) * width + x]);
    }));
  }
  return stamps;
}

std::vector<int16_t> DecodeAudioS16(const std::filesystem::path& file) {
  const std::string bytes = Run("ffmpeg -v error -i " + Quoted(file) + " -map 0:a:0 -f s16le -");
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Samples are little-endian: bytes 0x34, 0x12 give 0x1234. Without the unsigned casts, a low
    // byte of 0x80 or more would sign-extend and overwrite the high byte.
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return samples;
}

std::string DecodeErrors(const std::filesystem::path& file) {
  return Run("ffmpeg -v error -i " + Quoted(file) + " -f null -", true);
}

std::vector<std::string> TopLevelBoxes(const std::filesystem::path& file) {
  std::vector<std::string> names;
  std::ifstream in(file, std::ios::binary);
  for (;;) {
    unsigned char header[8];
    if (!in.read(reinterpret_cast<char*>(header), 8)) {
      break;
    }
    // Box sizes are big-endian and count the header too.
    uint64_t size = uint64_t{header[0]} << 24 | uint64_t{header[1]} << 16 |
                    uint64_t{header[2]} << 8 | header[3];
    names.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    uint64_t headerSize = 8;
    // A size of 1 means that the real size follows the name as 64 bits, which makes the header 16
    // bytes long.
    if (size == 1) {
      unsigned char large[8];
      if (!in.read(reinterpret_cast<char*>(large), 8)) {
        break;
      }
      size = 0;
      for (unsigned char byte : large) {
        size = size << 8 | byte;
      }
      headerSize = 16;
    }
    if (size < headerSize) {
      break;  // 0: the box runs to the end of the file
    }
    // Skips the contents only, since the header has been read already: a box of size 32 moves on
    // by 24.
    in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
  }
  return names;
}

std::vector<SubtitleCue> SubtitleCues(const std::filesystem::path& file) {
  // Times from the packets (the demuxer's time base is the millisecond), texts from FFmpeg's
  // WebVTT writing of the same cues: a "-->" line, then the text up to a blank line.
  std::vector<SubtitleCue> cues;
  for (const std::string& line :
       Lines(Run("ffprobe -v error -select_streams s:0 -show_entries packet=pts,duration "
                 "-of csv=p=0 " + Quoted(file)))) {
    SubtitleCue cue;
    cue.startMS = std::stol(line);
    // A line "1000,500" gives a cue from 1000 to 1500.
    cue.endMS = cue.startMS + std::stol(line.substr(line.find(',') + 1));
    cues.push_back(cue);
  }
  std::istringstream in(Run("ffmpeg -v error -i " + Quoted(file) + " -f webvtt -"));
  size_t index = 0;
  bool inText = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" --> ") != std::string::npos) {
      inText = true;
      continue;
    }
    if (line.empty()) {
      // Only a blank line that ends a cue advances the index; the one after the WEBVTT heading
      // comes before any cue. A cue without text still advances it, which keeps texts and times
      // paired.
      if (inText) ++index;
      inText = false;
      continue;
    }
    if (inText && index < cues.size()) {
      cues[index].text += (cues[index].text.empty() ? "" : "\n") + line;
    }
  }
  return cues;
}

std::string RunTool(const std::string& command) { return Run(command); }

void WriteMP4WithImpossibleSoundEntry(const std::filesystem::path& file, const std::string& size,
                                      int seconds) {
  const std::string length = std::to_string(seconds);
  RunTool("ffmpeg -v error -y -f lavfi -i color=c=green:s=" + size + ":r=10:d=" + length +
          " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + length +
          " -c:v libx264 -pix_fmt yuv420p -c:a aac " + ShellQuoted(file));
  std::string bytes;
  {
    // The inner scope closes the file before it is reopened for truncation below.
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t entry = bytes.find("mp4a");
  const size_t configuration = bytes.find("esds");
  ASSERT_TRUE(entry != std::string::npos && configuration != std::string::npos) << file;
  // Offsets count from the entry's four-letter name: the channel count lies 20 bytes on, the
  // sample rate 28 bytes on as 16.16 fixed point, so 0xEE7C in the upper half is 61052. The
  // explicit length keeps the rate's zero bytes in the string.
  bytes.replace(entry + 20, 2, "\xED\x17");                           // 60695 channels
  bytes.replace(entry + 28, 4, std::string("\xEE\x7C\x00\x00", 4));  // 61052 Hz
  // The new name has the same length, so box sizes and sample offsets remain valid.
  bytes.replace(configuration, 4, "free");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ShellQuoted(const std::filesystem::path& path) { return Quoted(path); }

std::string ReadTextInPicture(const std::filesystem::path& picture, const std::string& arguments) {
  return Run("OMP_THREAD_LIMIT=1 tesseract " + Quoted(picture) + " " + arguments);
}

void ZeroSampleData(const std::filesystem::path& file) {
  std::string bytes = ReadFileBytes(file);
  const size_t type = bytes.find("mdat");
  // The size field sits in the four bytes before the name, so the name cannot start earlier than
  // offset 4.
  ASSERT_TRUE(type != std::string::npos && type >= 4) << file;
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[type - 4 + i]);
  ASSERT_LE(type - 4 + size, bytes.size()) << file;
  // With the name at 40 and a size of 100, the box spans 36 to 136 and bytes 44 to 135 are zeroed.
  // The file keeps its length, so the index still points to the right places.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(type + 4),
            bytes.begin() + static_cast<std::ptrdiff_t>(type - 4 + size), '\0');
  WriteFileBytes(file, bytes);
}

}  // namespace qvtest
