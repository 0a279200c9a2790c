/*
 * Decodes a recording as an ordinary MP4 and adds what lies beside the video. The constructor
 * settles the video's path first, then looks for the sound file and loads the side data. The
 * getters answer from that loaded data and do not go back to the file. A recording without side
 * data can still be decoded; the getters then return an error and leave the caller's maps as they
 * were.
 */
#include "QVRDMP4Decoder.h"

#include "IQVAudioDecoderData.h"

#include "QVFile.h"
#include "QVLogger.h"

const char* const QVRDMP4Decoder::kVideoFileName = "SubRecordingVideo.mp4";
const char* const QVRDMP4Decoder::kAudioFileName = "SubAudioData.wav";

QVString QVRDMP4Decoder::GetRecordingVideoPath(const QVString& path) {
  QVFile file(path);
  if (!file.IsDirectory()) {
    return path;
  }
  file.Append(kVideoFileName);
  return file.GetPathString();
}

QVRDMP4Decoder::QVRDMP4Decoder(QVMediaDecoderMode mode, const QVString& workingFolder,
                               const QVString& filePath, QVVideoFourCharacterCode fourCC)
    : QVMP4Decoder(mode, workingFolder, GetRecordingVideoPath(filePath), fourCC, false) {
  // Starts from the path the base class holds, not from filePath: that may be the recording folder
  // itself, whose parent is the wrong place to look.
  const QVPath video(m_filePath);
  QVFile audio(video.GetParentQVPath());
  audio.Append(kAudioFileName);
  if (audio.Exists() && !audio.IsDirectory()) {
    m_audioDetails->m_audioFilePath = audio.GetPathString();
  }

  const QVPath sideData = QVRDMP4SideData::GetSideDataPath(video);
  m_hasSideData = m_sideData.Read(sideData);
  if (!m_hasSideData) {
    QV_LOG("QVRDMP4Decoder: no side data in '%s'", sideData.GetPathString().GetUTF8String().c_str());
    return;
  }
  // The pointer objects are built once and owned here, so the raw pointers GetMousePointerData
  // hands out last as long as this decoder.
  for (const auto& entry : m_sideData.GetCursorImages()) {
    const QVRDMP4CursorImage& image = entry.second;
    auto cursor = std::make_unique<QVRDMP4MousePointerData>(
        image.m_bits.data(), static_cast<int32_t>(image.m_bits.size()), image.m_width,
        image.m_height, image.m_bitsPerPixel, image.m_hotSpot);
    cursor->m_id = image.m_id;
    m_cursors[entry.first] = std::move(cursor);
  }
}

// Called here because the members above are gone, and virtual calls no longer reach this class,
// once the base destructor runs.
QVRDMP4Decoder::~QVRDMP4Decoder() { DoPreDestructOperations(); }

QVErrorCodeEnum QVRDMP4Decoder::GetMousePointerData(
    std::map<int32_t, QVRDMP4MousePointerData*>* cursors,
    std::map<uint64_t, QVRDMP4MouseData>* positions) {
  if (!m_hasSideData) {
    return kQVErrFailed;
  }
  // Either map may be null when the caller wants only the other one.
  if (cursors) {
    cursors->clear();
    for (const auto& entry : m_cursors) {
      (*cursors)[entry.first] = entry.second.get();
    }
  }
  if (positions) {
    *positions = m_sideData.GetMouseData();
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVRDMP4Decoder::GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>* keys) {
  if (!m_hasSideData) {
    return kQVErrFailed;
  }
  if (keys) {
    *keys = m_sideData.GetCtrlKeyData();
  }
  return kQVErrSuccess;
}
