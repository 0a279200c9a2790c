/*
 * Builds a small valid project on disk and applies edits coded in a fuzz input to the contents of
 * its files. WriteTinyProject makes media, manifests and decoder caches in a child process, after
 * which the parent looks up where the caches landed; until then ProjectFilePath gives no path for
 * a cache. ReadProjectFiles, ApplyProjectEdits and EncodeProjectFolder work on vectors indexed by
 * ProjectFileIndex, and applying edits changes those vectors, not the disk. EncodeProjectEdit
 * writes the byte layout that ApplyProjectEdits reads, so the two have to change together.
 */
#include "FuzzProject.h"

#include "FuzzHome.h"
#include "FuzzMedia.h"
#include "../tests/support/WavBytes.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/project/QVTNProjectSaver.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVGenericMultiVideoDecoder.h"
#include "QVMediaDecoder.h"

#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVPath.h"
#include "QVTNException.h"
#include "QVUINTSize.h"
#include "QVVideoResourceTypeEnum.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace qvfuzz {
namespace {

namespace fs = std::filesystem;

// The media's frames a second; the camera lasts two frames longer than the recording.
constexpr int kFramesPerSecond = 10;
constexpr int kCameraExtraFrames = 2;
// The recorded sound's header carried by an encoded folder (its samples are not).
constexpr size_t kSoundHeaderBytes = 1024;
// The one modification time of the media (2026-01-01).
constexpr time_t kMediaTime = 1767225600;

// Indexed by ProjectFileIndex, so the order must follow that enumeration. The decoder caches have
// no path here: ProjectFilePath resolves them through CacheOf before it reaches this table.
const char* const kRelativePaths[kProjectFileCount] = {
    "tnmanifest.xml",
    "presentation_video.xml",
    "presenter_video.xml",
    "mt/presentation_video1/SubRecordingVideo.mp4",
    "mt/presentation_video1/SubAudioData.wav",
    "mt/presenter_video1.mp4",
    "branding/videos/sd_ws/plain-begin.mp4",
    "branding/videos/sd_ws/plain-end.mp4",
    "ClosedCaption.txt",
    "mt/presentation_video1/SubRecordingVideo.mousedata",
};

// The decoder caches: their video and file name.
struct CacheFile {
  ProjectFileIndex video;
  const char* name;
};
// The default stands for the camera's frame times but would also accept a file that is no cache,
// so callers ask IsCache first.
CacheFile CacheOf(ProjectFileIndex file) {
  switch (file) {
    case kScreenKeyFrameNumbers: return {kScreenVideo, QVMediaDecoder::kKeyFrameNumbersFileName};
    case kScreenKeyFrameTimes: return {kScreenVideo, QVMediaDecoder::kKeyFrameTimeStampsFileName};
    case kScreenFrameTimes: return {kScreenVideo, QVMediaDecoder::kFrameTimeStampsFileName};
    case kCameraKeyFrameNumbers: return {kCameraVideo, QVMediaDecoder::kKeyFrameNumbersFileName};
    case kCameraKeyFrameTimes: return {kCameraVideo, QVMediaDecoder::kKeyFrameTimeStampsFileName};
    default: return {kCameraVideo, QVMediaDecoder::kFrameTimeStampsFileName};
  }
}
// Holds only while the caches are the last entries of the enumeration.
bool IsCache(ProjectFileIndex file) { return file >= kScreenKeyFrameNumbers; }

// Where the decoders keep each video's cache folder; found once the caches were made.
std::string& CacheRoot(ProjectFileIndex video) {
  // Handed out by reference so that FindCacheRoots can fill them in. An empty root means that no
  // caches have been found.
  static std::string screen;
  static std::string camera;
  return video == kScreenVideo ? screen : camera;
}

// The cache folder's name for a video as the decoders make it: the name (its first 64
// bytes, whole characters), then a hash of the name, size and modification time.
std::string CacheFolderName(const std::string& media) {
  const QVPath path(media);
  const std::string name = path.GetFileName().GetUTF8String();
  const uint64_t size = QVFileUtil::GetFileSize(path);
  // The modification time is part of the name, so rewriting a video gives it another cache folder
  // unless its time is set back.
  const uint64_t modified = QVFileUtil::GetFileModificationDate(path).GetTime();
  // This is the 64-bit FNV-1a hash: each byte is mixed in by xor, then multiplied. The order of
  // name, size and time must match the decoders', or the folder is not found.
  uint64_t hash = 14695981039346656037ULL;
  const auto add = [&hash](const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
      hash ^= static_cast<const unsigned char*>(data)[i];
      hash *= 1099511628211ULL;
    }
  };
  add(name.data(), name.size());
  add(&size, sizeof size);
  add(&modified, sizeof modified);
  std::string prefix = name.substr(0, std::min<size_t>(name.size(), 64));
  // Steps back while the first byte left out continues a UTF-8 character. If a two-byte character
  // lies at bytes 63 and 64, the prefix shrinks from 64 to 63 bytes and drops it whole.
  while (prefix.size() < name.size() && !prefix.empty() &&
         (static_cast<unsigned char>(name[prefix.size()]) & 0xC0) == 0x80) {
    prefix.pop_back();
  }
  if (prefix.empty()) prefix = "media";
  // Room for the dash, 16 hex digits and the closing zero, 18 bytes in all.
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%016" PRIx64, hash);
  return prefix + suffix;
}

