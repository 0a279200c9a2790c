/*
 * Builds a chain of linked filters that carries sampled frames and sound into an MP4 writer, and
 * takes it apart again. The publish type picks the writer and the links: capture, publish and web
 * cam MP4 join the video sampler straight to the encoder filter and send sound through a
 * re-chunker, while transcoding puts a resizer and, if rates differ, a rate changer in between.
 * m_started and m_publishType carry that choice from StartConversion to EndConversion, which sends
 * the end or the abort down the same chain and unlinks the samplers. UpdateEncoderSettings works
 * apart from this, on the caller's settings records alone.
 */
#include "QVGenericVideoPublisher.h"

#include "QVAACAudioSettings.h"
#include "QVAudioSampler.h"
#include "QVFrameRateChanger.h"
#include "QVFrameResizer.h"
#include "QVH264VideoSettings.h"
#include "QVMP4EncoderUtils.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4ReaderUtils.h"
#include "QVMP4Writer.h"
#include "QVPublishLinks.h"
#include "QVRDMP4Encoder.h"
#include "QVVideoEncoderFilter.h"
#include "QVVideoSampler.h"
#include "QVZCPCMToFixedSizeSamples.h"

#include "QVAssert.h"

#include <exception>

namespace {

// In the format set by WritePublishAudioFormat a sample takes 2 bytes, so a chunk holds 512
// samples, about 11.6 ms. One second is 88200 bytes: 86 full chunks and 136 bytes over, which wait
// in the re-chunker for more sound or for the end.
constexpr uint32_t kAudioChunkBytes = 1024;

// Each call gives a fresh object, so two conversions never share one. The filters of a chain are
// handed the same reference.
QVRefcountedPtr<QVMediaPublishMetaInfo> NewEncoderGraphMetaInfo() {
  QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo(new QVMediaPublishMetaInfo());
  metaInfo->SetEncoderGraph(true);
  return metaInfo;
}

// Frees the object in the slot and stores the new one, which may be null. The caller's new
// expression runs before the old object is deleted, so a throwing constructor leaves the slot as
// it was. Passing the object already in the slot would leave it pointing at freed memory.
template <typename T>
void Replace(T*& slot, T* replacement) {
  delete slot;
  slot = replacement;
}

// The H.264 record with a picture size, else "Incorrect Video Settings".
QVH264VideoSettings* CheckedVideoRecord(IQVVideoEncoderSettings* video) {
  // The cast gives null for a null argument as well as for another settings class, so one test
  // covers both.
  auto* record = dynamic_cast<QVH264VideoSettings*>(video);
  if (record == nullptr || record->m_width <= 0 || record->m_height <= 0) {
    QV_ASSERT_FAILED("Incorrect Video Settings");
    return nullptr;
  }
  return record;
}

void CorrectVideoRecord(QVH264VideoSettings* record) {
  QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(record, nullptr, false);
}

// The publish PCM format with the given bit rate.
void WritePublishAudioFormat(QVAACAudioSettings* record, int32_t bitRateKbps) {
  // 44100 samples of 16 bits on one channel make 705.6 kbit/s of PCM. A rate of 128 cuts that
  // about 5.5 times, 56 about 12.6 times.
  record->m_sampleRate = 44100;
  record->m_numChannels = 1;
  record->m_bitsPerSample = 16;
  record->m_option = 0;
  record->m_bitRateKbps = bitRateKbps;
}

}  // namespace

// The audio sampler decides here whether sound is linked in; null means a conversion without
// sound. A null video sampler is accepted now but makes StartConversion fail.
QVGenericVideoPublisher::QVGenericVideoPublisher(QVVideoSampler* videoSampler,
                                                 QVAudioSampler* audioSampler)
    : m_audioOn(audioSampler != nullptr),
      m_videoSampler(videoSampler),
      m_audioSampler(audioSampler) {}

QVGenericVideoPublisher::~QVGenericVideoPublisher() {
  // A conversion still running is aborted while the filters exist, because ending it pushes
  // through them and unlinks the samplers from them.
  if (m_started) {
    EndConversion(true);
  }
  // The samplers are only forgotten, not deleted: they stay the caller's. The filters below were
  // made here and are deleted here.
  m_videoSampler = nullptr;
  m_audioSampler = nullptr;
  delete m_frameResizer;
  delete m_frameRateChanger;
  delete m_pcmRechunker;
  delete m_encoderFilter;
}

