/*
 * Carries one MP4 file from BeginWriting through the writes to EndWriting. BeginWriting turns the
 * caller's records into file parameters, creates the file and, unless the queue depth is 0, puts
 * an encoding queue in front of it. Pictures, and sound gathered into whole sample frames, then go
 * to the queue or straight to the file. The state moves from idle to writing to ended and not
 * back; the abort flag is kept apart from it, so EndWriting can still run and discard the file.
 * Live mode, the naming check and the queue depth are read in BeginWriting and must be set before
 * it.
 */
#include "QVMP4Writer.h"

#include "QVAACAudioSettings.h"
#include "QVH264EncoderParams.h"
#include "QVH264VideoSettings.h"
#include "QVMP4EncoderUtils.h"
#include "QVMP4MuxerSettings.h"
#include "detail/QVMP4EncodingQueue.h"
#include "detail/QVMP4FileWriter.h"
#include "detail/QVPCMByteStream.h"

#include "QVLogger.h"
#include "QVPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// The state the writer's methods share. The file exists from a successful BeginWriting until
// EndWriting releases it, so code that uses it must first check the state.
struct QVMP4WriterData {
  enum State { kIdle, kWriting, kEnded };

  QVMP4WriterData(bool front, bool bottomUp, bool audio)
      : indexAtFront(front), bottomUpFrames(bottomUp), withAudio(audio) {}

  bool indexAtFront;
  bool bottomUpFrames;
  bool withAudio;
  bool live = false;
  State state = kIdle;
  bool aborted = false;
  // Kept so that repeated EndWriting calls give the first call's answer.
  QVErrorCodeEnum endResult = kQVErrSuccess;
  int32_t width = 0;
  size_t queueDepth = QVMP4Writer::kDefaultEncodingQueueDepth;
  bool holdForTesting = false;
  QVWrittenFileCheck checkBeforeNaming;
  std::unique_ptr<QVMP4FileWriter> file;
  // Declared after the file, so it is destroyed (its thread joined) before the file.
  std::unique_ptr<QVMP4EncodingQueue> queue;  // null when encoding on the caller's thread
  std::unique_ptr<QVPCMByteStream> sound;     // null when the file has no sound stream
  int32_t channels = 0;
  std::vector<int16_t> samples;
  // Why the file could not be begun or completed; set on the caller's thread only.
  std::string failureText;
};

namespace {

}  // namespace

// Logs the reason, keeps it for GetFailureText and returns the failure code, so BeginWriting can
// refuse in one statement.
QVErrorCodeEnum QVMP4Writer::Refuse(const char* reason) {
  QV_LOG("QVMP4Writer::BeginWriting, %s", reason);
  m_data->failureText = reason;
  return kQVErrFailed;
}

QVMP4Writer::QVMP4Writer(bool indexAtFront, bool bottomUpFrames, bool withAudio)
    : m_data(std::make_unique<QVMP4WriterData>(indexAtFront, bottomUpFrames, withAudio)) {}

QVMP4Writer::~QVMP4Writer() = default;

bool QVMP4Writer::IsWriting() const {
  return m_data->state == QVMP4WriterData::kWriting && !m_data->aborted;
}

bool QVMP4Writer::IsAborted() const { return m_data->aborted; }

void QVMP4Writer::SetLiveFile(bool live) { m_data->live = live; }