// Finds the folder holding the videos' cache folders (one for all tracks); false when no
// track made caches.
bool FindCacheRoots() {
  std::string root;
  // One track is enough to find the root, so the camera is tried only when the screen video led to
  // nothing.
  for (const ProjectFileIndex video : {kScreenVideo, kCameraVideo}) {
    const std::string wanted = CacheFolderName(ProjectFilePath(video));
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(SetUpHome(), error)) {
      // The key frame file must be there too, so a folder that merely has the right name is not
      // accepted.
      if (entry.is_directory() && entry.path().filename() == wanted &&
          fs::exists(entry.path() / QVMediaDecoder::kKeyFrameNumbersFileName)) {
        root = entry.path().parent_path().string();
        break;
      }
    }
    if (!root.empty()) break;
  }
  CacheRoot(kScreenVideo) = root;
  CacheRoot(kCameraVideo) = root;
  return !root.empty();
}

// The decoders of the project's tracks opened as the renderer opens them, and a frame read:
// they write their caches.
void MakeDecoderCaches() {
  for (const ProjectFileIndex manifest : {kPresentationManifest, kPresenterManifest}) {
    // A shape without this track may have no manifest for it, which is not an error.
    if (!fs::exists(ProjectFilePath(manifest))) continue;
    try {
      QVGenericMultiVideoDecoder decoder(QVString(ProjectRunFolder()),
                                         QVString(ProjectFilePath(manifest)),
                                         IQVMediaDecoder::kQVVideoFourCC24Bit,
                                         static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2));
      IQVVideoDecoderData video;
      IQVAudioDecoderData audio;
      if (decoder.GetVideoDetailsAtTime(0.3, &video, &audio) != kQVErrSuccess) continue;
      // Three bytes a pixel for the 24-bit format: 64 * 36 * 3 = 6912 bytes.
      std::vector<unsigned char> frame(static_cast<size_t>(kMediaWidth) * kMediaHeight * 3);
      // The result is not checked here; when no caches come of it, FindCacheRoots reports the
      // failure.
      decoder.GetVideoDataAtTime(frame.data(), static_cast<int>(frame.size()), 0.3, false,
                                 nullptr);
    } catch (const QVTNException&) {
      // A track this shape does not have.
    }
  }
}

// Captions as the project keeps them: start and end ms, the text, the recording.
const char* const kCaptions = "0 300\tHello there\t1\n300 550\tA second line\t1\n";

bool InAssets(ProjectFileIndex file) { return file == kBeginBranding || file == kEndBranding; }