// Has to be called before StartConversion and again for each conversion, since EndConversion puts
// the rate back to 0. Only transcoding reads it; 0 or less means no rate change.
void QVGenericVideoPublisher::SetFrameRate(double rate) { m_sourceFrameRate = rate; }

IQVMediaWriter* QVGenericVideoPublisher::CreateWriter(QVVideoPublishTypeEnum type,
                                                      bool indexAtFront, bool bottomUpFrames,
                                                      bool withAudio) {
  // The types not listed (kCaptureMP4, kTNMP4Capture and kWebCamMP4 among the callers) get the
  // QVRDMP4Encoder.
  const bool plainWriter =
      type == kTranscodingMP4 || type == kTranscodingMP4Alt || type == kTNMP4Publish;
  if (plainWriter) {
    return new QVMP4Writer(indexAtFront, bottomUpFrames, withAudio);
  }
  return new QVRDMP4Encoder(indexAtFront, bottomUpFrames, withAudio);
}

QVErrorCodeEnum QVGenericVideoPublisher::StartConversion(
    QVVideoPublishTypeEnum type, IQVVideoEncoderSettings* video, IQVMuxerSettings* muxer,
    IQVAudioEncoderSettings* audio, QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo) {
  // Refused before anything is changed, so the running conversion keeps its type, its filters and
  // its failure text.
  if (m_started) {
    return kQVErrFailed;
  }
  m_failureText = QVString();
  if (video == nullptr) {
    QV_ASSERT_FAILED("Need to initialize video settings");
    return kQVErrFailed;
  }
  if (m_videoSampler == nullptr) {
    QV_ASSERT_FAILED("This object is created without a video sampler");
    return kQVErrFailed;
  }
  // Kept for the end: FinalizeConversion takes the chain apart by this type, so it must match the
  // chain built below.
  m_publishType = type;
  switch (type) {
    case kCaptureMP4:
      return StartCaptureMP4Publish(video, audio, muxer);
    case kTranscodingMP4:
    case kTranscodingMP4Alt:
      return StartTranscodingMP4Publish(video, audio, muxer);
    case kTNMP4Capture:
      return StartTNMP4Capture(video, audio, muxer, metaInfo);
    case kTNMP4Publish:
      return StartTNMP4Publish(video, audio, muxer);
    case kWebCamMP4:
      return StartTenarecWebCamMP4Publish(video, audio, muxer);
    case kWebCamWMV:
      return StartTenarecWebCamWMVPublish(video, audio, muxer);
  }
  // Each case above returns, so only a type without a case gets here.
  QV_ASSERT_FAILED("Incorrect Video Publish Type");
  return kQVErrFailed;
}

bool QVGenericVideoPublisher::ReplaceEncoderFilter(IQVMediaWriter* writer,
                                                   IQVVideoEncoderSettings* video,
                                                   IQVAudioEncoderSettings* audio,
                                                   IQVMuxerSettings* muxer) {
  QVVideoEncoderFilter* filter = nullptr;
  // The check is set while the writer is still at hand, before the filter is built around it.
  if (writer != nullptr && m_writtenFileCheck) {
    writer->SetCheckBeforeNaming(m_writtenFileCheck);
  }
  try {
    // A throw here leaves the previous filter in place and the conversion not started, as the
    // callers return before linking.
    filter = new QVVideoEncoderFilter(writer, video, audio, muxer);
  } catch (const std::exception&) {
    // The text has to be read before the writer is deleted. It is the only trace of the reason,
    // since the exception itself is dropped.
    if (writer != nullptr) {
      m_failureText = writer->GetFailureText();
    }
    delete writer;
    return false;
  }
  Replace(m_encoderFilter, filter);
  return true;
}

