/*
 * Turns one recorded MP4 into a new one by pulling decoded pictures and sound from a
 * QVRDMP4Decoder and pushing them into two samplers that feed a QVGenericVideoPublisher.
 * StartTranscoding checks the arguments and holds the busy flag, then StartMP4H264AACTranscoding
 * builds the decoder, the samplers and the publisher, in that order, and runs the loop. Each pass
 * handles one frame, and the sound follows in reads of one second. Whether the loop finishes,
 * fails or is cancelled, it leads to EndConversion.
 */
#include "QVVideoTranscoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVAACAudioSettings.h"
#include "QVAudioSampler.h"
#include "QVGenericVideoPublisher.h"
#include "QVMP4DecoderCreationException.h"
#include "QVRDMP4Decoder.h"
#include "QVVideoSampler.h"

#include "IQVGeneralProgressCallBack.h"
#include "IQVVideoEncoderSettings.h"
#include "QVAssert.h"
#include "QVFile.h"
#include "QVPath.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr QVErrorCodeEnum kInvalidOutputFile = static_cast<QVErrorCodeEnum>(27);
constexpr QVErrorCodeEnum kInvalidInputFile = static_cast<QVErrorCodeEnum>(28);
// Media times here count units of 100 nanoseconds, so one second is 10,000,000 of them.
constexpr uint64_t kSecond = 10000000;
constexpr int32_t kProgressMaximum = 1000;
const char* const kProgressTitle = "kQVVideoTranscodingProgress";

// Clears the busy flag however the run ends.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyScope() { m_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
};

// The first failure of a run is the one reported; later results never hide it.
void KeepFirstFailure(QVErrorCodeEnum& kept, QVErrorCodeEnum result) {
  // The result is computed before the call, so passing EndConversion(...) as the argument still
  // ends the conversion when an earlier failure is already kept.
  if (kept == kQVErrSuccess) {
    kept = result;
  }
}

}  // namespace

QVErrorCodeEnum QVVideoTranscoder::StartTranscoding(
    VideoTypeEnum inputKind, VideoTypeEnum outputKind, const QVString& inputFile,
    const QVString& outputFile, IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
    IQVMuxerSettings* muxer, IQVGeneralProgressCallBack* progress) {
  // The flag is a plain bool: it catches a nested call on the same thread, for instance one made
  // from a progress callback.
  if (m_busy) {
    QV_ASSERT_FAILED("Another Transcoding is going on");
    return kQVErrFailed;
  }
  if (!QVFile(inputFile).Exists()) {
    QV_ASSERT_FAILED("Invalid input file");
    return kInvalidInputFile;
  }
  if (!QVPath(outputFile).IsValid()) {
    QV_ASSERT_FAILED("Invalid output file");
    return kInvalidOutputFile;
  }
  if (video == nullptr || muxer == nullptr) {
    QV_ASSERT_FAILED("Transcoding Settings Null");
    return kQVErrFailed;
  }
  // Both enumerators have the value 0, so this refuses a nonzero kind on either side.
  if (inputKind != kRecordedMP4 || outputKind != kH264AACMP4) {
    QV_ASSERT_FAILED("Video Transcoding not supported");
    return kQVErrFailed;
  }
  // The sound is read once per N frames, N the rate's whole part: it must be at least 1.
  const double rate = video->GetFrameRate();
  if (!std::isfinite(rate) || rate < 1.0) {
    QV_ASSERT_FAILED("Invalid Transcoding Frame Rate");
    return kQVErrFailed;
  }
  // Taken only after the checks: if the scope began earlier, the refusal of a nested call would
  // clear the flag of the run still going on.
  BusyScope busy(m_busy);
  // The frame and sound buffers are sized from what the file reports, so a huge value can end in
  // bad_alloc. Other exceptions pass to the caller, with the busy flag cleared on the way.
  try {
    return StartMP4H264AACTranscoding(inputFile, outputFile, video, audio, muxer, progress);
  } catch (const std::bad_alloc&) {
    QV_ASSERT_FAILED("Failed to allocate buffer memory");
    return kQVErrFailed;
  }
}