// A talk's sound as the recorder writes it: 44.1 kHz 16-bit stereo, a tone over a hiss.
std::string RecordedSound(int recordingMS) {
  // 500 ms give 22050 sample frames, which at four bytes each are 88200 bytes.
  const size_t kSoundFrames = static_cast<size_t>(44100) * static_cast<size_t>(recordingMS) / 1000;
  std::string pcm;
  pcm.reserve(kSoundFrames * 4);
  // A fixed seed makes the same sound in every run; the unsigned arithmetic below wraps by
  // definition.
  uint32_t noise = 12345;
  for (size_t i = 0; i < kSoundFrames; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double tone = 6000.0 * std::sin(static_cast<double>(i) * 2 * 3.14159265358979 * 220 /
                                          44100);
    // The hiss lies between -400 and 400 and the tone within 6000 either way, so the sum fits 16
    // bits.
    const auto sample = static_cast<int16_t>(tone + static_cast<int>((noise >> 16) % 801) - 400);
    // Both channels get the same sample, low byte first as WAV stores it.
    for (int channel = 0; channel < 2; ++channel) {
      pcm.push_back(static_cast<char>(sample & 0xFF));
      pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
  }
  return qvtest::WavFile(qvtest::WavChunk("fmt ", qvtest::WavFormat(2, 44100, 16)) +
                         qvtest::WavChunk("data", pcm));
}

// Fills a context in memory with the shape's settings and edits, and saves it as the last step.
// False means that the branding paths did not match, in which case nothing was saved.
bool WriteManifests(const ProjectShape& shape) {
  QVTNDummyBeaconryCallback beaconry;
  QVTNCmdOptions options;
  QVTNContext context(beaconry, options, "en_US", kQVTNAppModeUI, kQVTNAppTypeStandalone);
  // Set before anything is saved, so that the saver's context points at the run folder.
  context.SetProjectFolder(QVFile(QVPath(ProjectRunFolder())));
  // One GUID for every run: the page names the project by it (its delete, for one).
  context.SetProjectGUID(QVString("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
  context.SetProjectVideoSize(QVUINTSize(320, 180));
  context.SetHasPresentation(shape.presentation);
  context.SetHasPresenter(shape.presenter);
  context.SetPresenterVideoCaptureFormat(kQVVideoResourceTypeMP4);
  context.SetPresentationVideoSize(QVUINTSize(kMediaWidth, kMediaHeight));
  context.SetPresenterVideoSize(QVUINTSize(kMediaWidth, kMediaHeight));
  context.SetAdaptiveNoiseReductionEnabled(shape.noiseReduction);

  QVTNBrandingInfo& branding = context.GetBrandingInfoRW();
  // A length of 0 turns the branding off here and also leaves its clip out of the list below.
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

  // The clips are added in the order they play: opening, recording, closing. The duration set
  // below is the sum of the same three lengths, so a new kind of clip has to be added in both
  // places.
  QVTNClipEntryList& clips = context.GetClipsManager().GetEntries();
  if (shape.beginBrandingMS > 0) {
    clips.push_back(QVTNClipEntry{0, shape.beginBrandingMS, kClipTypeBrandBegin, -1});
  }
  clips.push_back(QVTNClipEntry{0, shape.recordingMS, kClipTypeRecording, 1});
  if (shape.endBrandingMS > 0) {
    clips.push_back(QVTNClipEntry{0, shape.endBrandingMS, kClipTypeBrandEnd, -1});
  }
  context.SetSubRecordingCount(1);
  context.SetProjectDuration(
      static_cast<unsigned>(shape.beginBrandingMS + shape.recordingMS + shape.endBrandingMS));

  auto switchOvers = std::make_unique<QVTNSwitchOverEntrySet>();
  switchOvers->insert(QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(2), 0));
  // Times that add the opening's length stay at the same point of the recording with or without
  // branding; this one is 300 ms into it. The trims below are not shifted: their starts count from
  // the beginning of the project.
  switchOvers->insert(QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(4),
                                          shape.beginBrandingMS + 300));
  context.GetSwitchOversManager().SetEntries(std::move(switchOvers));
  auto trims = std::make_unique<QVTNTrimEntrySet>();
  for (const auto& [start, length] : shape.trims) trims->insert(QVTNTrimEntry(start, length));
  context.GetTrimsManager().SetEntries(std::move(trims));
  auto presentationKeys = std::make_unique<QVTNPanZoomEntrySet>();
  presentationKeys->insert(QVTNPanZoomEntry(shape.beginBrandingMS + 100, kQVTNPanZoomSpeed2, 0.25,
                                            0.25, 2.0));
  presentationKeys->insert(QVTNPanZoomEntry(shape.beginBrandingMS + 400, kQVTNPanZoomSpeed2, 0.0,
                                            0.0, 1.0));
  context.GetPresentationPanZoomsManager().SetEntries(std::move(presentationKeys));
  auto presenterKeys = std::make_unique<QVTNPanZoomEntrySet>();
  presenterKeys->insert(QVTNPanZoomEntry(shape.beginBrandingMS + 200, kQVTNPanZoomSpeed1, 0.5,
                                         0.5, 1.5));
  context.GetPresenterPanZoomsManager().SetEntries(std::move(presenterKeys));
  context.GetTitleTextsManager().Add(shape.beginBrandingMS + 50, 250, {QVString("Title")},
                                     kQVTNTextPositionCenter);
  context.GetLowerThirdsManager().Add(shape.beginBrandingMS + 200, 300,
                                      {QVString("Name"), QVString("Role")});
  QVTNProjectSaver(context).Save();
  return true;
}

}  // namespace

