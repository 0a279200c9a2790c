// Publishing: the edited timeline rendered off screen on a worker thread, frame by frame,
// and pushed with the mixed sound through the samplers into an MP4 publisher. A 500 ms UI
// timer reports the progress and completes the publish on the user-interface thread.
#include "QVTNVideoRenderer.h"

#include "IQVTNVideoRendererCallback.h"
#include "QVTNCleanUpStep.h"
#include "QVTNVideoPublishThreadCallbackReceiver.h"
#include "QVTNVideoRendererState.h"

#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/records/QVTNAVEffectInitializationParams.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/base/QVTNWorkerThread.h"

#include "IQVAudioPlaybackClip.h"
#include "IQVGenericVideoDecoder.h"
#include "QVAudioSampler.h"
#include "QVGenericVideoPublisher.h"
#include "QVH264VideoSettings.h"
#include "QVImageExporter.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4ReaderUtils.h"
#include "QVOpenGLUtils.h"
#include "QVVideoSampler.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"
#include "QVUITimer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kPublishPollMS = 500;
// The editing audio clip counts its playback range at this rate, whatever the publish rate.
constexpr double kClipSampleFramesPerSecond = 44100.0;
constexpr uint64_t kTicksPerMS = 10000;

// Milliseconds of frame `index` at `fps`, rounded; 64-bit so that long timelines never wrap.
int64_t FrameTimeMS(int64_t index, unsigned fps) {
  return static_cast<int64_t>(static_cast<double>(index) * 1000.0 / fps + 0.5);
}

// The timeline frame index nearest to `ms`.
int64_t FrameIndexAt(int64_t ms, unsigned fps) {
  return static_cast<int64_t>(static_cast<double>(fps) * static_cast<double>(ms) * 0.001 + 0.5);
}

// The first timeline frame at or after `ms`.
int64_t FirstFrameAtOrAfter(int64_t ms, unsigned fps) {
  int64_t index = std::max<int64_t>(FrameIndexAt(ms, fps), 0);
  while (FrameTimeMS(index, fps) < ms) ++index;
  while (index > 0 && FrameTimeMS(index - 1, fps) >= ms) --index;
  return index;
}

// Where the picture that goes on in sequence from timeline frame `index` stops: the time of
// the first later frame that falls inside a trim (the publish skips it) or at the end of the
// timeline. The sound of that stretch is cut at the same frame, so it lasts as long as its
// pictures: a trim that holds no frame time cuts neither.
int64_t PortionEndMS(const IQVTNContext& context, int64_t index, unsigned fps,
                     unsigned durationMS) {
  const int64_t next = index + 1;
  const int64_t endMS = FrameTimeMS(std::max(next, FirstFrameAtOrAfter(durationMS, fps)), fps);
  for (const QVTNTrimEntry& trim : context.GetTrimEntries()) {
    const int64_t first = std::max(next, FirstFrameAtOrAfter(trim.startTimeMS, fps));
    const int64_t firstMS = FrameTimeMS(first, fps);
    if (firstMS >= endMS) break;
    const int64_t trimEndMS = static_cast<int64_t>(trim.startTimeMS) + trim.durationMS;
    // As the loop does: a trim whose end is nearest to the frame inside it cuts nothing.
    if (firstMS < trimEndMS && FrameIndexAt(trimEndMS, fps) > first) return firstMS;
  }
  return endMS;
}

int QualityOf(int publishQuality) {
  switch (publishQuality) {
    case 1:
      return 50;
    case 2:
      return 75;
    case 3:
      return 100;
    default:
      return 25;
  }
}

void SetSourceDecoderParams(const std::vector<std::unique_ptr<QVTNRendererSource>>& sources) {
  for (const auto& source : sources) {
    if (source->m_pVideoDecoder) {
      source->m_pVideoDecoder->SetParam(1, 1);
    }
  }
}

// Bytes of one second of the publish PCM.
uint32_t AudioBytesPerSecond(const QVAACAudioSettings& settings) {
  return static_cast<uint32_t>(settings.m_sampleRate * settings.m_numChannels *
                               settings.m_bitsPerSample / 8);
}

}  // namespace

