#include "FuzzProject.h"

#include "FuzzHome.h"
#include "FuzzMedia.h"
#include "../tests/support/WavBytes.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/project/QVTNProjectSaver.h"

#include "QVFile.h"
#include "QVPath.h"
#include "QVUINTSize.h"
#include "QVVideoResourceTypeEnum.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace qvfuzz {
namespace {

namespace fs = std::filesystem;

// The recording's span: the screen and its sound last 0.6 s, the camera 0.8 s.
constexpr int kRecordingMS = 600;
constexpr size_t kSoundFrames = 44100 * kRecordingMS / 1000;
constexpr int kBrandingMS = 800;
// Media headers carried by an encoded folder, at most.
constexpr size_t kHeaderBytes = 1024;
constexpr size_t kMovieBoxBytes = 16384;

const char* const kRelativePaths[kProjectFileCount] = {
    "tnmanifest.xml",
    "presentation_video.xml",
    "presenter_video.xml",
    "mt/presentation_video1/SubRecordingVideo.mp4",
    "mt/presentation_video1/SubAudioData.wav",
    "mt/presenter_video1.mp4",
    "branding/videos/sd_ws/plain-begin.mp4",
    "branding/videos/sd_ws/plain-end.mp4",
};

bool InAssets(ProjectFileIndex file) { return file == kBeginBranding || file == kEndBranding; }

// A talk's sound as the recorder writes it: 44.1 kHz 16-bit stereo, a tone over a hiss.
std::string RecordedSound() {
  std::string pcm;
  pcm.reserve(kSoundFrames * 4);
  uint32_t noise = 12345;
  for (size_t i = 0; i < kSoundFrames; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double tone = 6000.0 * std::sin(static_cast<double>(i) * 2 * 3.14159265358979 * 220 /
                                          44100);
    const auto sample = static_cast<int16_t>(tone + static_cast<int>((noise >> 16) % 801) - 400);
    for (int channel = 0; channel < 2; ++channel) {
      pcm.push_back(static_cast<char>(sample & 0xFF));
      pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
  }
  return qvtest::WavFile(qvtest::WavChunk("fmt ", qvtest::WavFormat(2, 44100, 16)) +
                         qvtest::WavChunk("data", pcm));
}

bool WriteManifests(const ProjectShape& shape) {
  QVTNDummyBeaconryCallback beaconry;
  QVTNCmdOptions options;
  QVTNContext context(beaconry, options, "en_US", kQVTNAppModeUI, kQVTNAppTypeStandalone);
  context.SetProjectFolder(QVFile(QVPath(ProjectRunFolder())));
  context.SetProjectVideoSize(QVUINTSize(320, 180));
  context.SetHasPresentation(shape.presentation);
  context.SetHasPresenter(shape.presenter);
  context.SetPresenterVideoCaptureFormat(kQVVideoResourceTypeMP4);
  context.SetPresentationVideoSize(QVUINTSize(kMediaWidth, kMediaHeight));
  context.SetPresenterVideoSize(QVUINTSize(kMediaWidth, kMediaHeight));
  context.SetAdaptiveNoiseReductionEnabled(shape.noiseReduction);

  QVTNBrandingInfo& branding = context.GetBrandingInfoRW();
  branding.m_beginBrandVideo.m_on = shape.beginBrandingMS > 0;
  branding.m_beginBrandVideo.m_value = "plain";
  branding.m_beginBrandVideo.m_durationMS = static_cast<unsigned>(shape.beginBrandingMS);
  branding.m_endBrandVideo.m_on = shape.endBrandingMS > 0;
  branding.m_endBrandVideo.m_value = "plain";
  branding.m_endBrandVideo.m_durationMS = static_cast<unsigned>(shape.endBrandingMS);
  // The branding videos must be the files the input edits.
  if (QVTNBrandingInfo::GetBeginBrandingVideoPath(context).GetUTF8Path() !=
          ProjectFilePath(kBeginBranding) ||
      QVTNBrandingInfo::GetEndBrandingVideoPath(context).GetUTF8Path() !=
          ProjectFilePath(kEndBranding)) {
    return false;
  }

  QVTNClipEntryList& clips = context.GetClipsManager().GetEntries();
  if (shape.beginBrandingMS > 0) {
    clips.push_back(QVTNClipEntry{0, shape.beginBrandingMS, kClipTypeBrandBegin, -1});
  }
  clips.push_back(QVTNClipEntry{0, kRecordingMS, kClipTypeRecording, 1});
  if (shape.endBrandingMS > 0) {
    clips.push_back(QVTNClipEntry{0, shape.endBrandingMS, kClipTypeBrandEnd, -1});
  }
  context.SetSubRecordingCount(1);
  context.SetProjectDuration(
      static_cast<unsigned>(shape.beginBrandingMS + kRecordingMS + shape.endBrandingMS));

  auto switchOvers = std::make_unique<QVTNSwitchOverEntrySet>();
  switchOvers->insert(QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(2), 0));
  context.GetSwitchOversManager().SetEntries(std::move(switchOvers));
  auto trims = std::make_unique<QVTNTrimEntrySet>();
  for (const auto& [start, length] : shape.trims) trims->insert(QVTNTrimEntry(start, length));
  context.GetTrimsManager().SetEntries(std::move(trims));
  QVTNProjectSaver(context).Save();
  return true;
}

// Where the MP4's movie box ("moov") starts and how long it is; {0, 0} when not found.
std::pair<size_t, size_t> MovieBox(const std::string& mp4) {
  size_t at = 0;
  while (at + 8 <= mp4.size()) {
    const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(mp4[i])); };
    const uint64_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    if (mp4.compare(at + 4, 4, "moov") == 0) return {at, static_cast<size_t>(size)};
    if (size < 8) break;
    at += static_cast<size_t>(size);
  }
  return {0, 0};
}

}  // namespace

