#include "detail/QVSnapwellRecording.h"

#include "Snapwell.h"

#include "QVImage.h"
#include "QVImageExporter.h"
#include "QVImageScalingUtils.h"

#include "QVH264VideoSettings.h"
#include "QVMP4MuxerSettings.h"

#include "QVFileUtil.h"
#include "QVIntRect.h"
#include "QVLiveCapture.h"
#include "QVLogger.h"
#include "QVPoint.h"
#include "QVTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace snapwell {
namespace {

constexpr const char* kVideoName = "SubRecordingVideo.mp4";
// A key frame every two seconds keeps seeking in the editor short.
constexpr double kKeyFrameSeconds = 2.0;

}  // namespace

Recording::Recording(RecordingSettings settings, std::unique_ptr<ScreenSource> source)
    : m_settings(std::move(settings)),
      m_screen(std::move(source), m_settings.screenWidth, m_settings.screenHeight,
               m_settings.videoWidth, m_settings.videoHeight),
      // Top row first, no sound stream: the sound of a recording lives in its WAV file.
      m_writer(false, false, false) {}

std::unique_ptr<Recording> Recording::Open(RecordingSettings settings) {
  std::unique_ptr<ScreenSource> source =
      OpenScreenSource(settings.screenWidth, settings.screenHeight);
  if (!source) {
    return nullptr;
  }
  std::unique_ptr<Recording> recording(new Recording(std::move(settings), std::move(source)));
  const RecordingSettings& s = recording->m_settings;
  // A talk cannot be recorded again: the file must outlive a crash, a kill or a full disk.
  recording->m_writer.SetLiveRecording(true);
  QVH264VideoSettings video;
  video.m_width = s.videoWidth;
  video.m_height = s.videoHeight;
  video.m_frameRate = s.framesPerSecond;
  video.m_keyFrameInterval = static_cast<int32_t>(std::lround(s.framesPerSecond * kKeyFrameSeconds));
  video.m_level = 41;
  video.m_quality = 50;
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = recording->VideoPath().GetPathString();
  muxer.m_workingFolderPath = s.folder.GetPathString();
  if (recording->m_writer.BeginWriting(&video, nullptr, &muxer) != kQVErrSuccess) {
    QV_LOG("Snapwell: cannot begin '%s': %s", recording->VideoPath().GetUTF8Path().c_str(),
           recording->m_writer.GetFailureText().GetUTF8String().c_str());
    return nullptr;
  }
  QV_LOG("Snapwell: recording %dx%d of a %dx%d screen at %.3f frames a second into '%s'",
         s.videoWidth, s.videoHeight, s.screenWidth, s.screenHeight, s.framesPerSecond,
         recording->VideoPath().GetUTF8Path().c_str());
  return recording;
}

void Recording::Begin(uint64_t startNS100) {
  m_start = startNS100;
  m_thread = std::thread(&Recording::Run, this);
}

Recording::~Recording() {
  if (m_thread.joinable()) {
    m_abort.store(true);
    m_thread.join();
  }
  if (!m_ended) {
    m_writer.SetAborted();
    m_writer.EndWriting();
  }
}

QVPath Recording::VideoPath() const {
  QVPath path = m_settings.folder;
  path.Append(kVideoName);
  return path;
}

uint64_t Recording::FrameTime(uint64_t frame) const {
  return static_cast<uint64_t>(
      std::llround(static_cast<double>(frame) * 10000000.0 / m_settings.framesPerSecond));
}

uint64_t Recording::FrameAt(uint64_t offset) const {
  auto frame = static_cast<uint64_t>(static_cast<double>(offset) *
                                     m_settings.framesPerSecond / 10000000.0);
  // FrameTime rounds: settle on the last frame whose time has come.
  while (FrameTime(frame + 1) <= offset) {
    ++frame;
  }
  while (frame > 0 && FrameTime(frame) > offset) {
    --frame;
  }
  return frame;
}

uint64_t Recording::FramesBefore(uint64_t offset) const {
  return offset == 0 ? 0 : FrameAt(offset - 1) + 1;
}