QVFile QVTNVideoRenderer::PublishSnapshotFile(const QVFile& published) {
  return QVFile(published.GetParent(), published.GetBaseFileName() + QVString(".bmp"));
}

void QVTNVideoRenderer::StartPublish() {
  // Publishing while playing would leave the playback timer drawing on the user-interface
  // thread while the publishing thread renders: refused after the state check's report.
  if (!m_state.Validate(kQVTNVideoRendererStopped)) {
    return;
  }
  FreeRenderResources();
  SetRenderingMode(0);
  m_cancelPublish = false;
  m_publishCompleted = false;  // until the thread says otherwise, even if it never runs
  m_publishCancelled = false;
  const QVFile& output = m_context.GetCurrentPublishContentFile();
  m_publishOutputExisted = output.Exists();
  m_publishSnapshotExisted = PublishSnapshotFile(output).Exists();
  m_publishFolderMade = false;
  SetPlayhead(0);
  StartPublishTimer();
  m_state.Set(kQVTNVideoRendererPublishing);
  StartPublishThread();
}

void QVTNVideoRenderer::CancelPublish() {
  if (!m_state.Validate(kQVTNVideoRendererPublishing)) {
    return;
  }
  m_cancelPublish = true;
}

void QVTNVideoRenderer::StartPublishTimer() {
  if (s_publishTimerID != 0) {
    QVKillUITimer(s_publishTimerID);
    s_publishTimerID = 0;
  }
  if (!QVCreateUITimer(kPublishPollMS, &s_publishTimerID, &TimerCallback, this)) {
    QV_LOG("QVTNVideoRenderer::StartPublishTimer: no UI timer");
  }
}

void QVTNVideoRenderer::StartPublishThread() {
  if (m_pPublishThread) {
    m_pPublishThread->join();
  }
  m_pPublishThread.reset();
  m_pPublishReceiver = std::make_unique<QVTNVideoPublishThreadCallbackReceiver>(*this);
  m_pPublishThread = std::make_unique<QVTNWorkerThread>(*m_exceptionHandler, *m_pPublishReceiver,
                                                        kQVThreadPriorityHighest);
  if (!m_pPublishThread->start()) {
    // No thread: the poll completes the publish as a failure.
    QV_LOG("\tPublish: the publishing thread did not start");
    m_state.Set(kQVTNVideoRendererPublishFinished);
  }
}

void QVTNVideoRenderer::DeletePublishChain() {
  m_pPublisher.reset();
  m_pVideoSampler.reset();
  m_pAudioSampler.reset();
}