std::string ProjectRunFolder() { return WorkFolder() + "/Lecture"; }

std::string ProjectFilePath(ProjectFileIndex file) {
  const std::string base = InAssets(file) ? SetUpHome() + "/assets" : ProjectRunFolder();
  return base + "/" + kRelativePaths[file];
}

bool WriteTinyProject(const ProjectShape& shape) {
  for (int file = 0; file < kProjectFileCount; ++file) {
    fs::create_directories(fs::path(ProjectFilePath(static_cast<ProjectFileIndex>(file))).parent_path());
  }
  return InChildProcess([&] {
    WriteBytes(ProjectFilePath(kRecordedSound), RecordedSound());
    return WriteTinyRecording(fs::path(ProjectFilePath(kScreenVideo)).parent_path().string()) &&
           WriteTinyMP4(ProjectFilePath(kCameraVideo), false, 0.0) &&
           WriteTinyMP4(ProjectFilePath(kBeginBranding), false, kBrandingMS / 1000.0) &&
           WriteTinyMP4(ProjectFilePath(kEndBranding), false, kBrandingMS / 1000.0) &&
           WriteManifests(shape);
  });
}

std::vector<std::string> ReadProjectFiles() {
  std::vector<std::string> files;
  for (int file = 0; file < kProjectFileCount; ++file) {
    const std::string path = ProjectFilePath(static_cast<ProjectFileIndex>(file));
    files.push_back(fs::exists(path) ? ReadBytes(path) : std::string());
  }
  return files;
}

std::string EncodeProjectEdit(ProjectFileIndex file, ProjectEditOperation operation,
                              uint32_t offset, const std::string& bytes) {
  std::string edit;
  edit.push_back(static_cast<char>(file));
  edit.push_back(static_cast<char>(operation));
  for (int shift = 0; shift < 32; shift += 8) edit.push_back(static_cast<char>(offset >> shift));
  const size_t length = std::min<size_t>(bytes.size(), 0xFFFF);
  edit.push_back(static_cast<char>(length & 0xFF));
  edit.push_back(static_cast<char>(length >> 8));
  return edit + bytes.substr(0, length);
}

void ApplyProjectEdits(const uint8_t* data, size_t size, std::vector<std::string>& files,
                       std::vector<bool>& present) {
  size_t at = 0;
  while (at + 8 <= size) {
    const size_t file = data[at] % kProjectFileCount;
    const int operation = data[at + 1] % 4;
    uint32_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = offset << 8 | data[at + 2 + i];
    const size_t length = std::min<size_t>(data[at + 6] | data[at + 7] << 8, size - at - 8);
    const auto* bytes = reinterpret_cast<const char*>(data + at + 8);
    at += 8 + length;

    std::string& content = files[file];
    // Edits reach a little past the end of the file, so that it can grow.
    const size_t where = offset % (content.size() + 4096);
    switch (operation) {
      case kOverlay:
      case kReplaceTail:
        if (content.size() < where + length) content.resize(where + length, '\0');
        content.replace(where, length, bytes, length);
        if (operation == kReplaceTail) content.resize(where + length);
        present[file] = true;
        break;
      case kCut:
        content.resize(std::min(where, content.size()));
        break;
      case kRemove:
        present[file] = false;
        break;
    }
  }
}

std::string EncodeProjectFolder(const std::vector<std::string>& files) {
  std::string input;
  for (int index = 0; index < kProjectFileCount; ++index) {
    const auto file = static_cast<ProjectFileIndex>(index);
    const std::string& bytes = files[index];
    if (file == kProjectManifest || file == kPresentationManifest || file == kPresenterManifest) {
      input += EncodeProjectEdit(file, kReplaceTail, 0, bytes);
      continue;
    }
    input += EncodeProjectEdit(file, kOverlay, 0, bytes.substr(0, kHeaderBytes));
    if (file == kRecordedSound) continue;
    const auto [movie, length] = MovieBox(bytes);
    if (length > 0 && movie + length > kHeaderBytes) {
      const size_t from = std::max(movie, kHeaderBytes);
      input += EncodeProjectEdit(file, kOverlay, static_cast<uint32_t>(from),
                                 bytes.substr(from, std::min(movie + length - from, kMovieBoxBytes)));
    }
  }
  return input;
}

}  // namespace qvfuzz
