// The demux-and-decode core of the MP4 decoders: the first H.264 (or other video) stream
// decoded in presentation order into packed BGR or BGRA rows, top row first, and the first
// audio stream decoded into interleaved 16-bit PCM. Video and audio read the file through
// separate demuxers, so neither has to hold the other's packets. Only
// QVMP4FileReader_ffmpeg.cpp sees FFmpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct QVMP4FileInfo {
  int width = 0;
  int height = 0;
  int64_t frameCount = 0;
  double durationSec = 0.0;  // of the video stream
  double frameRate = 0.0;    // frames per second; the mean rate when the spacing varies
  bool evenlySpaced = true;  // every frame lasts as long as the first

  bool hasAudio = false;
  int sampleRate = 0;
  int channels = 0;
  int64_t audioPacketCount = 0;
  double audioDurationSec = 0.0;
  int maxAudioPacketBytes = 0;  // the most PCM bytes one audio packet decodes to
};

// One video packet as stored: its presentation time (100 ns from the stream's start) and
// whether it is a key frame.
struct QVMP4VideoPacket {
  uint64_t timeNS100 = 0;
  bool key = false;
};

// One key frame: its number in presentation order and its time.
struct QVMP4KeyFrame {
  int64_t frame = 0;
  uint64_t timeNS100 = 0;
};
// The key frames among `packets` (decode order), ascending; a frame's number is its place
// among the packets' times.
std::vector<QVMP4KeyFrame> QVMP4KeyFramesOf(const std::vector<QVMP4VideoPacket>& packets);

// What the file's streams are, for the supported-format check.
struct QVMP4FileFormat {
  bool isMP4OrMOV = false;
  std::vector<std::string> videoCodecs;  // FFmpeg's codec names, in stream order
  std::vector<std::string> audioCodecs;
};

class QVMP4FileReader {
 public:
  // Opens the file for decoding into `bitsPerPixel` 24 or 32; null, with the reason in
  // `error`, when it is not a media file with a decodable video stream.
  static std::unique_ptr<QVMP4FileReader> Open(const std::string& path, int bitsPerPixel,
                                               std::string& error);
  // The container and codec names; false, with the reason in `error`, when the file cannot
  // be opened as media.
  static bool ProbeFormat(const std::string& path, QVMP4FileFormat& format, std::string& error);
  // The length of the longest stream, as the container's headers state it (the streams are
  // read into only when the headers state none); false when the file cannot be opened as
  // media or no length is to be had.
  static bool ProbeDuration(const std::string& path, double& seconds);
  virtual ~QVMP4FileReader() = default;

  virtual const QVMP4FileInfo& GetInfo() const = 0;
  // Every video packet, in decode order. False when the file cannot be read to its end.
  virtual bool ScanVideoPackets(std::vector<QVMP4VideoPacket>& packets) = 0;

  // Results below: 0 done, 61 no more frames or audio, 1 failure.
  // Places the decoder on the key frame at `keyTimeNS100` and decodes `framesAfterKey`
  // frames past it; the last frame decoded is written to `out`.
  virtual int SeekAndDecode(uint64_t keyTimeNS100, int64_t framesAfterKey, uint8_t* out) = 0;
  // The next frame in presentation order.
  virtual int DecodeNextFrame(uint8_t* out) = 0;
  // The next audio packet's PCM; `got` receives its byte count (never more than `size`).
  virtual int DecodeNextAudio(uint8_t* out, int size, int& got) = 0;
};