void QVTNVideoRenderer::CreatePublishChain() {
  DeletePublishChain();
  m_pVideoSampler = std::make_unique<QVVideoSampler>(m_publishSize, 32);
  m_pAudioSampler = std::make_unique<QVAudioSampler>(
      static_cast<uint32_t>(m_audioSettings.m_bitsPerSample),
      static_cast<uint32_t>(m_audioSettings.m_numChannels),
      static_cast<uint32_t>(m_audioSettings.m_sampleRate));
  m_pPublisher.reset(
      m_publisherFactoryForTesting
          ? m_publisherFactoryForTesting(m_pVideoSampler.get(), m_pAudioSampler.get())
          : new QVGenericVideoPublisher(m_pVideoSampler.get(), m_pAudioSampler.get()));
  // The written video is read back under its temporary name: one that is not what the
  // project asks for never replaces an earlier video of the name.
  m_pPublisher->SetWrittenFileCheck(
      [this](const QVString& written) { return CheckPublishedFile(QVFile(QVPath(written))); });

  QVH264VideoSettings video;
  video.m_width = static_cast<int32_t>(m_publishSize.width);
  video.m_height = static_cast<int32_t>(m_publishSize.height);
  video.m_frameRate = static_cast<double>(m_context.GetPublishFPS());
  video.m_boolOption = true;
  video.m_keyFrameInterval =
      static_cast<int32_t>(video.m_frameRate * m_context.GetKeyFrameGapInFrames() + 0.5);
  video.m_option1 = 0;
  video.m_option2 = 2;
  video.m_level = 41;
  video.m_quality = QualityOf(m_publishQuality);
  QV_LOG("Publish Quality:%d", m_publishQuality);

  const QVFile& publishFolder = m_context.GetPublishFolder();
  if (!publishFolder.Exists()) {
    if (!QVFileUtil::CreateDirectory(publishFolder.GetPath(), true)) {
      QV_ASSERT_FAILED(
          "QVFileUtil::CreateDirectory( m_context.GetPublishFolder().GetPathString())");
      QVTN_THROW("kQVTNMyPublishFolderCreateError");
    }
    m_publishFolderMade = true;
  }

  // A publish killed earlier left its writer's temporary file (a talk's worth of video)
  // and perhaps its snapshot's; no publish of this name is under way now.
  const QVFile& output = m_context.GetCurrentPublishContentFile();
  QVStreamUtil::RemoveStaleReplaceTemporaries(
      output.GetPath().GetParentQVPath(),
      {output.GetFileName(), QVTNVideoRenderer::PublishSnapshotFile(output).GetFileName()});

  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = output.GetPathString();
  muxer.m_workingFolderPath = m_context.GetVideoWorkingFolder().GetPathString();

  // A publisher that refuses the settings or cannot open the file ends the publish as a
  // failure instead of pushing every frame into nothing.
  const QVErrorCodeEnum updated = m_pPublisher->UpdateEncoderSettings(
      QVGenericVideoPublisher::kTNMP4Publish, &video, &muxer, &m_audioSettings);
  if (updated != kQVErrSuccess) {
    QV_LOG("\tPublish: the encoder settings were refused (%d)", static_cast<int>(updated));
    return;
  }
  const QVErrorCodeEnum started = m_pPublisher->StartConversion(
      QVGenericVideoPublisher::kTNMP4Publish, &video, &muxer, &m_audioSettings,
      QVRefcountedPtr<QVMediaPublishMetaInfo>());
  if (started != kQVErrSuccess) {
    QV_LOG("\tPublish: the conversion did not start (%d)", static_cast<int>(started));
  }
}