void Recording::Run() {
  if (m_settings.lateStartForTesting.count() > 0) {
    std::this_thread::sleep_for(m_settings.lateStartForTesting);
  }
  bool held = false;  // at the test hold, as told through `heldForTesting`
  for (uint64_t frame = 0;; ++frame) {
    // Polling the clock (rather than sleeping until the due time) lets a test clock that
    // jumps ahead release exactly the frames it passes.
    uint64_t now = 0;
    for (;;) {
      if (m_abort.load()) {
        return;
      }
      if (m_stop.load() && FrameTime(frame) >= m_endOffset.load()) {
        return;
      }
      if (m_settings.holdForTesting != nullptr && m_settings.holdForTesting->load()) {
        if (!held && m_settings.heldForTesting != nullptr) m_settings.heldForTesting->store(true);
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (held && m_settings.heldForTesting != nullptr) m_settings.heldForTesting->store(false);
      held = false;
      now = QVGetTickCountSinceAppStartTimeNS100();
      if (now >= m_start + FrameTime(frame)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    uint64_t offset = now - m_start;
    // The first frame is always frame 0, however late its picture is grabbed: a file's
    // first frame is its time 0 (a fragmented MP4 has no edit list to start later), so a
    // first frame numbered after dropped ones would move every later frame early.
    if (!QVTime::IsClockForTesting() && m_framesWritten.load() > 0) {
      // Behind the clock (composing and encoding took longer than a period, or the thread
      // did not run): the frames whose periods have passed are dropped, since what the
      // screen showed then is gone. The picture grabbed now is the frame of the present
      // period, and a recording that has ended films nothing more.
      uint64_t present = FrameAt(offset);
      if (m_stop.load() && FrameTime(present) >= m_endOffset.load()) {
        // The recording ended while this thread was behind: the frame of the end's period
        // still shows the screen, so the video lasts as long as the recording instead of
        // ending where the thread fell behind. After it the loop ends.
        const uint64_t endOffset = m_endOffset.load();
        if (endOffset == 0 || FrameAt(endOffset - 1) < frame) {
          return;
        }
        offset = endOffset - 1;
        present = FrameAt(offset);
      }
      m_framesDropped.fetch_add(present - frame);
      frame = present;
    }
    // The first frame is written even on a low disk, so a stopped recording still plays.
    if (m_framesWritten.load() > 0 && DiskIsLow()) {
      // The sound first: once the flag is up, the whole recording has stopped.
      if (m_settings.stopSound) {
        m_settings.stopSound();
      }
      m_lowDisk.store(true);
      return;
    }
    if (!WriteFrame(frame, offset)) {
      m_failed = true;
      return;
    }
    m_framesWritten.fetch_add(1);
  }
}

bool Recording::DiskIsLow() const {
  const int64_t freeBytes = QVFileUtil::GetFileFreeSpace(m_settings.folder);
  const uint64_t margin = m_settings.lowDiskMarginBytes ? m_settings.lowDiskMarginBytes->load() : 0;
  if (freeBytes < 0 || static_cast<uint64_t>(freeBytes) >= margin) {
    return false;
  }
  QV_LOG("Snapwell: %lld bytes free for '%s', below the margin of %llu: the recording stops "
         "and keeps what it has",
         static_cast<long long>(freeBytes), m_settings.folder.GetUTF8Path().c_str(),
         static_cast<unsigned long long>(margin));
  return true;
}

bool Recording::WriteFrame(uint64_t frame, uint64_t captureNS100) {
  const uint64_t time = FrameTime(frame);
  const std::string file = VideoPath().GetUTF8Path();
  if (!m_screen.Compose(frame, captureNS100, &m_screenBuffer, &m_videoBuffer)) {
    QV_LOG("Snapwell: frame %llu for '%s' could not be made; the recording stops",
           static_cast<unsigned long long>(frame), file.c_str());
    return false;
  }
  if (QVLivePictureDue(QVLiveSource::kScreen)) {
    QVLivePicture picture;
    picture.width = m_settings.videoWidth;
    picture.height = m_settings.videoHeight;
    picture.bgra = m_videoBuffer;
    QVLivePicturePublish(QVLiveSource::kScreen, std::move(picture));
  }
  if (m_writer.WriteVideoSample(m_videoBuffer.data(), m_settings.videoWidth, 32, time,
                                m_framesWritten.load() == 0) != kQVErrSuccess) {
    QV_LOG("Snapwell: writing frame %llu to '%s' failed; the recording stops",
           static_cast<unsigned long long>(frame), file.c_str());
    return false;
  }
  // The user's own pointer and key where the screen is a real one, else the script's.
  InputState input;
  if (!m_screen.ReadInput(&input)) {
    input = m_settings.script.StateAt(time);
  }
  int x = 0;
  int y = 0;
  m_screen.MapPointer(input.hasPosition ? input.x : m_settings.screenWidth / 2,
                      input.hasPosition ? input.y : m_settings.screenHeight / 2, &x, &y);
  // No cursor image: the sample's bounds are the pointer's position.
  if (m_writer.WriteMouseDataSample(nullptr, 0, 32, time, QVIntRect(x, y, x, y), QVPoint(),
                                    input.buttonDown ? kQVMouseButtonLeft : kQVMouseButtonNone,
                                    input.buttonDown ? 1 : 0, 1) != kQVErrSuccess ||
      m_writer.WriteCtrlKeyDataSample(input.ctrlDown ? 1 : 0, time) != kQVErrSuccess) {
    QV_LOG("Snapwell: writing the pointer of frame %llu beside '%s' failed; the recording stops",
           static_cast<unsigned long long>(frame), file.c_str());
    return false;
  }
  if (m_framesWritten.load() == 0 && !m_settings.meta.IsNull()) {
    m_settings.meta->SetVideoStarted(m_start);
  }
  return true;
}

void Recording::StopAt(uint64_t endNS100) {
  if (!m_stop.load()) {
    m_endOffset.store(endNS100 > m_start ? endNS100 - m_start : 0);
    m_stop.store(true);
  }
}

bool Recording::End(uint64_t endNS100) {
  StopAt(endNS100);
  if (m_thread.joinable()) {
    m_thread.join();
  }
  m_ended = true;
  LogDroppedFrames();
  const bool complete = m_writer.EndWriting() == kQVErrSuccess;
  if (!complete || m_failed) {
    const std::string reason = m_writer.GetFailureText().GetUTF8String();
    if (DiskIsFull(reason)) {
      // The files keep every fragment written before the disk filled: the recording ends
      // there as a stop for low disk space does.
      QV_LOG("Snapwell: the disk is full; the recording '%s' ends with what it has%s%s",
             VideoPath().GetUTF8Path().c_str(), reason.empty() ? "" : ": ", reason.c_str());
      m_lowDisk.store(true);
      return true;
    }
    QV_LOG("Snapwell: the recording '%s' failed: %s", VideoPath().GetUTF8Path().c_str(),
           reason.c_str());
    return false;
  }
  return true;
}

void Recording::LogDroppedFrames() const {
  // The frames due are those of the periods before the end, or before the last frame
  // written when the recording stopped early.
  const uint64_t written = m_framesWritten.load();
  const uint64_t dropped = m_framesDropped.load();
  const uint64_t due = m_lowDisk.load() || m_failed ? written + dropped
                                                    : FramesBefore(m_endOffset.load());
  const uint64_t missed = due > written ? due - written : 0;
  QV_LOG("Snapwell: '%s' has %llu frames of %llu due, %llu dropped",
         VideoPath().GetUTF8Path().c_str(), static_cast<unsigned long long>(written),
         static_cast<unsigned long long>(due), static_cast<unsigned long long>(missed));
  if (due > 0 && missed * 100 > due) {
    QV_LOG("Snapwell: the recording '%s' dropped %.1f %% of its frames: the machine was too "
           "busy to film every frame in time",
           VideoPath().GetUTF8Path().c_str(), 100.0 * static_cast<double>(missed) / due);
  }
}

bool Recording::DiskIsFull(const std::string& failure) const {
  if (failure.find(std::strerror(ENOSPC)) != std::string::npos) {
    return true;
  }
  const int64_t freeBytes = QVFileUtil::GetFileFreeSpace(m_settings.folder);
  const uint64_t margin = m_settings.lowDiskMarginBytes ? m_settings.lowDiskMarginBytes->load() : 0;
  return freeBytes >= 0 && static_cast<uint64_t>(freeBytes) < margin;
}

void Recording::AddChapter(uint64_t time) const {
  if (!m_settings.meta.IsNull()) {
    m_settings.meta->AddVideoChapter(time);
  }
}

bool Recording::WriteThumbnail(const QVThumbnailOptions& options, uint64_t nowNS100) const {
  const std::string path = options.m_thumbnailPath.GetUTF8String();
  const int width = options.m_thumbnailWidth;
  if (width <= 0 || path.empty()) {
    QV_LOG("Snapwell: no thumbnail of width %d at '%s'", width, path.c_str());
    return false;
  }
  const uint64_t elapsed = nowNS100 > m_start ? nowNS100 - m_start : 0;
  std::vector<uint8_t> screen;
  std::vector<uint8_t> picture;
  if (!m_screen.Compose(FrameAt(elapsed), elapsed, &screen, &picture)) {
    QV_LOG("Snapwell: the thumbnail '%s' could not be made", path.c_str());
    return false;
  }
  const int height = std::max(
      1, static_cast<int>(std::lround(static_cast<double>(width) * m_settings.videoHeight /
                                      m_settings.videoWidth)));
  const QVImage whole(picture.data(), m_settings.videoWidth, m_settings.videoHeight, 32, false,
                      false);
  const std::unique_ptr<QVImage> small(
      QVImageScalingUtils::GetResizedQVImageNoTransparency(&whole, width, height, false));
  if (!small) {
    QV_LOG("Snapwell: the thumbnail '%s' could not be scaled", path.c_str());
    return false;
  }
  QVImageDescription description;
  description.m_width = static_cast<uint32_t>(width);
  description.m_height = static_cast<uint32_t>(height);
  description.m_rowBytes = static_cast<uint32_t>(width) * 4;
  description.m_byteSize = static_cast<uint64_t>(description.m_rowBytes) * height;
  IQVImageExporter* jpeg =
      IQVImageExporterFactory::GetInstance().GetExporter(IQVImageExporterFactory::kJPEG);
  return jpeg && jpeg->Export(description,
                              QVMemoryDataProvider(small->GetBuffer(), description.m_byteSize),
                              QVPath(path));
}

}  // namespace snapwell
