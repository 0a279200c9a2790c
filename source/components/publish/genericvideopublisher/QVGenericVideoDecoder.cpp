/*
 * Puts MP4, RDMP4 and WMV decoders behind one interface for a single media file. The constructor
 * either ends with an inner decoder and its cached stream details or throws, and the later methods
 * rely on both being there. Frame requests are converted from seconds to 100-ns ticks, while play
 * controls reach only decoders that implement them. Sound is extracted along one of two routes
 * chosen from the cached details: a separate audio file is copied, otherwise packets are decoded
 * one by one into a WAV file.
 */
#include "QVGenericVideoDecoder.h"

#include "QVGenericDecoderCreationException.h"

#include "IQVMediaControl.h"
#include "QVWMVDecoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "IQVGeneralProgressCallBack.h"
#include "IQVStream.h"
#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVMP4Decoder.h"
#include "QVMP4DecoderCreationException.h"
#include "QVRDMP4Decoder.h"
#include "QVStreamUtil.h"
#include "QVWAVExporter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// Seconds to 100-ns ticks, truncated. A time before the start (or not a number) reads as
// the start: converting a negative value to an unsigned integer is undefined.
uint64_t SecondsToNS100(double seconds) {
  // One second is 10,000,000 ticks, so 1.5 s gives 15,000,000.
  const double ticks = seconds * 10000000.0;
  // Written as a negated comparison so that not-a-number, for which every comparison is false,
  // also takes this branch.
  if (!(ticks > 0.0)) return 0;
  // As a double this constant rounds to 2^64, so any value below it fits the cast that follows.
  if (ticks >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(ticks);
}

// The play controls of decoders that have them (the WMV decoder); null for the others.
IQVMediaControl* MediaControl(IQVMediaDecoder* decoder) {
  // A cast of a null pointer also gives null, so callers need only the one test.
  return dynamic_cast<IQVMediaControl*>(decoder);
}

}  // namespace

QVGenericVideoDecoder::QVGenericVideoDecoder(const QVString& workingFolderRoot,
                                             const QVString& mediaFile,
                                             QVVideoResourceTypeEnum type,
                                             IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
                                             IQVMediaDecoder::QVMediaDecoderMode mode)
    : m_mediaFile(mediaFile) {
  // A missing or empty file never reaches a decoder; it falls through to the throw below with no
  // reason recorded.
  if (QVFileUtil::Exists(mediaFile) && QVFileUtil::GetFileSize(mediaFile) > 0) {
    CreateInnerDecoder(GetAndRefreshWorkingFolder(workingFolderRoot, mediaFile), type, fourcc,
                       mode);
  } else {
    QV_ASSERT_FAILED("File doesn't exist");
  }
  // Later methods use m_decoder mostly without a check, which holds because no object without one
  // is ever completed. m_failure carries the inner decoder's reason, if it gave one.
  if (!m_decoder) throw QVGenericDecoderCreationException(m_failure);
  m_videoData = new IQVVideoDecoderData();
  m_audioData = new IQVAudioDecoderData();
  // Read once here; GetVideoDetails and the audio extraction work from these cached copies.
  m_decoder->GetMediaDetails(m_videoData, m_audioData);
}

// Sets m_decoder, or leaves it null for the constructor to report. Only
// QVMP4DecoderCreationException is turned into a stored reason; any other exception passes through
// to whoever is constructing the object.
void QVGenericVideoDecoder::CreateInnerDecoder(const QVString& workingFolder,
                                               QVVideoResourceTypeEnum type,
                                               IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
                                               IQVMediaDecoder::QVMediaDecoderMode mode) {
  try {
    switch (type) {
      case kQVVideoResourceTypeMP4:
        m_decoder = new QVMP4Decoder(mode, workingFolder, m_mediaFile, fourcc, false);
        break;
      case kQVVideoResourceTypeRDMP4:
        m_decoder = new QVRDMP4Decoder(mode, workingFolder, m_mediaFile, fourcc);
        break;
      case kQVVideoResourceTypeWMV:
        m_decoder = GetWMVDecoder(mode, m_mediaFile, fourcc);
        break;
      default:
        QV_ASSERT_FAILED("Not supported format");
        break;
    }
  } catch (const QVMP4DecoderCreationException& failure) {
    QV_ASSERT_FAILED("Decoder creation exception");
    m_decoder = nullptr;
    m_failure = failure.what();
  }
}

QVGenericVideoDecoder::~QVGenericVideoDecoder() {
  delete m_decoder;
  delete m_videoData;
  delete m_audioData;
}

QVString QVGenericVideoDecoder::GetAndRefreshWorkingFolder(const QVString& root,
                                                           const QVString&) {
  // The root is used as it is; no folder is created or cleared, and the media file plays no part.
  return root;
}