void QVTNVideoRenderer::PublishFrames() {
  struct FinishGuard {
    QVTNVideoRenderer& renderer;
    ~FinishGuard() { renderer.FinishPublishThread(); }
  } guard{*this};
  m_publishCompleted = false;
  m_publishAudioRefused = false;
  m_publishedFrames = 0;
  m_publishedSoundBytes = 0;
  m_snapshotPixels.clear();

  CreatePublishChain();
  if (m_pVideoSampler == nullptr) {
    QVTN_THROW("kQVErrorInternal");
  }
  if (m_pPublisher == nullptr || !m_pPublisher->IsStarted()) {
    return;  // logged by CreatePublishChain; the publish ends as a failure
  }
  SetRenderingMode(2);

  const unsigned durationMS = m_context.GetProjectDuration();
  QV_LOG("Publish Log Entry");
  QV_LOG("\tProject Duration:%.2f", static_cast<double>(durationMS));
  QV_LOG("\tPublish Start");

  m_audioPlayer.SetNoiseReduceEnabled(m_context.GetAdaptiveNoiseReductionEnabled());
  // The publish's own reload (the public one is refused while publishing); the movie is
  // not told of it.
  m_audioPlayer.SetImportCallback(nullptr);
  m_audioPlayer.Reload();
  SetSourceDecoderParams(m_sources);

  SetPlayhead(0);
  SyncSources();

  const uint32_t frameSize =
      QVTNUtils::CalculateFrameSize(m_publishSize.width, m_publishSize.height, 4);
  IQVAudioPlaybackClip* clip = m_audioPlayer.GetAudioClip();
  bool audioDone = clip == nullptr || m_pAudioSampler == nullptr;
  bool videoDone = false;
  uint64_t audioTime = 0;
  const unsigned fps = m_context.GetPublishFPS();
  if (fps == 0) {
    // Frame times divide by the rate: a project without one cannot be published.
    QV_LOG("\tPublish: the publish frame rate is 0");
    QVTN_THROW("kQVErrorInternal");
  }
  const uint32_t bytesPerSecond = AudioBytesPerSecond(m_audioSettings);

  if (!audioDone) {
    // A first frame inside a trim sets the first portion again below.
    audioDone = SetPortionToBePlayedBack(clip, 0, PortionEndMS(m_context, 0, fps, durationMS));
  }

  int64_t n = 0;  // output frame
  int64_t k = 0;  // timeline frame
  int64_t j = 0;  // frames since the sound was last re-aligned
  const int snapshotMS =
      QVTNUtils::GetTrimmedRecordingVideoStartTimeMS(m_context) +
      (QVTNFadeApplies(m_context.GetAVEffectInitializationParams().m_videoRecordingFadeMode,
                       kQVTNVideoRendererPublishing)
           ? static_cast<int>(m_context.GetAVEffectInitializationParams().m_normalFadeDurationMS)
           : 0);
  bool snapshotWritten = false;

  while ((!audioDone || !videoDone) && !m_cancelPublish) {
    if (videoDone) {
      // The pictures are all out: only the sound that remains is pushed, no frame past the
      // end of the timeline.
      PushRemainingAudio(clip, audioTime);
      audioDone = true;
      break;
    }
    const int64_t t = FrameTimeMS(k, fps);
    int64_t f = QVTNUtils::GetTimeAfterSkippingTrimmedRegionMS(m_context, static_cast<int>(t));
    if (f != t && FrameIndexAt(f, fps) <= k) {
      // A trim shorter than half a frame: the frame nearest its end is this one, so the
      // picture is not cut there, and neither is the sound.
      f = t;
    }
    if (f != t) {
      k = FrameIndexAt(f, fps);
      f = FrameTimeMS(k, fps);
      if (!audioDone) {
        if (t != 0) {
          PushRemainingAudio(clip, audioTime);
        }
        audioDone = SetPortionToBePlayedBack(clip, f, PortionEndMS(m_context, k, fps, durationMS));
      }
      audioTime = static_cast<uint64_t>(FrameTimeMS(n, fps)) * kTicksPerMS;
      j = 0;
    }
    if (f >= static_cast<int64_t>(durationMS)) {
      // The timeline ends here: a frame drawn at its end would make the video a frame longer
      // than the project (and than its sound). The sound that remains is pushed next round.
      videoDone = true;
      continue;
    }
    SetPlayhead(static_cast<int>(f));
    SyncSources();
    RenderCurrentFrame(false);
    PrefetchNextFrame(FrameTimeMS(k + 1, fps), durationMS);
    const uint64_t videoTime = static_cast<uint64_t>(FrameTimeMS(n, fps)) * kTicksPerMS;
    unsigned char* frame = m_renderer.GetRenderedFrame();
    if (frame != nullptr) {
      if (!snapshotWritten && f >= snapshotMS) {
        KeepSnapshot(frame);
        snapshotWritten = true;
      }
      const QVErrorCodeEnum pushed = m_pVideoSampler->PushBitmap(frame, frameSize, videoTime, false);
      if (pushed != kQVErrSuccess) {
        QV_LOG("\tPublish: frame %lld was refused (%d)", static_cast<long long>(n),
               static_cast<int>(pushed));
        return;
      }
    }
    if (!audioDone && j % fps == 0) {
      if (PushAudioBlock(clip, bytesPerSecond, audioTime) == 0) {
        audioDone = true;
      }
    }
    ++j;
    ++n;
    ++k;
  }
  m_publishedFrames = n;
  m_publishCompleted = true;
}

// The frame just drawn is filled by the driver's threads until its read-back; the sources of
// the next frame are fetched (decoded and filtered) meanwhile, when that frame follows
// without a trim, so the next round finds them fetched. Frames fetched here are the ones the
// loop would fetch, in the same order.
void QVTNVideoRenderer::PrefetchNextFrame(int64_t nextMS, unsigned durationMS) {
  if (!gQVOpenGLFastPaths.load(std::memory_order_relaxed) ||
      nextMS >= static_cast<int64_t>(durationMS) || nextMS > INT_MAX ||
      QVTNUtils::GetTimeAfterSkippingTrimmedRegionMS(m_context, static_cast<int>(nextMS)) !=
          nextMS) {
    return;
  }
  SetPlayhead(static_cast<int>(nextMS));
  SyncSources();
  FetchVideoFrames(false);
}

