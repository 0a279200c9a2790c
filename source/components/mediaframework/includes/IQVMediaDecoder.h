// The frame-decoder interface through which the system reads recorded and published
// media: a decoded frame for any time, audio by packet or by duration, the side data of
// recorded MP4 files and a preview mode for smooth playback. The caller owns the decoder
// and deletes it through this interface.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"

#include <cstdint>
#include <map>

class IQVAudioDecoderData;
class IQVVideoDecoderData;
class QVRDMP4MousePointerData;
// Records of the MP4 library (per-time mouse position, control-key state, the mouse
// highlight its decoders draw); this library only passes them through.
struct QVRDMP4MouseData;
struct QVRDMP4CtrlKeyData;
class IQVMouseHighlightData;

class QVMEDIAFRAMEWORK_EXPORT IQVMediaDecoder {
 public:
  // Pixel layout of decoded frames: 1 is 24 bits a pixel, every other value 32.
  enum QVVideoFourCharacterCode : int32_t {
    kQVVideoFourCC24Bit = 1,
    kQVVideoFourCC32Bit = 2,
  };
  // Handed to the concrete decoders' constructors; its values are theirs (callers pass 2).
  enum QVMediaDecoderMode : int32_t {};

  virtual ~IQVMediaDecoder();

  virtual QVErrorCodeEnum GetMediaDetails(IQVVideoDecoderData* video,
                                          IQVAudioDecoderData* audio) = 0;
  // `timeNS100` in 100-ns units from the start of the media.
  virtual QVErrorCodeEnum GetVideoDataAtTime(unsigned char* buffer, int32_t size,
                                             uint64_t timeNS100, bool force,
                                             IQVMouseHighlightData* highlight) = 0;
  // The next audio packet; `got` receives its size. 61 at the end of the stream.
  virtual QVErrorCodeEnum GetNextAudioData(unsigned char* buffer, int32_t size,
                                           int32_t& got) = 0;
  virtual QVErrorCodeEnum GetAudioDataForDuration(unsigned char* buffer, int32_t size,
                                                  int32_t& got, float seconds) = 0;
  virtual QVErrorCodeEnum GetMousePointerData(
      std::map<int32_t, QVRDMP4MousePointerData*>* cursors,
      std::map<uint64_t, QVRDMP4MouseData>* positions) = 0;
  virtual QVErrorCodeEnum GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>* keys) = 0;
  // `ranges`: start time -> end time (100 ns) of each stretch the playback will cover.
  virtual QVErrorCodeEnum EnterPreviewMode(const std::map<uint64_t, uint64_t>& ranges) = 0;
  virtual QVErrorCodeEnum EndPreviewMode() = 0;
  virtual int16_t IsInPreviewMode() = 0;
  virtual void SetMouseOverlay(int16_t on) = 0;
};