// Each shape starts from the defaults of ProjectShape and changes only a few fields. The trim
// starts at 200 ms and lasts 100, so it takes out 200 to 300.
std::vector<std::pair<const char*, ProjectShape>> ValidProjectShapes() {
  ProjectShape trimmed;
  trimmed.presenter = false;
  trimmed.trims = {{200, 100}};
  ProjectShape branded;
  branded.beginBrandingMS = kThemeClipMS;
  branded.endBrandingMS = kThemeClipMS;
  branded.noiseReduction = true;
  ProjectShape camera;
  camera.presentation = false;
  return {{"screen_camera_sound", ProjectShape()},
          {"screen_only_trimmed", trimmed},
          {"branded_noise_reduced", branded},
          {"camera_only", camera}};
}

std::string ProjectRunFolder() { return WorkFolder() + "/Lecture"; }

// Gives an empty string for a cache whose root is unknown or whose video is gone, so callers must
// test for it. A cache's path is worked out from the video as it is on disk now: once the video's
// size or time changes, the same index leads to another folder.
std::string ProjectFilePath(ProjectFileIndex file) {
  if (IsCache(file)) {
    const CacheFile cache = CacheOf(file);
    const std::string video = ProjectFilePath(cache.video);
    if (CacheRoot(cache.video).empty() || !fs::exists(video)) return "";
    return CacheRoot(cache.video) + "/" + CacheFolderName(video) + "/" + cache.name;
  }
  const std::string base = InAssets(file) ? SetUpHome() + "/assets" : ProjectRunFolder();
  return base + "/" + kRelativePaths[file];
}

// Keeps the cache folder names the same from run to run, since the time goes into their hash.
// Media written anew need this call again before a cache path is asked for.
void FixModificationTimes() {
  // The first entry is the access time, the second the modification time.
  const struct timespec times[2] = {{kMediaTime, 0}, {kMediaTime, 0}};
  for (const ProjectFileIndex media :
       {kScreenVideo, kRecordedSound, kCameraVideo, kBeginBranding, kEndBranding}) {
    utimensat(AT_FDCWD, ProjectFilePath(media).c_str(), times, 0);
  }
}

bool WriteTinyProject(const ProjectShape& shape) {
  std::error_code ignored;
  fs::remove_all(ProjectRunFolder(), ignored);
  // Stopping before the caption file is enough: it lies beside the manifests, and the mouse data
  // beside the screen video. The caches are left out, as their folders are made by the decoders.
  for (int file = 0; file < kCaptionFile; ++file) {
    fs::create_directories(fs::path(ProjectFilePath(static_cast<ProjectFileIndex>(file))).parent_path());
  }
  // What the child changes in its own memory is lost to this process, so only the files and the
  // returned success come back.
  const bool written = InChildProcess([&] {
    WriteBytes(ProjectFilePath(kRecordedSound), RecordedSound(shape.recordingMS));
    WriteBytes(ProjectFilePath(kCaptionFile), kCaptions);
    // Whole frames only: 600 ms give 6 frames and so do 650. The camera then gets 8.
    const int frames = shape.recordingMS * kFramesPerSecond / 1000;
    const bool media =
        WriteTinyRecording(fs::path(ProjectFilePath(kScreenVideo)).parent_path().string(),
                           frames) &&
        WriteTinyMP4(ProjectFilePath(kCameraVideo), false, 0.0, frames + kCameraExtraFrames) &&
        WriteTinyMP4(ProjectFilePath(kBeginBranding), false, kThemeClipMS / 1000.0) &&
        WriteTinyMP4(ProjectFilePath(kEndBranding), false, kThemeClipMS / 1000.0);
    if (!media) return false;
    // Must come after the last media file is written and before the decoders run, which name their
    // caches by these times.
    FixModificationTimes();
    if (!WriteManifests(shape)) return false;
    MakeDecoderCaches();
    return true;
  });
  // Searched in this process because the roots are static variables, which the child could not set
  // for its parent.
  return written && FindCacheRoots();
}