QVErrorCodeEnum QVGenericVideoDecoder::GetVideoDataAtTime(unsigned char* buffer, int bufferSize,
                                                          double seconds, bool force,
                                                          IQVMouseHighlightData* highlight) {
  // A time before the start is read as tick 0, so a negative clip time coming from a timeline
  // position before the first clip asks for the start of the file.
  return m_decoder->GetVideoDataAtTime(buffer, bufferSize, SecondsToNS100(seconds), force,
                                       highlight);
}

QVErrorCodeEnum QVGenericVideoDecoder::GetVideoDetails(IQVVideoDecoderData* video,
                                                       IQVAudioDecoderData* audio) {
  // The video details are mandatory, the audio details optional.
  if (!video) {
    QV_ASSERT_FAILED("No video data");
    return kQVErrFailed;
  }
  *video = *m_videoData;
  if (audio) *audio = *m_audioData;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericVideoDecoder::GetVideoDetailsAtTime(double, IQVVideoDecoderData*,
                                                             IQVAudioDecoderData*) {
  QV_ASSERT_FAILED("QVGenericVideoDecoder::GetVideoDetailsAtTime Not Implemented");
  return kQVErrFailed;
}

int16_t QVGenericVideoDecoder::IsInPreviewMode() { return m_decoder->IsInPreviewMode(); }

void QVGenericVideoDecoder::SetMouseOverlay(int16_t on) {
  if (!m_decoder) {
    QV_ASSERT_FAILED("!mDecoder in SetMouseOverlay");
    return;
  }
  m_decoder->SetMouseOverlay(on);
}

QVErrorCodeEnum QVGenericVideoDecoder::Play() {
  // A decoder without play controls is left alone and the call still reports success, so callers
  // can treat all formats alike. Pause, Stop and SeekTo follow the same rule.
  if (IQVMediaControl* control = MediaControl(m_decoder)) control->Play();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericVideoDecoder::Pause() {
  if (IQVMediaControl* control = MediaControl(m_decoder)) control->Pause();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericVideoDecoder::Stop() {
  if (IQVMediaControl* control = MediaControl(m_decoder)) control->Stop();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericVideoDecoder::SeekTo(int positionMS) {
  // The position stays in milliseconds here, unlike the tick values used for reading frames.
  if (IQVMediaControl* control = MediaControl(m_decoder)) control->SeekTo(positionMS);
  return kQVErrSuccess;
}

void QVGenericVideoDecoder::SetParam(int param, int value) {
  if (IQVMediaControl* control = MediaControl(m_decoder)) control->SetParam(param, value);
}

void QVGenericVideoDecoder::StopDecodingAhead() {
  // Acts only on decoders derived from QVMediaDecoder; for others there is nothing to stop.
  if (auto* frames = dynamic_cast<QVMediaDecoder*>(m_decoder)) frames->StopDecodingAhead();
}

bool QVGenericVideoDecoder::IsDecodingAheadForTesting() const {
  const auto* frames = dynamic_cast<const QVMediaDecoder*>(m_decoder);
  return frames != nullptr && frames->IsDecodingAheadForTesting();
}

QVErrorCodeEnum QVGenericVideoDecoder::Reload() {
  QV_ASSERT_FAILED("QVGenericVideoDecoder::Reload not Implemented");
  return kQVErrFailed;
}

QVErrorCodeEnum QVGenericVideoDecoder::EnterPreviewMode(const std::map<double, double>& ranges) {
  std::map<uint64_t, uint64_t> ticks;
  // Ranges are keyed by their start tick and emplace keeps the first of equal keys. Starts of -1.0
  // and 0.0 both become 0, so only the range from -1.0, which comes first in the map, survives.
  for (const auto& [start, end] : ranges) ticks.emplace(SecondsToNS100(start), SecondsToNS100(end));
  return m_decoder->EnterPreviewMode(ticks);
}

QVErrorCodeEnum QVGenericVideoDecoder::EndPreviewMode() { return m_decoder->EndPreviewMode(); }

QVErrorCodeEnum QVGenericVideoDecoder::GetMousePointerData(
    std::map<int32_t, QVRDMP4MousePointerData*>* cursors,
    std::map<uint64_t, QVRDMP4MouseData>* positions) {
  return m_decoder->GetMousePointerData(cursors, positions);
}

QVErrorCodeEnum QVGenericVideoDecoder::GetCtrlKeyData(
    std::map<uint64_t, QVRDMP4CtrlKeyData>* keys) {
  return m_decoder->GetCtrlKeyData(keys);
}

QVErrorCodeEnum QVGenericVideoDecoder::GetExtractedAudioType(QVAudioResourceTypeEnum& type) {
  // A separate audio file takes precedence even when the video has sound of its own, the same
  // choice ExtractAudio makes. `type` is not written when there is no sound.
  const bool separateFile = !m_audioData->m_audioFilePath.IsEmpty();
  if (!m_audioData->m_hasAudio && !separateFile) return kQVErrFailed;
  type = separateFile ? kQVAudioResourceTypeCopied : kQVAudioResourceTypeDecoded;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericVideoDecoder::ExtractAudio(const QVString& outputFile,
                                                    IQVGeneralProgressCallBack* progress) {
  const QVString& audioFile = m_audioData->m_audioFilePath;
  // No sound has its own code here, so a caller can tell it from a failed copy or decode.
  if (!m_audioData->m_hasAudio && audioFile.IsEmpty()) return kQVErrNoAudio;
  if (!audioFile.IsEmpty()) {
    // A failed copy leaves no sound for the caller: report it rather than success.
    if (!QVFileUtil::FileCopy(audioFile, outputFile, false)) {
      QV_LOG("ExtractAudio: copy of '%s' to '%s' failed", audioFile.GetUTF8String().c_str(),
             outputFile.GetUTF8String().c_str());
      return kQVErrFailed;
    }
    return kQVErrSuccess;
  }
  return WriteDecodedAudio(outputFile, progress);
}

// Writes a provisional header, appends decoded packets until the decoder reports the end, then
// updates the header with the byte count. Errors and cancelling end the loop but still pass
// through that last step, so the header fits whatever was written. The partial file is not deleted
// here.
QVErrorCodeEnum QVGenericVideoDecoder::WriteDecodedAudio(const QVString& outputFile,
                                                         IQVGeneralProgressCallBack* progress) {
  std::unique_ptr<IQVStream> stream(
      QVStreamUtil::CreateFileStreamWrite(outputFile, 10, 0x3F3F3F3F, 0x3F3F3F3F));
  if (!stream) {
    QV_ASSERT_FAILED("");
    return kQVErrFailed;
  }
  QVWAVExporter::WriteWaveHeader(stream.get(), m_audioData->m_sampleRate,
                                 m_audioData->m_numChannels);
  if (progress) {
    progress->Reset();
    progress->Start("kQVExtractingAudio", 100, false);
  }

  QVErrorCodeEnum result = kQVErrSuccess;
  uint64_t totalBytes = 0;
  std::vector<unsigned char> buffer;
  // Widened before adding, so the extra 10 bytes cannot overflow a 32-bit size. A packet size of
  // 4096 gives 4106; a size of 0 gives 10, which the check below rejects.
  const int64_t bufferSize = static_cast<int64_t>(m_audioData->m_maxPacketSize) + 10;
  try {
    // Thrown on purpose, to send an unusable packet size down the same path as a failed
    // allocation.
    if (bufferSize <= 10) throw std::bad_alloc();
    buffer.resize(static_cast<size_t>(bufferSize));
  } catch (const std::bad_alloc&) {
    QV_ASSERT_FAILED("Failed to allocate buffer memory");
    result = kQVErrFailed;
  }

  const int64_t packetCount = m_audioData->m_packetCount;
  for (int64_t packets = 0; result == kQVErrSuccess && !buffer.empty();) {
    int32_t got = 0;
    const QVErrorCodeEnum read =
        m_decoder->GetNextAudioData(buffer.data(), static_cast<int32_t>(bufferSize), got);
    // The end of the media is not an error, and that last read may still deliver data; it is
    // written before the loop is left further down.
    if (read != kQVErrSuccess && read != kQVErrEndOfMedia) {
      QV_ASSERT_FAILED("Audio Stream Decoding Issue");
      result = kQVErrFailed;
      break;
    }
    // A count of zero or less writes nothing, and the loop carries on with the next packet.
    const uint64_t bytes = got > 0 ? static_cast<uint64_t>(got) : 0;
    const uint64_t written = bytes ? stream->Write(buffer.data(), bytes) : 0;
    // Only what reached the file is counted, so the header matches the data.
    totalBytes += written;
    if (written != bytes) {
      QV_ASSERT_FAILED("Incorrect copy");
      result = kQVErrFailed;
      break;
    }
    if (read == kQVErrEndOfMedia) break;
    ++packets;
    if (!progress) continue;
    // Looked at once per packet, after its data is written, so cancelling never cuts a packet
    // short.
    if (progress->IsCancelled()) {
      result = kQVErrCancelled;
      break;
    }
    // A decoder that reports no packet count gets no percentage rather than a division by 0.
    const double percent = packetCount > 0 ? packets * (100.0 / packetCount) : 0.0;
    // With 200 packets expected, the 50th gives 50 * (100.0 / 200) = 25. The cap covers a decoder
    // that delivers more than it announced: 210 packets would give 105.
    progress->SetProgress(static_cast<int>(std::min(percent, 100.0)));
  }

  QVWAVExporter::UpdateWaveHeader(stream.get(), totalBytes);
  stream->Seek(0, kQVSeekFromEnd);
  stream->Flush();
  stream->Close();
  return result;
}
