/*
 * Decodes the video frames and sound of an MP4 file through a QVMP4FileReader. The constructor
 * opens the reader, copies its facts into the base class's detail records and has the key frame
 * and frame time tables populated; where these come from the file, one packet scan serves both. A
 * request for a given frame uses the key frame table to choose where decoding starts, while
 * sequential video and audio reads go straight to the reader. Any failure while opening ends in a
 * QVMP4DecoderCreationException.
 */
#include "QVMP4Decoder.h"

#include "QVMP4DecoderCreationException.h"
#include "detail/QVMP4FileReader.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "QVLogger.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Keeps the end of the media (61) apart from real failures, so a caller can tell a finished read
// from a broken one.
QVErrorCodeEnum ToResult(int result) {
  switch (result) {
    case 0:
      return kQVErrSuccess;
    case 61:
      return kQVErrEndOfMedia;
    default:
      return kQVErrFailed;
  }
}

}  // namespace

QVMP4Decoder::QVMP4Decoder(QVMediaDecoderMode, const QVString& workingFolder,
                           const QVString& filePath, QVVideoFourCharacterCode fourCC,
                           bool keepLastFrame)
    : QVMediaDecoder(workingFolder, filePath, fourCC) {
  const std::string path = filePath.GetUTF8String();
  std::string error;
  m_reader = QVMP4FileReader::Open(path, GetBitsPerPixel(fourCC), error);
  if (!m_reader) {
    QV_LOG("QVMP4Decoder: %s", error.c_str());
    throw QVMP4DecoderCreationException(error);
  }
  const QVMP4FileInfo& info = m_reader->GetInfo();
  // Multiplied in 64 bits so that the limit test itself cannot wrap: 30000 x 30000 pixels at 3
  // bytes is 2,700,000,000, above the 32-bit limit of 2,147,483,647. The test must stay ahead of
  // FillDetails, which computes the same product in 32 bits.
  const int64_t frameBytes =
      int64_t{info.width} * info.height * (GetBitsPerPixel(fourCC) / 8);
  if (frameBytes > std::numeric_limits<int32_t>::max()) {
    QV_LOG("QVMP4Decoder: the frames of '%s' (%dx%d) are too large", path.c_str(), info.width,
           info.height);
    throw QVMP4DecoderCreationException();
  }
  FillDetails();
  if (PopulateKeyFrames() != kQVErrSuccess || PopulateFrameTimeStamps() != kQVErrSuccess) {
    throw QVMP4DecoderCreationException();
  }
  // Both tables must be filled by now: m_scanned stays true, so ScanPackets would not refill the
  // list.
  m_packets = std::vector<QVMP4VideoPacket>();  // only the opening needs them
  // A cache written by another version could hold tables of different lengths; the key
  // frames are then only a guide and a seek starts from the first frame.
  const IQVVideoDecoderData& video = *m_videoDetails;
  if (video.m_keyFrameNumbers.size() == video.m_keyFrameTimes.size()) {
    // Held as a vector so that a key frame's time is found by the index of its number.
    m_keyTimes.assign(video.m_keyFrameTimes.begin(), video.m_keyFrameTimes.end());
  }
  if (keepLastFrame) {
    m_keepLastFrame = 1;
    UpdateCacheLastDecodedFrameDetails();
  }
}

// The call belongs here because m_reader and this class's overrides still exist while this body
// runs; in the base destructor both would be gone.
QVMP4Decoder::~QVMP4Decoder() { DoPreDestructOperations(); }