QVErrorCodeEnum QVVideoTranscoder::StartMP4H264AACTranscoding(
    const QVString& inputFile, const QVString&, IQVVideoEncoderSettings* video,
    IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer,
    IQVGeneralProgressCallBack* progress) {
  std::unique_ptr<QVRDMP4Decoder> decoder;
  try {
    decoder = std::make_unique<QVRDMP4Decoder>(
        static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2), QVString(), inputFile,
        static_cast<IQVMediaDecoder::QVVideoFourCharacterCode>(0));
  } catch (const QVMP4DecoderCreationException&) {
    QV_ASSERT_FAILED("QVMP4DecoderCreationException - Construcotr Failed");
    return kQVErrFailed;
  }
  IQVVideoDecoderData videoData;
  IQVAudioDecoderData audioData;
  decoder->GetMediaDetails(&videoData, &audioData);

  // Negative sizes from the decoder become 0 before the casts, which would otherwise turn them
  // into huge unsigned values.
  auto videoSampler = std::make_unique<QVVideoSampler>(
      QVUINTSize(static_cast<unsigned>(std::max(videoData.m_width, 0)),
                 static_cast<unsigned>(std::max(videoData.m_height, 0))),
      static_cast<uint32_t>(std::max(videoData.m_bitsPerPixel, 0)));
  std::unique_ptr<QVAudioSampler> audioSampler;
  auto* aac = dynamic_cast<QVAACAudioSettings*>(audio);
  // Sound is transcoded only when the settings are AAC settings and the file has sound. The
  // sampler takes its sample size from the file but its channels and rate from the settings; a
  // difference is asserted and the run goes on, with no conversion in this method.
  if (aac != nullptr && audioData.m_hasAudio) {
    audioSampler = std::make_unique<QVAudioSampler>(
        static_cast<uint32_t>(std::max(audioData.m_bitsPerSample, 0)),
        static_cast<uint32_t>(std::max(aac->m_numChannels, 0)),
        static_cast<uint32_t>(std::max(aac->m_sampleRate, 0)));
    if (audioData.m_sampleRate != aac->m_sampleRate) {
      QV_ASSERT_FAILED("Transcoding Audio Sample Rate Mismatch");
    }
    if (audioData.m_numChannels != aac->m_numChannels) {
      QV_ASSERT_FAILED("Transcoding Audio Num Channels Mismatch");
    }
    if (audioData.m_bitsPerSample != aac->m_bitsPerSample) {
      QV_ASSERT_FAILED("Transcoding Audio Sample Size Mismatch");
    }
  }
  // Read before StartConversion, which may write fixed values into the settings record, so the
  // loop's timing follows the rate that StartTranscoding checked.
  const double frameRate = video->GetFrameRate();
  // The publisher is given raw pointers to the samplers. Declared after them, it is destroyed
  // before them.
  QVGenericVideoPublisher publisher(videoSampler.get(), audioSampler.get());
  publisher.SetFrameRate(frameRate);
  // Without sound to transcode the output gets no audio stream at all.
  QVErrorCodeEnum result = publisher.StartConversion(
      QVGenericVideoPublisher::kTranscodingMP4, video, muxer, audioSampler ? audio : nullptr,
      QVRefcountedPtr<QVMediaPublishMetaInfo>());
  if (result != kQVErrSuccess) {
    QV_ASSERT_FAILED("Failed to start MP4 Transcoding");
    return result;
  }

  std::vector<unsigned char> videoBuffer(static_cast<size_t>(std::max(videoData.m_frameSizeBytes, 0)) +
                                         10);
  std::vector<unsigned char> audioBuffer;
  if (audioSampler) {
    audioBuffer.resize(static_cast<size_t>(std::max(audioData.m_bytesPerSecond, 0)) + 10);
  }
  // At 25 frames per second a frame lasts 400,000 units; at 29.97 the fraction is cut off, and
  // framesPerRead becomes 29.
  const auto frameDuration = static_cast<uint64_t>(static_cast<double>(kSecond) / frameRate);
  const auto framesPerRead = static_cast<int64_t>(frameRate);
  const double durationSec = std::max(videoData.m_durationSec, 0.0);
  const auto end = static_cast<uint64_t>(durationSec * static_cast<double>(kSecond));
  uint64_t videoTime = 1;
  uint64_t audioTime = 1;
  int64_t frames = 0;
  bool videoDone = false;
  // Without a sampler the sound counts as finished from the start, so the loop ends with the
  // pictures alone.
  bool audioDone = !audioSampler;
  bool cancelled = false;
  QVErrorCodeEnum failure = kQVErrSuccess;
  if (progress != nullptr) {
    progress->Reset();
    progress->Start(kProgressTitle, kProgressMaximum, true);
  }
  while (!(videoDone && audioDone)) {
    if (!videoDone) {
      const QVErrorCodeEnum read =
          decoder->GetVideoDataAtTime(videoBuffer.data(), static_cast<int32_t>(videoBuffer.size()),
                                      videoTime, false, nullptr);
      if (read != kQVErrSuccess) {
        QV_ASSERT_FAILED("Video Stream Decoding Issue");
        KeepFirstFailure(failure, kQVErrFailed);
        break;
      }
      if (videoSampler->PushBitmap(videoBuffer.data(),
                                   static_cast<uint32_t>(videoData.m_frameSizeBytes), videoTime,
                                   false) != kQVErrSuccess) {
        // A refused push is asserted but does not stop the run, unlike a failed read above.
        QV_ASSERT_FAILED("Pushing video bitmap failed");
      }
      // Pictures go on until the time just pushed equals the end or lies at least one frame past
      // it. The first comparison with frameDuration keeps the unsigned subtraction from wrapping:
      // at time 1 it would give a huge number and stop after a single frame.
      videoDone = videoTime == end || (videoTime > frameDuration && videoTime - frameDuration >= end);
      videoTime += frameDuration;
    }
    // Asked before the sound is read, so that a cancel does not wait for another second of
    // decoding.
    if (progress != nullptr && progress->IsCancelled()) {
      cancelled = true;
      break;
    }
    ++frames;
    // At 30 frames per second sound is read on passes 30, 60 and so on. Once the pictures are
    // done, each pass reads another second until the sound ends too.
    if (!audioDone && (frames % framesPerRead == 0 || videoDone)) {
      int32_t got = 0;
      const QVErrorCodeEnum read = decoder->GetAudioDataForDuration(
          audioBuffer.data(), static_cast<int32_t>(audioBuffer.size()), got, 1.0f);
      if (read != kQVErrSuccess && read != kQVErrEndOfMedia) {
        QV_ASSERT_FAILED("Audio Stream Decoding Issue");
        KeepFirstFailure(failure, read);
        // A sound failure stops only the sound: the remaining pictures are still written, and the
        // kept code is returned at the end.
        audioDone = true;
      } else {
        if (got > 0 && audioSampler->PushSoundData(audioBuffer.data(), static_cast<uint32_t>(got),
                                                   audioTime, 1.0f) != kQVErrSuccess) {
          QV_ASSERT_FAILED("Pushing audio data failed");
        }
        // The last read can deliver bytes together with the end-of-media result, which is why the
        // push above comes before this test.
        audioDone = read == kQVErrEndOfMedia;
      }
      audioTime += kSecond;
    }
    if (progress != nullptr) {
      // With 30 frames per second and 10 seconds, pass 150 gives 150 * 1000 / 300 = 500. A zero
      // length counts as complete, and the cap holds the value at 1000 while passes go on past the
      // estimate.
      const double whole = frameRate * durationSec;
      const double share = whole > 0.0 ? static_cast<double>(frames) * kProgressMaximum / whole
                                       : kProgressMaximum;
      progress->SetProgress(static_cast<int32_t>(std::min<double>(kProgressMaximum, share)));
      if (progress->IsCancelled()) {
        cancelled = true;
        break;
      }
    }
  }
  // A file that could not be finished is a failure too, unless an earlier one is reported.
  KeepFirstFailure(failure, publisher.EndConversion(cancelled));
  if (progress != nullptr) {
    progress->NotifyFlag(kProgressTitle, true);
  }
  // A cancel takes precedence over a failure kept earlier, including one returned by
  // EndConversion.
  return cancelled ? kQVErrCancelled : failure;
}
