// A whole project folder as one fuzz input: a tiny valid project (its manifests, the screen
// recording, its sound, the camera file and the branding videos) written once per process,
// and an input that edits the bytes of those files. Shared by the project-folder target and
// the seed writer, which encodes valid folders as inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvfuzz {

// The files an input can edit, by index: the three manifests, the recording's screen MP4
// and WAV, the camera MP4, the begin and end branding videos (in the assets folder), the
// caption file, the recording's mouse data, and the decoder caches of the screen and the
// camera videos (key-frame numbers, key-frame times, frame times), which lie in a folder
// named after their video's name, size and modification time: the media are written with
// one fixed modification time, so that a video's caches are found for it.
enum ProjectFileIndex : uint8_t {
  kProjectManifest,
  kPresentationManifest,
  kPresenterManifest,
  kScreenVideo,
  kRecordedSound,
  kCameraVideo,
  kBeginBranding,
  kEndBranding,
  kCaptionFile,
  kMouseData,
  kScreenKeyFrameNumbers,
  kScreenKeyFrameTimes,
  kScreenFrameTimes,
  kCameraKeyFrameNumbers,
  kCameraKeyFrameTimes,
  kCameraFrameTimes,
  kProjectFileCount
};

// The installed theme's branding clips last 8 s, as the application takes every theme's
// clip to last: a shorter one would be written into the project at 8 s by the next branding
// change or repair, past its media, and the project would no longer open.
constexpr int kThemeClipMS = 8000;

// One valid project's shape; every shape shares the same media. Each has a caption file,
// pan-zoom keys on both pictures, a title, a lower third and two switch-overs.
struct ProjectShape {
  bool presentation = true;
  bool presenter = true;
  int beginBrandingMS = 0;
  int endBrandingMS = 0;
  std::vector<std::pair<int, int>> trims;  // {start ms, duration ms}
  bool noiseReduction = false;
  // The recording's length: its screen and sound last this long, its camera 0.2 s more.
  int recordingMS = 600;
};

// The valid shapes the project-folder seeds are made of, by name.
std::vector<std::pair<const char*, ProjectShape>> ValidProjectShapes();

// The project folder "<work>/Lecture" and the paths of its files. A decoder cache's path
// follows its video as the folder holds it now ("" without the video).
std::string ProjectFilePath(ProjectFileIndex file);
std::string ProjectRunFolder();
// Gives the project's media (and every file in its folder) the one modification time the
// decoder caches were made for.
void FixModificationTimes();

// Writes the media, the manifests and the caption file of `shape`, then opens both tracks'
// decoders once so that their caches are made (in a child process: the writers' threads
// and FFmpeg's process-wide allocations stay out of the caller). False when a writer fails.
bool WriteTinyProject(const ProjectShape& shape);

// The bytes of every file as the folder holds them now ("" for a missing file).
std::vector<std::string> ReadProjectFiles();

// An input is a list of edits, each:
//   file (1 byte, modulo kProjectFileCount), operation (1 byte, modulo 4),
//   offset (4 bytes, little-endian, modulo the file's size + 4096), length (2 bytes,
//   little-endian), then `length` bytes (fewer when the input ends).
// Operations: 0 writes the bytes over the file at the offset; 1 does so and cuts the file
// after them; 2 cuts the file at the offset; 3 removes the file.
enum ProjectEditOperation : uint8_t { kOverlay, kReplaceTail, kCut, kRemove };
std::string EncodeProjectEdit(ProjectFileIndex file, ProjectEditOperation operation,
                              uint32_t offset, const std::string& bytes);
// The files of `base` with the input's edits; a removed file is absent from `present`.
void ApplyProjectEdits(const uint8_t* data, size_t size, std::vector<std::string>& files,
                       std::vector<bool>& present);

// The edits that make `files` from any folder of the same media: every file whole but the
// recorded sound (its header), so that mutating an input mutates those bytes of a valid
// folder.
std::string EncodeProjectFolder(const std::vector<std::string>& files);

}  // namespace qvfuzz
