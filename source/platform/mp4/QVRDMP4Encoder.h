// The recorded-MP4 writer: the MP4 of QVMP4Writer plus the recording's mouse and
// control-key states in the side-data file beside it (QVRDMP4SideData.h), both written
// under temporary names and named together at EndWriting. A recording folder holds
// "SubRecordingVideo.mp4", "SubRecordingVideo.mousedata" and, when sound was recorded
// beside the video, "SubAudioData.wav".
#pragma once

#include "QVMP4EncoderExport.h"
#include "QVMP4Writer.h"
#include "QVRDMP4SideDataWriter.h"

class QVMP4ENCODER_EXPORT QVRDMP4Encoder : public QVMP4Writer {
 public:
  // The flags as QVMP4Writer's.
  QVRDMP4Encoder(bool indexAtFront, bool bottomUpFrames, bool withAudio);
  ~QVRDMP4Encoder() override;

  // Before BeginWriting: a live recording, which a crash, a kill or a full disk must not
  // take away. Both files are written at their names from the start, the MP4 in fragments
  // of at most 1 s (an ordinary MP4 once EndWriting completes it), the side data record by
  // record; neither is removed when anything fails or the writing is aborted.
  void SetLiveRecording(bool live);

  // 0 when stored; 39 outside BeginWriting…EndWriting; 1 when the side data cannot be
  // written.
  QVErrorCodeEnum WriteMouseDataSample(unsigned char* cursorBits, uint32_t size,
                                       int32_t bitsPerPixel, uint64_t time, QVIntRect bounds,
                                       QVPoint hotSpot, QVMouseButtonEnum button,
                                       uint32_t clickCount, int16_t show) override;
  QVErrorCodeEnum WriteCtrlKeyDataSample(int16_t pressed, uint64_t time) override;
  // Also opens the side-data file; when that fails the MP4 is discarded and the result is 1.
  QVErrorCodeEnum BeginWriting(IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
                               IQVMuxerSettings* muxer) override;
  // Completes the MP4, then the side data (discarded when the MP4 fails or was aborted).
  // 1 when either fails.
  QVErrorCodeEnum EndWriting() override;

 private:
  QVRDMP4SideDataWriter m_sideData;
  bool m_sideDataFailed = false;
  bool m_live = false;
};