void QVTNVideoRenderer::FinishPublishThread() noexcept {
  // An exception of the body reaches the handler by itself once this guard has run.
  const bool bodyThrew = std::uncaught_exceptions() > 0;
  RunCleanUpStep("log", [] { QV_LOG("\tPublish End"); });
  // However the loop ended, no frame is left decoding for it on the decoders' threads.
  StopDecodingAhead();
  RunCleanUpStep("EndConversion", [this, bodyThrew] {
    if (m_pPublisher == nullptr || !m_pPublisher->IsStarted()) {
      m_publishCompleted = false;
      if (!bodyThrew && m_pPublisher != nullptr) {
        ReportPublishFailure(m_pPublisher->GetFailureText());
      }
      return;
    }
    // Cleared first, so that an end that throws leaves the publish failed.
    const bool completed = m_publishCompleted;
    m_publishCompleted = false;
    const bool cancelled = m_cancelPublish;
    m_publishCancelled = cancelled;
    // Only a whole publish gives the file its name. Anything else is aborted: the writer
    // discards its temporary file and an earlier video under the name stays as it was.
    const bool keep = completed && !cancelled && !m_publishAudioRefused;
    const QVErrorCodeEnum ended = m_pPublisher->EndConversion(!keep);
    if (cancelled) {
      m_publishCompleted = completed;
      return;
    }
    if (!keep || ended != kQVErrSuccess) {
      QV_LOG("\tPublish: the file could not be finished (%d)", static_cast<int>(ended));
      if (!bodyThrew) {
        ReportPublishFailure(m_pPublisher->GetFailureText());
      }
      return;
    }
    m_publishCompleted = true;
    WriteSnapshot();
  });
  RunCleanUpStep("log", [] { QV_LOG("\tPublish Ready"); });
  RunCleanUpStep("FreeRenderResources", [this] { FreeRenderResources(); });
  RunCleanUpStep("SetRenderingMode", [this] { SetRenderingMode(0); });
  RunCleanUpStep("StopSources", [this] { StopSources(); });
  RunCleanUpStep("SetParam", [this] { SetSourceDecoderParams(m_sources); });
  m_state.Set(kQVTNVideoRendererPublishFinished);
}

void QVTNVideoRenderer::ReportPublishFailure(const QVString& reason) {
  QV_LOG("\tPublish: failed: %s",
         reason.IsEmpty() ? "no reason given" : reason.GetUTF8String().c_str());
  QVTNException failure("kQVTNSaveFileError", __FILE__, __LINE__);
  failure.SetDetail(reason);
  m_exceptionHandler->OnException(failure);
}

void QVTNVideoRenderer::KeepSnapshot(const unsigned char* frame) {
  const uint32_t height = m_publishSize.height;
  const size_t rowBytes = static_cast<size_t>(m_publishSize.width) * 4;
  // The read-back starts with the bottom row; the picture file starts with the top one.
  m_snapshotPixels.resize(rowBytes * height);
  for (uint32_t y = 0; y < height; ++y) {
    std::copy_n(frame + static_cast<size_t>(height - 1 - y) * rowBytes, rowBytes,
                m_snapshotPixels.data() + static_cast<size_t>(y) * rowBytes);
  }
}

void QVTNVideoRenderer::WriteSnapshot() {
  if (m_snapshotPixels.empty()) {
    return;
  }
  std::vector<unsigned char> topFirst;
  topFirst.swap(m_snapshotPixels);
  const uint32_t width = m_publishSize.width;
  const uint32_t height = m_publishSize.height;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  IQVImageExporter* exporter =
      IQVImageExporterFactory::GetInstance().GetExporter(IQVImageExporterFactory::kBMP);
  if (exporter == nullptr) {
    return;
  }
  QVImageDescription description;
  description.m_width = width;
  description.m_height = height;
  description.m_planeCount = 1;
  description.m_byteSize = topFirst.size();
  description.m_rowBytes = static_cast<uint32_t>(rowBytes);
  description.m_rowOrder = 0;
  description.m_hasAlpha = true;
  description.m_bitsPerChannel = 8;
  const QVFile file = PublishSnapshotFile(m_context.GetCurrentPublishContentFile());
  if (!exporter->Export(description, QVMemoryDataProvider(topFirst.data(), topFirst.size()),
                        file.GetPath())) {
    QV_LOG("\tPublish: the snapshot '%s' was not written", file.GetPathString().GetUTF8String().c_str());
  }
}

