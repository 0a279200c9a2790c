#include "QVTNBrandingAudio.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVMP4Decoder.h"
#include "QVMP4DecoderCreationException.h"

#include "IQVStream.h"
#include "QVErrorCodeEnum.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVWAVHeader.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kLargestDataBytes = 0xFFFFFFFFull - 36;

// The decoded sound of the video, written as 16-bit PCM; false when there is none.
bool ExtractSound(const QVPath& videoPath, const QVPath& wavPath) {
  const std::string path = videoPath.GetUTF8Path();
  std::unique_ptr<QVMP4Decoder> decoder;
  try {
    decoder = std::make_unique<QVMP4Decoder>(IQVMediaDecoder::QVMediaDecoderMode(2), QVString(),
                                             videoPath.GetPathString(),
                                             IQVMediaDecoder::kQVVideoFourCC24Bit, false);
  } catch (const QVMP4DecoderCreationException&) {
    QV_LOG("QVTNBrandingAudio: '%s' cannot be decoded", path.c_str());
    return false;
  }
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  if (decoder->GetMediaDetails(&video, &audio) != kQVErrSuccess || !audio.m_hasAudio ||
      audio.m_sampleRate <= 0 || audio.m_numChannels <= 0 || audio.m_maxPacketSize <= 0) {
    QV_LOG("QVTNBrandingAudio: '%s' has no sound", path.c_str());
    return false;
  }
  // Written as it is decoded, a packet at a time, so a long video's sound is never held
  // whole; the header's size is set once the sound has ended. A write that does not finish
  // leaves no file.
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(wavPath));
  const auto header = [&](uint64_t dataBytes) {
    return WriteWAVEheaderToStream(stream.get(), static_cast<uint32_t>(audio.m_sampleRate),
                                   static_cast<uint16_t>(audio.m_numChannels),
                                   static_cast<uint32_t>(dataBytes));
  };
  bool written = stream && header(0);
  uint64_t dataBytes = 0;
  std::vector<uint8_t> packet(static_cast<size_t>(audio.m_maxPacketSize));
  while (written) {
    int32_t got = 0;
    const QVErrorCodeEnum result =
        decoder->GetNextAudioData(packet.data(), static_cast<int32_t>(packet.size()), got);
    if (result == kQVErrEndOfMedia) break;
    if (result != kQVErrSuccess) {
      QV_LOG("QVTNBrandingAudio: decoding the sound of '%s' failed", path.c_str());
      return false;
    }
    const auto bytes = static_cast<uint64_t>(std::max(got, 0));
    dataBytes += bytes;
    if (dataBytes > kLargestDataBytes) {
      QV_LOG("QVTNBrandingAudio: the sound of '%s' is too long for a WAV file", path.c_str());
      return false;
    }
    written = stream->Write(packet.data(), bytes) == bytes;
  }
  written = written && stream->Seek(0, kQVSeekFromStart) && header(dataBytes) && stream->Close();
  if (!written) QV_LOG("QVTNBrandingAudio: cannot write '%s'", wavPath.GetUTF8Path().c_str());
  return written;
}

}  // namespace

QVString QVTNGetBrandingAudioFile(const QVPath& videoPath, bool installedTheme) {
  if (installedTheme) {
    const QVString beside = QVTNUtils::ReplaceExtension(videoPath.GetPathString(), "mp4", "wav");
    // A name whose extension is not "mp4" in that case leaves the path unchanged: the video
    // itself is no WAV file.
    if (beside != videoPath.GetPathString() && QVFileUtil::Exists(beside)) return beside;
  }
  if (!QVFileUtil::Exists(videoPath)) return QVString();

  // A video replaced under the same name (another size or time) gets its sound anew.
  const std::string path = videoPath.GetUTF8Path();
  char name[96];
  std::snprintf(name, sizeof(name), "branding-audio-%016llx-%llu-%llu.wav",
                static_cast<unsigned long long>(std::hash<std::string>()(path)),
                static_cast<unsigned long long>(QVFileUtil::GetFileSize(videoPath)),
                static_cast<unsigned long long>(
                    QVFileUtil::GetFileModificationDate(videoPath).GetTime()));
  QVPath extracted = QVFileUtil::GetSessionTempFolder();
  extracted.Append(name);
  if (QVFileUtil::Exists(extracted)) return extracted.GetPathString();
  return ExtractSound(videoPath, extracted) ? extracted.GetPathString() : QVString();
}