std::vector<std::string> ReadProjectFiles() {
  std::vector<std::string> files;
  for (int file = 0; file < kProjectFileCount; ++file) {
    const std::string path = ProjectFilePath(static_cast<ProjectFileIndex>(file));
    // A missing file and an empty one both give an empty string, and each keeps its place so that
    // the indices stay aligned.
    files.push_back(!path.empty() && fs::exists(path) ? ReadBytes(path) : std::string());
  }
  return files;
}

// The layout is one byte for the file, one for the operation, four for the offset and two for the
// length, low bytes first, then the bytes themselves. An offset of 0x00010203 is written 03 02 01
// 00. Bytes past 65535 are dropped, so longer contents must be split by the caller.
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
  // An edit needs its 8-byte header; a shorter rest at the end of the input is ignored.
  while (at + 8 <= size) {
    // The remainder makes every byte value name a file, and the next line does the same for the
    // operation, so no input is rejected.
    const size_t file = data[at] % kProjectFileCount;
    const int operation = data[at + 1] % 4;
    uint32_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = offset << 8 | data[at + 2 + i];
    // A length beyond the input is cut to what is left. The subtraction cannot wrap, because the
    // loop has checked that 8 bytes remain.
    const size_t length = std::min<size_t>(data[at + 6] | data[at + 7] << 8, size - at - 8);
    const auto* bytes = reinterpret_cast<const char*>(data + at + 8);
    at += 8 + length;

    std::string& content = files[file];
    // Edits reach a little past the end of the file, so that it can grow.
    const size_t where = offset % (content.size() + 4096);
    switch (operation) {
      case kOverlay:
      case kReplaceTail:
        // Zeros fill the gap when the position lies past the end, and `replace` needs the position
        // to be inside the string.
        if (content.size() < where + length) content.resize(where + length, '\0');
        content.replace(where, length, bytes, length);
        // The file ends where the edit ends: 5 bytes at position 10 leave 15 bytes, whatever
        // followed before.
        if (operation == kReplaceTail) content.resize(where + length);
        present[file] = true;
        break;
      case kCut:
        // The position may lie past the end, and a cut must not lengthen the file.
        content.resize(std::min(where, content.size()));
        break;
      case kRemove:
        // The content is kept, so a later overlay in the same input brings the file back with its
        // earlier bytes.
        present[file] = false;
        break;
    }
  }
}

// Writes whole files as edits, so that a project folder can serve as an input. The result is meant
// to be applied over the valid folder's contents, which supply what is left out here.
std::string EncodeProjectFolder(const std::vector<std::string>& files) {
  std::string input;
  for (int index = 0; index < kProjectFileCount; ++index) {
    const auto file = static_cast<ProjectFileIndex>(index);
    const std::string bytes =
        file == kRecordedSound ? files[index].substr(0, kSoundHeaderBytes) : files[index];
    // A cache this shape's tracks did not make stays as the valid folder has it.
    if (IsCache(file) && bytes.empty()) continue;
    // The first edit makes the file anew; longer files go on in edits of 64 KB less a byte.
    constexpr size_t kEditBytes = 0xFFFF;
    // The sound is overlaid because only its header is carried: replacing the tail would cut the
    // file down to those 1024 bytes and lose the samples.
    const auto first = file == kRecordedSound ? kOverlay : kReplaceTail;
    input += EncodeProjectEdit(file, first, 0, bytes.substr(0, kEditBytes));
    // 70000 bytes become one edit of 65535 at offset 0 and one of 4465 at 65535. Each later edit
    // starts exactly at the end of the content so far, which the remainder in ApplyProjectEdits
    // leaves unchanged, so the edits must stay in this order.
    for (size_t at = kEditBytes; at < bytes.size(); at += kEditBytes) {
      input += EncodeProjectEdit(file, kOverlay, static_cast<uint32_t>(at),
                                 bytes.substr(at, kEditBytes));
    }
  }
  return input;
}

}  // namespace qvfuzz
