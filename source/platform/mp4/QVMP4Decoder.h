// The frame-accurate decoder of MP4 (and MOV) files: H.264 pictures as packed 24-bit
// blue-green-red (four-character code 1) or 32-bit blue-green-red-alpha rows, top row
// first, and the sound as interleaved 16-bit PCM packets. Frame n is reached by seeking to
// the key frame at or before it and decoding forward; the base decides when decoding on
// from the current position is cheaper and keeps the key-frame and frame-time tables.
#pragma once

#include "QVMP4EncoderExport.h"

#include "QVMediaDecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

class QVMP4FileReader;
struct QVMP4VideoPacket;

class QVMP4ENCODER_EXPORT QVMP4Decoder : public QVMediaDecoder {
 public:
  // Opens `filePath` and fills the details and tables (cached below `workingFolder` unless
  // it is empty). `mode` is accepted for the callers' sake and changes nothing;
  // `keepLastFrame` keeps a copy of the last frame, so a forced repeat needs no seek.
  // Throws QVMP4DecoderCreationException when the file cannot be decoded.
  QVMP4Decoder(QVMediaDecoderMode mode, const QVString& workingFolder, const QVString& filePath,
               QVVideoFourCharacterCode fourCC, bool keepLastFrame);
  ~QVMP4Decoder() override;

  // One packet's PCM; 61 (with nothing) after the last one, and at once for a file
  // without sound.
  QVErrorCodeEnum GetNextAudioData(unsigned char* buffer, int32_t size, int32_t& got) override;

 protected:
  QVErrorCodeEnum PopulateFrameTimeStampsFromVideo() override;

 private:
  QVErrorCodeEnum PopulateKeyFramesFromVideo() override;
  QVErrorCodeEnum GetVideoDataForFrameInternal(unsigned char* buffer, int32_t size,
                                               int64_t frame) override;
  QVErrorCodeEnum DecodeVideoData(QVProcessStateInfo state, unsigned char* buffer) override;

  void FillDetails();
  bool ScanPackets();

  std::unique_ptr<QVMP4FileReader> m_reader;
  std::vector<uint64_t> m_keyTimes;  // the key-frame times in the order of m_keyFrameNumbers
  std::vector<QVMP4VideoPacket> m_packets;  // the packet scan, while the decoder opens
  bool m_scanned = false;
};
