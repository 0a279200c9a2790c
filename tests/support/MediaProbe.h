// Reads media files back with FFmpeg's own command-line tools (ffprobe, ffmpeg), so the
// tests check the files as any other reader sees them, not through the writer's code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

// key=value fields of one stream ("v:0", "a:0") as ffprobe reports them; empty when the
// file or the stream is not there.
std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file,
                                               const std::string& stream);
// The codec type of every stream, in file order ("video", "audio").
std::vector<std::string> StreamTypes(const std::filesystem::path& file);
// Indices (in presentation order) of the video frames whose packets are key packets.
std::set<int> KeyFrameIndices(const std::filesystem::path& file);
// Frame `index` of the first video stream as packed RGB, 3 bytes per pixel, top row first.
std::vector<uint8_t> DecodeFrameRGB(const std::filesystem::path& file, int index);
// Which of `times` (FrameTimes' list) is nearest `seconds`; 0 for an empty list.
size_t NearestFrame(const std::vector<double>& times, double seconds);
// The frame of the first video stream shown nearest `seconds`, as DecodeFrameRGB gives it.
std::vector<uint8_t> DecodeFrameNearestRGB(const std::filesystem::path& file, double seconds);
// Every frame of the first video stream as packed RGB, one after the other, each as
// stored (no frame repeated or dropped to fill gaps in the times).
std::vector<uint8_t> DecodeAllFramesRGB(const std::filesystem::path& file);
// The presentation times (seconds) of the first video stream's frames, in order.
std::vector<double> FrameTimes(const std::filesystem::path& file);
// The capture stamp (QVCaptureStamp.h, milliseconds) of each frame of the first video
// stream, in presentation order, every frame decoded as it is (no frame repeated or dropped).
std::vector<uint64_t> CaptureStamps(const std::filesystem::path& file);
// The first audio stream decoded to interleaved signed 16-bit samples.
std::vector<int16_t> DecodeAudioS16(const std::filesystem::path& file);
// What ffmpeg reports while decoding the whole file ("" for a clean file).
std::string DecodeErrors(const std::filesystem::path& file);
// The names of the file's top-level boxes, in order ("ftyp", "moov", "mdat", ...).
std::vector<std::string> TopLevelBoxes(const std::filesystem::path& file);

// One cue of a subtitle file as FFmpeg reads it: times in ms, the text's lines joined by "\n".
struct SubtitleCue {
  long startMS = 0;
  long endMS = 0;
  std::string text;
};
// The cues of the first subtitle stream, in order (a SubRip file, for example).
std::vector<SubtitleCue> SubtitleCues(const std::filesystem::path& file);

// Runs a command-line tool and gives its standard output; fails the test when the tool
// cannot run or exits non-zero. Paths go into the command through ShellQuoted.
std::string RunTool(const std::string& command);
std::string ShellQuoted(const std::filesystem::path& path);

// Writes an H.264 and AAC MP4 of `seconds` at `size` ("160x90") whose sound entry claims
// 60695 channels at 61052 Hz, its decoder configuration renamed away so that FFmpeg takes
// the entry's figures: a container that lies about its sound.
void WriteMP4WithImpossibleSoundEntry(const std::filesystem::path& file, const std::string& size,
                                      int seconds);

// Overwrites with zeros the sample data of the file's first "mdat" box, its index left
// whole: headers that read well over samples no decoder reads.
void ZeroSampleData(const std::filesystem::path& file);

// The text tesseract reads in `picture`, with the options and redirections in `arguments`
// (after the picture's name), through RunTool. One thread: tesseract's OpenMP threads spin
// waiting for one another, and with every core busy they read a picture some twenty times
// slower than one thread does.
std::string ReadTextInPicture(const std::filesystem::path& picture, const std::string& arguments);

}  // namespace qvtest