void QVGenericVideoPublisher::LinkDirectChain(
    const QVRefcountedPtr<QVMediaPublishMetaInfo>& metaInfo) {
  // Needs the new encoder filter in place, so ReplaceEncoderFilter must have succeeded first.
  LinkFilters(m_videoSampler, m_encoderFilter);
  m_videoSampler->SetMediaPublishMetaInfo(metaInfo);
  m_encoderFilter->SetMediaPublishMetaInfo(metaInfo);
  if (m_audioOn) {
    // A new re-chunker for each conversion starts with no bytes left from the one before, and
    // drops the old one that was still linked to the replaced encoder filter.
    Replace(m_pcmRechunker, new QVZCPCMToFixedSizeSamples());
    m_pcmRechunker->SetChunkSize(kAudioChunkBytes);
    LinkFilters(m_audioSampler, m_pcmRechunker);
    LinkFilters(m_pcmRechunker, m_encoderFilter);
    m_audioSampler->SetMediaPublishMetaInfo(metaInfo);
  }
}

QVErrorCodeEnum QVGenericVideoPublisher::StartPlainMP4Publish(
    QVVideoPublishTypeEnum type, bool bottomUpFrames, bool withAudio,
    IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer,
    const QVRefcountedPtr<QVMediaPublishMetaInfo>& metaInfo) {
  // m_started is set only once the whole chain is linked, so after a failure here EndConversion
  // refuses to run and the destructor has nothing to abort.
  if (!ReplaceEncoderFilter(CreateWriter(type, true, bottomUpFrames, withAudio), video, audio,
                            muxer)) {
    return kQVErrFailed;
  }
  LinkDirectChain(metaInfo);
  m_started = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericVideoPublisher::StartCaptureMP4Publish(IQVVideoEncoderSettings* video,
                                                                IQVAudioEncoderSettings* audio,
                                                                IQVMuxerSettings* muxer) {
  return StartPlainMP4Publish(m_publishType, false, false, video, audio, muxer,
                              NewEncoderGraphMetaInfo());
}

QVErrorCodeEnum QVGenericVideoPublisher::StartTenarecWebCamMP4Publish(
    IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer) {
  return StartCaptureMP4Publish(video, audio, muxer);
}

// The renderer's read-back arrives bottom row first: the writer turns it upright.
QVErrorCodeEnum QVGenericVideoPublisher::StartTNMP4Publish(IQVVideoEncoderSettings* video,
                                                           IQVAudioEncoderSettings* audio,
                                                           IQVMuxerSettings* muxer) {
  return StartPlainMP4Publish(m_publishType, true, true, video, audio, muxer,
                              NewEncoderGraphMetaInfo());
}

QVErrorCodeEnum QVGenericVideoPublisher::StartTenarecWebCamWMVPublish(IQVVideoEncoderSettings*,
                                                                      IQVAudioEncoderSettings*,
                                                                      IQVMuxerSettings*) {
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericVideoPublisher::StartTNMP4Capture(
    IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer,
    QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo) {
  // This type works on the caller's own object, which is marked below, instead of making one. The
  // other types ignore the argument.
  if (metaInfo.IsNull()) {
    return kQVErrBadArgument;
  }
  metaInfo->SetEncoderGraph(true);
  // Null or another kind of audio record gives a writer without sound. Whether the audio sampler
  // is linked is decided separately, by m_audioOn.
  auto* aac = dynamic_cast<QVAACAudioSettings*>(audio);
  const bool withAudio = aac != nullptr && aac->m_kind == QVAACAudioSettings::kKindSoundInMP4;
  return StartPlainMP4Publish(kTNMP4Capture, false, withAudio, video, audio, muxer, metaInfo);
}

// Frames from decoders come top row first, which is what the writer made with
// bottomUpFrames false expects, so the transcoding chain turns nothing.
QVErrorCodeEnum QVGenericVideoPublisher::StartTranscodingMP4Publish(
    IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer) {
  QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo = NewEncoderGraphMetaInfo();
  if (!ReplaceEncoderFilter(CreateWriter(m_publishType, true, false, true), video, audio,
                            muxer)) {
    return kQVErrFailed;
  }
  // A record of another class leaves the size at 0 by 0 and the crop rectangle at its default.
  auto* record = dynamic_cast<QVH264VideoSettings*>(video);
  const int width = record != nullptr ? record->m_width : 0;
  const int height = record != nullptr ? record->m_height : 0;
  const QVIntRect crop = record != nullptr ? record->m_cropRect : QVIntRect();
  const double targetRate = video->GetFrameRate();

  Replace(m_frameResizer, new QVFrameResizer(width, height, crop));
  m_frameResizer->SetMediaPublishMetaInfo(metaInfo);
  LinkFilters(m_videoSampler, m_frameResizer);
  // With a source of 15 and a target of 30 frames a second the changer goes between resizer and
  // encoder filter. With 30 and 30, or an unset source rate of 0, the resizer feeds the encoder
  // filter directly.
  if (m_sourceFrameRate > 0.0 && m_sourceFrameRate != targetRate) {
    Replace(m_frameRateChanger, new QVFrameRateChanger(m_sourceFrameRate, targetRate));
    m_frameRateChanger->SetMediaPublishMetaInfo(metaInfo);
    LinkFilters(m_frameResizer, m_frameRateChanger);
    LinkFilters(m_frameRateChanger, m_encoderFilter);
  } else {
    LinkFilters(m_frameResizer, m_encoderFilter);
  }
  if (m_audioOn) {
    // Sound goes straight to the encoder filter here; the re-chunker belongs to the direct chain
    // only.
    LinkFilters(m_audioSampler, m_encoderFilter);
    m_audioSampler->SetMediaPublishMetaInfo(metaInfo);
  }
  m_videoSampler->SetMediaPublishMetaInfo(metaInfo);
  m_encoderFilter->SetMediaPublishMetaInfo(metaInfo);
  m_started = true;
  return kQVErrSuccess;
}

// Works on the given file alone and uses none of the conversion's state.
bool QVGenericVideoPublisher::ReadBackWritten(const QVFile& file, QVMP4StreamLengths& lengths,
                                              QVString& reason) const {
  return QVMP4ReaderUtils::GetStreamLengths(file, &lengths, &reason);
}

QVErrorCodeEnum QVGenericVideoPublisher::EndConversion(bool abort) {
  if (!m_started) {
    return kQVErrFailed;
  }
  // Cleared before the chain is ended, so a second call fails instead of ending the filters twice,
  // whatever the result below.
  m_started = false;
  m_sourceFrameRate = 0.0;
  // The failure text is fetched after this step, so it includes what goes wrong while the file is
  // being finished.
  const QVErrorCodeEnum result = FinalizeConversion(abort);
  if (m_encoderFilter != nullptr) {
    m_failureText = m_encoderFilter->GetWriterFailureText();
  }
  return result;
}

QVErrorCodeEnum QVGenericVideoPublisher::FinalizeConversion(bool abort) {
  switch (m_publishType) {
    case kCaptureMP4:
    case kTNMP4Capture:
      return FinalizeMP4PublishConversion(abort);
    case kTNMP4Publish:
      return FinalizeTenarecMP4PublishConversion(abort);
    case kWebCamMP4:
      return FinalizeTenarecWebCamMP4PublishConversion(abort);
    case kTranscodingMP4:
    case kTranscodingMP4Alt:
      return FinalizeTranscoding(abort);
    case kWebCamWMV:
      return FinalizeTenarecWebCamWMVPublishConversion(abort);
  }
  QV_ASSERT_FAILED("Incorrect Video Publish Type");
  return kQVErrFailed;
}

// With audio, the re-chunker is ended first: it flushes its last, padded chunk into the
// encoder filter and then ends that filter, so the sound's tail reaches the file and the
// writer is ended once. The re-chunker stays linked to the encoder filter.
QVErrorCodeEnum QVGenericVideoPublisher::FinalizeMP4PublishConversion(bool abort) {
  QVErrorCodeEnum result = kQVErrSuccess;
  if (m_audioOn) {
    // The re-chunker exists whenever m_audioOn is set, because LinkDirectChain made it under the
    // same condition.
    result = abort ? m_pcmRechunker->PushingTerminated() : m_pcmRechunker->EndPushing();
    UnlinkFilters(m_audioSampler, m_pcmRechunker);
  } else {
    result = abort ? m_encoderFilter->PushingTerminated() : m_encoderFilter->EndPushing();
  }
  UnlinkFilters(m_videoSampler, m_encoderFilter);
  return result;
}

QVErrorCodeEnum QVGenericVideoPublisher::FinalizeTenarecMP4PublishConversion(bool abort) {
  return FinalizeMP4PublishConversion(abort);
}

QVErrorCodeEnum QVGenericVideoPublisher::FinalizeTenarecWebCamMP4PublishConversion(bool abort) {
  return FinalizeMP4PublishConversion(abort);
}

QVErrorCodeEnum QVGenericVideoPublisher::FinalizeTenarecWebCamWMVPublishConversion(bool) {
  return kQVErrSuccess;
}

// The end travels from the resizer down the video chain to the encoder filter. The audio
// sampler is unlinked also after an abort, so it never points at a filter deleted later.
QVErrorCodeEnum QVGenericVideoPublisher::FinalizeTranscoding(bool abort) {
  const QVErrorCodeEnum result =
      abort ? m_frameResizer->PushingTerminated() : m_frameResizer->EndPushing();
  UnlinkFilters(m_videoSampler, m_frameResizer);
  if (m_audioOn) {
    UnlinkFilters(m_audioSampler, m_encoderFilter);
  }
  // Removed so the next transcoding, which may need no rate change, starts without it. The cast is
  // needed because the template cannot deduce its type from a bare nullptr.
  Replace(m_frameRateChanger, static_cast<QVFrameRateChanger*>(nullptr));
  return result;
}

QVErrorCodeEnum QVGenericVideoPublisher::UpdateEncoderSettings(QVVideoPublishTypeEnum type,
                                                               IQVVideoEncoderSettings* video,
                                                               IQVMuxerSettings* muxer,
                                                               IQVAudioEncoderSettings* audio) {
  switch (type) {
    case kCaptureMP4: {
      QVH264VideoSettings* record = CheckedVideoRecord(video);
      if (record == nullptr) {
        return kQVErrFailed;
      }
      auto* mp4 = dynamic_cast<QVMP4MuxerSettings*>(muxer);
      if (mp4 == nullptr) {
        QV_ASSERT_FAILED("Incorrect Video Settings");
        return kQVErrFailed;
      }
      // These fields are overwritten whatever the caller put there; width and height are left for
      // the correction, which runs after them and so sees the final values.
      record->m_frameRate = -1.0;
      record->m_boolOption = true;
      record->m_option1 = 0;
      record->m_option2 = 2;
      record->m_level = 41;
      record->m_quality = 50;
      mp4->m_option = 0;
      CorrectVideoRecord(record);
      // Null audio is valid and means video settings only. The video and muxer records are already
      // rewritten by now, so a failure below leaves them changed.
      if (audio != nullptr) {
        auto* aac = dynamic_cast<QVAACAudioSettings*>(audio);
        if (aac == nullptr) {
          QV_ASSERT_FAILED("Incorrect Audio Settings");
          return kQVErrFailed;
        }
        WritePublishAudioFormat(aac, 128);
      }
      return kQVErrSuccess;
    }
    case kTNMP4Capture:
    case kTNMP4Publish:
    case kWebCamMP4:
      // The last argument has no effect, as BuildSettings leaves it unnamed.
      return BuildSettings(type, video, muxer, audio, 0.0);
    case kWebCamWMV:
      return kQVErrSuccess;
    // Both transcoding types end up here: their records go to StartConversion as the caller filled
    // them.
    default:
      QV_ASSERT_FAILED("Video Publish Type not handled");
      return kQVErrFailed;
  }
}

QVErrorCodeEnum QVGenericVideoPublisher::BuildSettings(QVVideoPublishTypeEnum type,
                                                       IQVVideoEncoderSettings* video,
                                                       IQVMuxerSettings* muxer,
                                                       IQVAudioEncoderSettings* audio, double) {
  QVH264VideoSettings* record = CheckedVideoRecord(video);
  if (record == nullptr) {
    return kQVErrFailed;
  }
  // The muxer record is only checked for its class and not changed.
  if (dynamic_cast<QVMP4MuxerSettings*>(muxer) == nullptr) {
    QV_ASSERT_FAILED("Incorrect Muxer Settings");
    return kQVErrFailed;
  }
  if (audio != nullptr) {
    auto* aac = dynamic_cast<QVAACAudioSettings*>(audio);
    if (aac == nullptr) {
      QV_ASSERT_FAILED("Incorrect Audio Settings");
      return kQVErrFailed;
    }
    // Only this type has its audio format replaced, at 56 instead of the 128 used for kCaptureMP4.
    // For the others the audio record just has to be of the right class.
    if (type == kTNMP4Capture) {
      WritePublishAudioFormat(aac, 56);
    }
  }
  // Comes after all the checks, so a call that fails leaves the video record untouched.
  CorrectVideoRecord(record);
  return kQVErrSuccess;
}