QVErrorCodeEnum QVMP4Writer::BeginWriting(IQVVideoEncoderSettings* video,
                                          IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer) {
  if (m_data->state != QVMP4WriterData::kIdle || m_data->aborted) {
    return Refuse("the writer has already begun or was aborted");
  }
  auto* h264 = dynamic_cast<QVH264VideoSettings*>(video);
  auto* mp4 = dynamic_cast<QVMP4MuxerSettings*>(muxer);
  auto* aac = dynamic_cast<QVAACAudioSettings*>(audio);
  // A null video or muxer record also casts to null and is refused here. Null audio is allowed, so
  // a failed audio cast counts just when a record was given.
  if (!h264 || !mp4 || (audio && !aac)) {
    return Refuse("the settings are not H.264, MP4 and AAC records");
  }
  // The caller's record stays as it was. With 1281 × 721 settings the file is 1280 × 720, and the
  // caller may go on passing rows 1281 pixels wide, which WriteVideoSample accepts and cuts.
  QVH264VideoSettings corrected = *h264;
  QVH264EncoderParams encoder;
  if (QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&corrected, &encoder, false) !=
      kQVErrSuccess) {
    // The record's kind was checked above and corrections are allowed, so the size is the one
    // cause left for this failure.
    return Refuse("the picture size is below 2 pixels");
  }
  if (mp4->m_outputFilePath.IsEmpty()) {
    return Refuse("no output file");
  }
  QVMP4FileParams params;
  params.path = QVPath(mp4->m_outputFilePath).GetUTF8Path();
  params.width = corrected.m_width;
  params.height = corrected.m_height;
  params.frameRate = corrected.m_frameRate;
  params.keyFrameInterval = encoder.m_keyFrameInterval;
  params.level = encoder.m_level;
  params.rateFactor = encoder.m_rateFactor;
  params.preset = encoder.m_preset;
  params.threadCount = encoder.m_threadCount;
  params.bottomUpFrames = m_data->bottomUpFrames;
  params.indexAtFront = m_data->indexAtFront;
  params.live = m_data->live;
  params.audio = m_data->withAudio && aac;
  if (m_data->checkBeforeNaming && !params.live) {
    // The check is captured by copy, so replacing it later does not affect a file already begun.
    params.checkBeforeNaming = [check = m_data->checkBeforeNaming](const std::string& written) {
      return check(QVString(written.c_str())).GetUTF8String();
    };
  }
  if (params.audio) {
    if (aac->m_bitsPerSample != 16) {
      return Refuse("the sound is not 16-bit PCM");
    }
    params.sampleRate = aac->m_sampleRate;
    params.channels = aac->m_numChannels;
    // Widened to 64 bits before multiplying: 3000000 kbps makes 3000000000, which is then limited
    // to 2147483647 instead of overflowing. A negative rate becomes 0.
    params.bitRate =
        static_cast<int>(std::clamp<int64_t>(int64_t{aac->m_bitRateKbps} * 1000, 0, 2147483647));
  }
  std::string error;
  m_data->file = QVMP4FileWriter::Create(params, error);
  if (!m_data->file) {
    m_data->failureText = error;  // logged where it arose
    return kQVErrFailed;
  }
  m_data->width = params.width;
  if (m_data->queueDepth > 0) {
    // The queue works on the file by reference, so the file must outlive it.
    m_data->queue = std::make_unique<QVMP4EncodingQueue>(*m_data->file, m_data->queueDepth,
                                                         params.width, params.height);
    m_data->queue->HoldForTesting(m_data->holdForTesting);
  }
  if (params.audio) {
    m_data->channels = params.channels;
    m_data->sound = std::make_unique<QVPCMByteStream>(params.channels);
  }
  // Set last, so a BeginWriting that failed above leaves the writer idle and can be tried again.
  m_data->state = QVMP4WriterData::kWriting;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMP4Writer::WriteVideoSample(unsigned char* frame, int32_t width,
                                              int32_t bitsPerPixel, uint64_t time, bool keyFrame) {
  if (!IsWriting()) {
    return kQVErrNotSet;
  }
  // A row must also fit the converter's int stride.
  if (!frame || (bitsPerPixel != 24 && bitsPerPixel != 32) || width < m_data->width ||
      int64_t{width} * (bitsPerPixel / 8) > std::numeric_limits<int32_t>::max()) {
    // The row size is computed in 64 bits so that the test itself cannot overflow: 536870912
    // pixels of 4 bytes make 2147483648, one more than the limit.
    return kQVErrBadArgument;
  }
  const bool written = m_data->queue
                           ? m_data->queue->PushVideo(frame, width, bitsPerPixel, time, keyFrame)
                           : m_data->file->WriteVideo(frame, width, bitsPerPixel, time, keyFrame);
  return written ? kQVErrSuccess : kQVErrFailed;
}

QVErrorCodeEnum QVMP4Writer::WriteMouseDataSample(unsigned char* /*cursorBits*/, uint32_t /*size*/,
                                                  int32_t /*bitsPerPixel*/, uint64_t /*time*/,
                                                  QVIntRect /*bounds*/, QVPoint /*hotSpot*/,
                                                  QVMouseButtonEnum /*button*/,
                                                  uint32_t /*clickCount*/, int16_t /*show*/) {
  return kQVErrFailed;
}

