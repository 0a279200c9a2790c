// The encode-and-mux core of the MP4 writers: one H.264 stream (libx264) and, when asked,
// one AAC stream, written under a temporary name beside the target and renamed over it
// once the file is complete; a live recording is written at its name instead (`live`).
// Only QVMP4FileWriter_ffmpeg.cpp sees FFmpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct QVMP4FileParams {
  std::string path;  // UTF-8, the name the finished file gets
  int width = 0;     // even, above 0
  int height = 0;    // even, above 0
  double frameRate = 30.0;
  int keyFrameInterval = 0;  // frames; 0 leaves the encoder's own interval
  int level = 41;            // H.264 level_idc
  int rateFactor = 23;       // x264 constant rate factor
  std::string preset = "veryfast";
  int threadCount = 0;          // 0: the encoder picks
  bool bottomUpFrames = false;  // the first row in memory is the bottom row of the picture
  bool indexAtFront = true;     // the index (moov) before the media data
  bool audio = false;
  int sampleRate = 44100;
  int channels = 2;
  int bitRate = 128000;  // bit/s
  // A recording that cannot be made again: written at its own name from the first byte,
  // in fragments of at most 1 s flushed to the file as they close, encoded without delay
  // (x264's zero-latency tuning: no look-ahead, and no B-frames, whose reordering a
  // fragmented file could not hide), so a crash or a full disk leaves a file readable up to
  // its last fragment; a failure keeps the file. Finish copies it into an ordinary MP4 with
  // a whole index (kept fragmented when that fails).
  bool live = false;
  // Asked with the path of the complete file, on disk under its temporary name, before it
  // takes the target's name: a non-empty answer says why the file is not wanted. It is then
  // removed, the target stays as it was and the answer is the writer's error. Not asked for
  // a live file, which has no temporary name.
  std::function<std::string(const std::string& writtenPath)> checkBeforeNaming;
};

class QVMP4FileWriter {
 public:
  // Opens the output; null, with the reason in `error`, when the settings cannot be encoded
  // or the temporary file cannot be made in the target's folder.
  static std::unique_ptr<QVMP4FileWriter> Create(const QVMP4FileParams& params, std::string& error);
  // An output neither finished nor discarded is discarded.
  virtual ~QVMP4FileWriter() = default;

  // One picture: packed rows of width × bitsPerPixel / 8 bytes (24: blue, green, red;
  // 32: blue, green, red, alpha), as many rows as the file's height. A wider picture is cut
  // to the file's width; a narrower one or another pixel size is refused. The time (100-ns
  // units) gives the frame's place; a key frame becomes an IDR frame.
  virtual bool WriteVideo(const uint8_t* frame, int width, int bitsPerPixel, uint64_t timeNS100,
                          bool keyFrame) = 0;
  // Interleaved signed 16-bit samples at the file's rate and channel count.
  virtual bool WriteAudio(const int16_t* samples, size_t sampleFrames) = 0;
  // Flushes both encoders, writes the index, lets `checkBeforeNaming` read the file and
  // renames it to its name. False, with the temporary file removed (a live file kept), when
  // any of it fails or the check refuses the file.
  virtual bool Finish() = 0;
  // Drops the output: the temporary file is removed, the target is left as it was. A live
  // file is closed where it is instead, readable up to its last fragment.
  virtual void Discard() = 0;
  // The first failure's text ("" while none).
  virtual const std::string& GetError() const = 0;
  virtual const std::string& GetTemporaryPath() const = 0;

  // Test seam: the encoders (H.264 and AAC) of this process allocated and not yet freed.
  static int OpenEncodersForTesting();
};
