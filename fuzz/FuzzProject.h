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
// and WAV, the camera MP4, then the begin and end branding videos (in the assets folder).
enum ProjectFileIndex : uint8_t {
  kProjectManifest,
  kPresentationManifest,
  kPresenterManifest,
  kScreenVideo,
  kRecordedSound,
  kCameraVideo,
  kBeginBranding,
  kEndBranding,
  kProjectFileCount
};

// One valid project's shape; every shape shares the same media.
struct ProjectShape {
  bool presentation = true;
  bool presenter = true;
  int beginBrandingMS = 0;
  int endBrandingMS = 0;
  std::vector<std::pair<int, int>> trims;  // {start ms, duration ms}
  bool noiseReduction = false;
};

// The project folder "<work>/Lecture" and the paths of its files.
std::string ProjectRunFolder();
std::string ProjectFilePath(ProjectFileIndex file);

// Writes the media and the manifests of `shape` (in a child process: the writers' threads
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

// The edits that make `files` from any folder of the same media: each manifest whole, the
// header of each media file (the first bytes and the MP4's movie box), so that mutating an
// input mutates those bytes of a valid folder.
std::string EncodeProjectFolder(const std::vector<std::string>& files);

}  // namespace qvfuzz
