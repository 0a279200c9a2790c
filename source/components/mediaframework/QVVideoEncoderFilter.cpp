/*
 * Ends the graph by handing video, audio, mouse and control-key samples to an IQVMediaWriter. The
 * constructor opens the writer, PushSample sends each sample to the matching write call, and
 * either EndPushing or PushingTerminated closes the output. The first failed write is remembered
 * and reported when pushing ends. Video frames near a chapter time are written as key frames,
 * using the chapters in the shared meta info. m_lock serialises writing and closing.
 */
#include "QVVideoEncoderFilter.h"

#include "IQVMediaWriter.h"
#include "IQVMuxerSettings.h"
#include "IQVVideoEncoderSettings.h"
#include "QVAudioSample.h"
#include "QVCtrlKeyDataSample.h"
#include "QVMouseDataSample.h"
#include "QVVideoSample.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLock.h"

#include <cmath>
#include <exception>

namespace {

// 10,000,000 / frames per second, truncated. A rate that is not a positive finite number,
// or so small that one frame outlasts the 64-bit tick range, gives no usable duration.
bool FrameDurationFor(double framesPerSecond, uint64_t& duration) {
  if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0.0) {
    return false;
  }
  const double ticks = 10000000.0 / framesPerSecond;
  // Converting a double of 2^64 or more to uint64_t is undefined, so the range is checked before
  // the cast.
  if (!(ticks < 18446744073709551616.0)) {  // 2^64
    return false;
  }
  duration = static_cast<uint64_t>(ticks);
  return true;
}

}  // namespace

// Takes ownership of the writer only when construction succeeds. If it throws, the destructor does
// not run and the writer is still the caller's to delete. The audio settings may be null here; the
// other three arguments may not.
QVVideoEncoderFilter::QVVideoEncoderFilter(IQVMediaWriter* writer, IQVVideoEncoderSettings* video,
                                           IQVAudioEncoderSettings* audio,
                                           IQVMuxerSettings* muxer) {
  if (writer == nullptr || video == nullptr || muxer == nullptr) {
    throw std::exception();
  }
  uint64_t frameDuration = 0;
  if (!FrameDurationFor(video->GetFrameRate(), frameDuration)) {
    throw std::exception();
  }
  const QVString outputPath = muxer->GetOutputFilePath();
  // Looked at before the writer opens: an abort removes only a file this graph made.
  const bool outputExisted = !outputPath.IsEmpty() && QVFileUtil::Exists(outputPath);
  if (writer->BeginWriting(video, audio, muxer) != kQVErrSuccess) {
    throw std::exception();
  }
  m_writer = writer;
  m_outputPath = outputPath;
  m_outputExisted = outputExisted;
  m_frameDuration = frameDuration;
}

QVVideoEncoderFilter::~QVVideoEncoderFilter() {
  QVLock lock(m_lock);
  delete m_writer;
  m_writer = nullptr;
}

QVErrorCodeEnum QVVideoEncoderFilter::BeginPushing() {
  return HasMetaInfo() ? kQVErrSuccess : kQVErrFailed;
}

QVErrorCodeEnum QVVideoEncoderFilter::PushSample(IQVMediaSample* sample) {
  if (!HasMetaInfo() || sample == nullptr) {
    QV_ASSERT_FAILED("Incorrect input values");
    return sample == nullptr ? kQVErrBadArgument : kQVErrFailed;
  }
  QVLock lock(m_lock);
  // The extra reference keeps the sample alive until the write has returned.
  sample->AddRef();
  const QVErrorCodeEnum result = WriteSample(sample);
  sample->Release();
  return result;
}