uint32_t QVTNVideoRenderer::PushAudioBlock(IQVAudioPlaybackClip* clip, uint32_t bytes,
                                      uint64_t& audioTime) {
  if (m_pAudioSampler == nullptr || clip == nullptr) {
    QVTN_THROW("kQVErrorInternal");
  }
  if (bytes == 0) {
    return 0;
  }
  const uint32_t bytesPerSecond = AudioBytesPerSecond(m_audioSettings);
  std::vector<unsigned char> buffer(bytesPerSecond, 0);
  uint32_t done = 0;
  do {
    const int read =
        clip->ReadPCM(buffer.data(), static_cast<int>(std::min(bytes - done, bytesPerSecond)),
                      m_audioSettings.m_numChannels);
    if (read <= 0) {
      break;
    }
    if (m_pAudioSampler->PushSoundData(buffer.data(), static_cast<uint32_t>(read), audioTime,
                                       1.0F) != kQVErrSuccess) {
      QV_ASSERT_FAILED("Pushing audio data failed.");
      m_publishAudioRefused = true;  // a file with a hole in its sound is no finished publish
    }
    done += static_cast<uint32_t>(read);
    m_publishedSoundBytes += static_cast<uint32_t>(read);
    audioTime += static_cast<uint64_t>(static_cast<double>(read) / bytesPerSecond * 10000000.0 + 0.5);
  } while (done < bytes);
  return done;
}

void QVTNVideoRenderer::PushRemainingAudio(IQVAudioPlaybackClip* clip, uint64_t& audioTime) {
  while (PushAudioBlock(clip, AudioBytesPerSecond(m_audioSettings), audioTime) != 0) {
  }
}

bool QVTNVideoRenderer::SetPortionToBePlayedBack(IQVAudioPlaybackClip* clip, int64_t fromMS,
                                                 int64_t endMS) {
  if (clip == nullptr || fromMS < 0) {
    QVTN_THROW("kQVErrorInternal");
  }
  const int64_t length = static_cast<int64_t>(clip->GetLengthInSeconds() * 1000.0 + 0.5);
  if (fromMS >= length) {
    return true;
  }
  endMS = std::clamp(endMS, fromMS, length);
  clip->SetPlaybackRange(
      static_cast<int>(static_cast<double>(fromMS) * 0.001 * kClipSampleFramesPerSecond + 1.5),
      static_cast<int>(static_cast<double>(endMS) * 0.001 * kClipSampleFramesPerSecond + 1.5));
  return false;
}