void QVMP4Decoder::FillDetails() {
  const QVMP4FileInfo& info = m_reader->GetInfo();
  IQVVideoDecoderData& video = *m_videoDetails;
  video.m_width = info.width;
  video.m_height = info.height;
  video.m_bitsPerPixel = GetBitsPerPixel(m_fourCC);
  video.m_frameRate = info.frameRate;
  video.m_durationSec = info.durationSec;
  video.m_frameCount = info.frameCount;
  video.m_frameSizeBytes = info.width * info.height * (video.m_bitsPerPixel / 8);
  // An evenly spaced file leaves both flags as the base class set them.
  if (!info.evenlySpaced) {
    video.m_isConstantFrameRate = false;
    m_skipFrameTimeStamps = false;
  }

  IQVAudioDecoderData& audio = *m_audioDetails;
  audio.m_hasAudio = info.hasAudio;
  if (info.hasAudio) {
    audio.m_sampleRate = info.sampleRate;
    audio.m_numChannels = info.channels;
    audio.m_packetCount = info.audioPacketCount;
    audio.m_durationSec = info.audioDurationSec;
    audio.m_bitsPerSample = 16;
    audio.m_maxPacketSize = info.maxAudioPacketBytes;
    // The reader held rate and channels to what a sound can be; the product fits 32 bits.
    audio.m_bytesPerSecond = static_cast<int32_t>(int64_t{info.sampleRate} * info.channels * 2);
  }
}

// One pass over the packets: the key frames are numbered by their place in presentation
// order, which is the order of the packets' times.
QVErrorCodeEnum QVMP4Decoder::PopulateKeyFramesFromVideo() {
  if (!ScanPackets()) {
    return kQVErrFailed;
  }
  IQVVideoDecoderData& video = *m_videoDetails;
  video.m_keyFrameNumbers.clear();
  video.m_keyFrameTimes.clear();
  for (const QVMP4KeyFrame& key : QVMP4KeyFramesOf(m_packets)) {
    video.m_keyFrameNumbers.push_back(static_cast<int32_t>(key.frame));
    video.m_keyFrameTimes.insert(key.timeNS100);
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMP4Decoder::PopulateFrameTimeStampsFromVideo() {
  if (!ScanPackets()) {
    return kQVErrFailed;
  }
  for (const QVMP4VideoPacket& packet : m_packets) {
    m_videoDetails->m_frameTimes.emplace(packet.timeNS100, 0);
  }
  return kQVErrSuccess;
}

// Both tables come from the same pass over the packets; it is made once per opening.
bool QVMP4Decoder::ScanPackets() {
  if (m_scanned) {
    return true;
  }
  m_packets.clear();
  // A failed scan leaves m_scanned false, so the next call empties the list and reads the packets
  // again.
  m_scanned = m_reader->ScanVideoPackets(m_packets);
  return m_scanned;
}

// Starts at the last key frame not after the wanted frame and passes the reader the distance left
// to decode. With key frames 0, 30 and 60, frame 45 gives key frame 30 and distance 15, and frame
// 30 gives distance 0. Without usable key times, or for a frame before the first key frame, it
// starts from time 0 and the distance is the frame number itself.
QVErrorCodeEnum QVMP4Decoder::GetVideoDataForFrameInternal(unsigned char* buffer, int32_t size,
                                                           int64_t frame) {
  if (!buffer || size < m_videoDetails->m_frameSizeBytes) {
    return kQVErrFailed;
  }
  const std::vector<int32_t>& keys = m_videoDetails->m_keyFrameNumbers;
  uint64_t keyTime = 0;
  int64_t keyFrame = 0;
  if (!m_keyTimes.empty()) {
    // Finds the first key frame beyond the wanted one, so the entry before it is the start. The
    // search relies on the numbers being in ascending order.
    const auto after = std::upper_bound(keys.begin(), keys.end(), frame,
                                        [](int64_t f, int32_t key) { return f < key; });
    if (after != keys.begin()) {
      const size_t index = static_cast<size_t>(after - keys.begin()) - 1;
      keyFrame = keys[index];
      keyTime = m_keyTimes[index];
    }
  }
  return ToResult(m_reader->SeekAndDecode(keyTime, frame - keyFrame, buffer));
}

QVErrorCodeEnum QVMP4Decoder::DecodeVideoData(QVProcessStateInfo, unsigned char* buffer) {
  return ToResult(m_reader->DecodeNextFrame(buffer));
}

QVErrorCodeEnum QVMP4Decoder::GetNextAudioData(unsigned char* buffer, int32_t size,
                                               int32_t& got) {
  // Cleared before the null check, so a refused call also reports nothing received.
  got = 0;
  if (!buffer) {
    return kQVErrFailed;
  }
  return ToResult(m_reader->DecodeNextAudio(buffer, size, got));
}