// The type tag selects the case and dynamic_cast confirms it. A sample whose class does not match
// its tag is rejected before it reaches the writer, and does not count as a write failure.
QVErrorCodeEnum QVVideoEncoderFilter::WriteSample(IQVMediaSample* sample) {
  QVErrorCodeEnum result;
  switch (sample->GetType()) {
    case kQVMediaSampleVideo: {
      auto* video = dynamic_cast<QVVideoSample*>(sample);
      if (video == nullptr) {
        QV_ASSERT_FAILED("Video Sample NULL");
        return kQVErrBadArgument;
      }
      const bool keyFrame = ApplyChapterRule(video->GetIsKeyFrame(), video->GetSampleTime());
      result = m_writer->WriteVideoSample(
          video->GetSampleBuffer(), static_cast<int32_t>(video->GetVideoSize().width),
          static_cast<int32_t>(video->GetBitsPerPixel()), video->GetSampleTime(), keyFrame);
      break;
    }
    case kQVMediaSampleAudio: {
      auto* audio = dynamic_cast<QVAudioSample*>(sample);
      if (audio == nullptr) {
        QV_ASSERT_FAILED("audioSample is NULL");
        return kQVErrBadArgument;
      }
      result = m_writer->WriteAudioSample(audio->GetSampleBuffer(), audio->GetSampleSize(),
                                          audio->GetAudioGain());
      break;
    }
    case kQVMediaSampleMouseData: {
      auto* mouse = dynamic_cast<QVMouseDataSample*>(sample);
      if (mouse == nullptr) {
        QV_ASSERT_FAILED("mouseDataSample is NULL");
        return kQVErrBadArgument;
      }
      result = m_writer->WriteMouseDataSample(
          mouse->GetSampleBuffer(), mouse->GetSampleSize(), mouse->GetBitsPerPixel(),
          mouse->GetSampleTime(), mouse->GetBounds(), mouse->GetHotSpot(), mouse->GetMouseButton(),
          mouse->GetMouseButtonClickCount(), mouse->GetShowMouse());
      break;
    }
    case kQVMediaSampleCtrlKeyData: {
      auto* ctrlKey = dynamic_cast<QVCtrlKeyDataSample*>(sample);
      if (ctrlKey == nullptr) {
        QV_ASSERT_FAILED("ctrlKeyDataSample is NULL");
        return kQVErrBadArgument;
      }
      result =
          m_writer->WriteCtrlKeyDataSample(ctrlKey->GetCtrlKeyPressed(), ctrlKey->GetSampleTime());
      break;
    }
    default:
      QV_ASSERT_FAILED("Sample Type Not Defined");
      return kQVErrBadArgument;
  }
  // Writes after the writer has ended are the writer's affair and not counted.
  if (result != kQVErrSuccess && !m_writingEnded && m_firstWriteFailure == kQVErrSuccess) {
    m_firstWriteFailure = result;
  }
  return result;
}

// Makes the frame a key frame if it lies less than one frame duration from the first chapter. At
// 25 frames per second the window is 400000: for a chapter at 1000000, the frame at 800000 is
// forced and uses the chapter up, so the one at 1200000 is not forced by it.
bool QVVideoEncoderFilter::ApplyChapterRule(bool ownKeyFrame, uint64_t time) {
  if (ownKeyFrame) {
    return true;  // already a key frame: no chapter is used up
  }
  return m_metaInfo->ConsumeFirstChapterNear(time, m_frameDuration);
}

QVErrorCodeEnum QVVideoEncoderFilter::SetDuration(uint64_t) {
  QV_ASSERT_FAILED("Setting duration not supported on this filter");
  return kQVErrSuccess;
}

// Callers hold m_lock. Once the flag is set, failed writes no longer change the remembered result.
QVErrorCodeEnum QVVideoEncoderFilter::EndWriter() {
  const QVErrorCodeEnum result = m_writer->EndWriting();
  m_writingEnded = true;
  return result;
}

QVErrorCodeEnum QVVideoEncoderFilter::EndPushing() {
  QVLock lock(m_lock);
  const QVErrorCodeEnum ended = EndWriter();
  // A failure to close the output outranks an earlier write failure. If closing succeeds, the
  // earlier failure is still reported, so a damaged recording does not look complete.
  return ended != kQVErrSuccess ? ended : m_firstWriteFailure;
}

QVErrorCodeEnum QVVideoEncoderFilter::PushingTerminated() {
  QVLock lock(m_lock);
  // A repeated call does nothing, so the writer is not aborted twice and no later file of the same
  // name is deleted.
  if (m_terminated) {
    return kQVErrSuccess;
  }
  m_terminated = true;
  // The writer discards its own unfinished output; a file that was under the output's
  // name before this graph began (the user's earlier video) is not this graph's to delete.
  m_writer->SetAborted();
  // The writer is ended after it has been marked as aborted and before the file is looked for, so
  // a file it has already removed needs no further work. The return value tells whether a leftover
  // file could be deleted, not how the writer ended.
  EndWriter();
  if (m_outputExisted || !QVFileUtil::Exists(m_outputPath)) {
    return kQVErrSuccess;
  }
  return QVFileUtil::DeleteFile(m_outputPath) ? kQVErrSuccess : kQVErrFailed;
}

QVString QVVideoEncoderFilter::GetWriterFailureText() {
  QVLock lock(m_lock);
  return m_writer != nullptr ? m_writer->GetFailureText() : QVString();
}

// Samples are written inside PushSample and none are queued here, so there is no backlog to
// report.
unsigned char QVVideoEncoderFilter::IsFull() { return false; }

// The source is not stored, because this filter never calls back to pause it.
QVErrorCodeEnum QVVideoEncoderFilter::ConnectIn(IQVPushSampleSource*) { return kQVErrSuccess; }

QVErrorCodeEnum QVVideoEncoderFilter::DisconnectIn() { return kQVErrSuccess; }