QVString QVTNVideoRenderer::CheckPublishedFile(const QVFile& written) const {
  // The person knows the video by the name it is to have, not by the temporary one read.
  const std::string name = m_context.GetCurrentPublishContentFile().GetPathString().GetUTF8String();
  QVMP4StreamLengths lengths;
  QVString reason;
  if (!m_pPublisher->ReadBackWritten(written, lengths, reason)) {
    return QVString(("The published video " + name + " cannot be read back: " +
                     reason.GetUTF8String() + ".")
                        .c_str());
  }
  const double frameMS = 1000.0 / m_context.GetPublishFPS();
  const auto ms = [](double seconds) { return std::to_string(std::llround(seconds * 1000.0)); };
  if (lengths.videoFrames != m_publishedFrames) {
    return QVString(("The published video " + name + " holds " +
                     std::to_string(lengths.videoFrames) + " frames where the project asks for " +
                     std::to_string(m_publishedFrames) + ".")
                        .c_str());
  }
  // Each trim's cut lands on the frame nearest to it: up to half a frame each.
  const double keptMS = static_cast<double>(
      QVTNUtils::GetUntrimmedTimeBeforeMS(m_context, m_context.GetProjectDuration()));
  const double pictureTolerance =
      frameMS * (1.0 + 0.5 * static_cast<double>(m_context.GetTrimEntries().size()));
  if (std::fabs(lengths.videoSeconds * 1000.0 - keptMS) > pictureTolerance) {
    return QVString(("The picture of the published video " + name + " lasts " +
                     ms(lengths.videoSeconds) + " ms where the project after its trims lasts " +
                     std::to_string(std::llround(keptMS)) + " ms.")
                        .c_str());
  }
  if (m_publishedSoundBytes == 0) return QVString();
  if (!lengths.hasAudio) {
    return QVString(("The published video " + name + " has no sound, though the project has.")
                        .c_str());
  }
  // The sound is coded in packets of 1024 samples: its end may lie up to one past a frame's.
  const double packetMS =
      m_audioSettings.m_sampleRate > 0 ? 1024.0 * 1000.0 / m_audioSettings.m_sampleRate : 0.0;
  if (std::fabs(lengths.audioSeconds - lengths.videoSeconds) * 1000.0 > frameMS + packetMS) {
    return QVString(("The sound of the published video " + name + " lasts " +
                     ms(lengths.audioSeconds) + " ms and its picture " +
                     ms(lengths.videoSeconds) + " ms.")
                        .c_str());
  }
  return QVString();
}

void QVTNVideoRenderer::PollPublish() {
  const int state = m_state.Get();
  if (state == kQVTNVideoRendererPublishing) {
    // The share of the video written so far: trimmed parts are skipped, not published, so
    // they count neither before the playhead nor in the whole.
    const int64_t whole =
        QVTNUtils::GetUntrimmedTimeBeforeMS(m_context, m_context.GetProjectDuration());
    const int64_t done = QVTNUtils::GetUntrimmedTimeBeforeMS(m_context, m_playheadMS.load());
    const int64_t percent = whole <= 0 ? 0 : done * 100 / whole;
    m_callback.OnPublishProgress(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
  } else if (state == kQVTNVideoRendererPublishFinished) {
    CompletePublish();
  } else {
    QV_ASSERT_FAILED("Invalid state");
  }
}

void QVTNVideoRenderer::CompletePublish() {
  // State 4 is the thread's last act; what remains of it is handing an exception of its body
  // to the exception handler. Waiting for that keeps the order: the error, then the end.
  if (m_pPublishThread) {
    m_pPublishThread->join();
  }
  m_state.Set(kQVTNVideoRendererStopped);
  QVKillUITimer(s_publishTimerID);
  s_publishTimerID = 0;
  m_audioPlayer.SetNoiseReduceEnabled(false);
  const bool cancelled = m_publishCancelled;
  const bool completed = m_publishCompleted;
  if (!cancelled && completed) {
    m_callback.OnPublishProgress(100);
  } else {
    // The writer discarded its own unfinished file. What is under the user's names now
    // goes only when this publish made it; an earlier video and snapshot stay.
    const QVFile& file = m_context.GetCurrentPublishContentFile();
    if (!m_publishOutputExisted && file.Exists() && !file.Delete()) {
      QV_ASSERT_FAILED("Failed to m_context.GetPublishContentFile().Delete()");
    }
    const QVFile snapshot = PublishSnapshotFile(file);
    if (!m_publishSnapshotExisted && snapshot.Exists() && !snapshot.Delete()) {
      QV_LOG("\tPublish: the snapshot '%s' could not be deleted",
             snapshot.GetPathString().GetUTF8String().c_str());
    }
    // The folder this publish made holds nothing of it now; a folder with anything in it
    // stays (removing a directory removes an empty one only).
    std::error_code ignored;
    if (m_publishFolderMade) {
      std::filesystem::remove(m_context.GetPublishFolder().GetPath().GetUTF8Path(), ignored);
    }
  }
  m_callback.OnPublishFinished(cancelled, completed);
  m_cancelPublish = false;
  m_publishCancelled = false;
  SetPlayhead(0);
  SyncSources();
}