QVErrorCodeEnum QVMP4Writer::WriteAudioSample(unsigned char* pcm, uint32_t size, float gain) {
  if (!IsWriting()) {
    return kQVErrNotSet;
  }
  // A null buffer is accepted with size 0. The gain is checked even when the file has no sound
  // stream, so a bad value is reported either way.
  if ((!pcm && size > 0) || !std::isfinite(gain)) {
    return kQVErrBadArgument;
  }
  if (size == 0 || !m_data->sound) {
    return kQVErrSuccess;
  }
  m_data->samples.clear();
  m_data->sound->Append(pcm, size, gain, m_data->samples);
  // The samples are interleaved, so the count is divided by the channels. A 10-byte stereo block
  // with nothing pending gives 4 samples, hence 2 frames, and its last 2 bytes wait for the next
  // block.
  const size_t frames = m_data->samples.size() / static_cast<size_t>(m_data->channels);
  const bool written = m_data->queue ? m_data->queue->PushAudio(m_data->samples, frames)
                                     : m_data->file->WriteAudio(m_data->samples.data(), frames);
  return written ? kQVErrSuccess : kQVErrFailed;
}

QVErrorCodeEnum QVMP4Writer::WriteCtrlKeyDataSample(int16_t /*pressed*/, uint64_t /*time*/) {
  return kQVErrFailed;
}

QVErrorCodeEnum QVMP4Writer::EndWriting() {
  if (m_data->state == QVMP4WriterData::kIdle) {
    return kQVErrNotSet;
  }
  if (m_data->state == QVMP4WriterData::kEnded) {
    return m_data->endResult;
  }
  // Set before the work below, so a later call returns the stored result and does not touch the
  // released file.
  m_data->state = QVMP4WriterData::kEnded;
  // Every queued job is encoded (or, after SetAborted, dropped) before the file is
  // completed here, on the caller's thread.
  bool encoded = true;
  if (m_data->queue) {
    encoded = m_data->queue->Drain();
    // Destroying the queue joins its thread, so from here on the file is used by this thread
    // alone.
    m_data->queue.reset();
  }
  if (m_data->aborted) {
    m_data->file->Discard();
    // Discarding is what the caller asked for, so an aborted writer reports success even if
    // encoding had failed.
    m_data->endResult = kQVErrSuccess;
  } else {
    if (m_data->sound && m_data->sound->GetPendingBytes() > 0) {
      QV_LOG("QVMP4Writer::EndWriting, %zu bytes short of a whole sample frame dropped",
             m_data->sound->GetPendingBytes());
    }
    if (!encoded) {
      m_data->file->Discard();
    }
    // After a failed encoding the file is already discarded, and the short circuit keeps Finish
    // from being called on it.
    m_data->endResult = encoded && m_data->file->Finish() ? kQVErrSuccess : kQVErrFailed;
  }
  // Also after an abort: what made the caller give up is worth telling.
  m_data->failureText = m_data->file->GetError();
  // Released after its error text was copied, since GetFailureText must still answer once the file
  // is gone.
  m_data->file.reset();
  return m_data->endResult;
}

void QVMP4Writer::SetAborted() {
  // The state is left alone: a begun file still needs EndWriting to discard it, and an idle writer
  // will refuse BeginWriting.
  m_data->aborted = true;
  if (m_data->queue) {
    m_data->queue->Cancel();  // what waits is not wanted: the cancel is not kept waiting
  }
}

QVString QVMP4Writer::GetFailureText() const { return QVString(m_data->failureText); }

void QVMP4Writer::SetCheckBeforeNaming(QVWrittenFileCheck check) {
  m_data->checkBeforeNaming = std::move(check);
}

void QVMP4Writer::SetEncodingQueueDepth(size_t frames) { m_data->queueDepth = frames; }

void QVMP4Writer::HoldEncodingForTesting(bool hold) {
  // Remembered as well as passed on, so a hold set before BeginWriting applies to the queue
  // created there.
  m_data->holdForTesting = hold;
  if (m_data->queue) {
    m_data->queue->HoldForTesting(hold);
  }
}

size_t QVMP4Writer::QueuedFramesForTesting() const {
  return m_data->queue ? m_data->queue->QueuedPicturesForTesting() : 0;
}

// The peak is kept by the queue, so it reads 0 once EndWriting has destroyed it; ask before
// ending.
size_t QVMP4Writer::MostQueuedFramesForTesting() const {
  return m_data->queue ? m_data->queue->MostQueuedPicturesForTesting() : 0;
}

void QVMP4Writer::WaitForBlockedWriteForTesting() const {
  // Without a queue no write can wait for room, so this returns at once.
  if (m_data->queue) {
    m_data->queue->WaitForBlockedWriteForTesting();
  }
}

int QVMP4Writer::OpenEncodersForTesting() { return QVMP4FileWriter::OpenEncodersForTesting(); }
