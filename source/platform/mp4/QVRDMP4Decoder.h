// The decoder of a recording: the recording folder's "SubRecordingVideo.mp4" decoded as
// QVMP4Decoder does, the folder's "SubAudioData.wav" reported as the separate audio file
// when it is there, and the mouse and control-key states of the side-data file beside the
// video (QVRDMP4SideData.h) handed out by time.
#pragma once

#include "QVMP4Decoder.h"
#include "QVMP4EncoderExport.h"
#include "QVRDMP4SideDataReader.h"

#include "QVRDMP4MousePointerData.h"

#include <map>
#include <memory>

class QVMP4ENCODER_EXPORT QVRDMP4Decoder : public QVMP4Decoder {
 public:
  static const char* const kVideoFileName;  // "SubRecordingVideo.mp4"
  static const char* const kAudioFileName;  // "SubAudioData.wav"

  // `filePath` is the recording folder or the video inside it. Throws
  // QVMP4DecoderCreationException as QVMP4Decoder does.
  QVRDMP4Decoder(QVMediaDecoderMode mode, const QVString& workingFolder, const QVString& filePath,
                 QVVideoFourCharacterCode fourCC);
  ~QVRDMP4Decoder() override;

  // Fills the maps given (cursor images by id, which stay this decoder's, and mouse states
  // by time); 1 when the recording has no side data.
  QVErrorCodeEnum GetMousePointerData(std::map<int32_t, QVRDMP4MousePointerData*>* cursors,
                                      std::map<uint64_t, QVRDMP4MouseData>* positions) override;
  // Fills the control-key states by time; 1 when the recording has no side data.
  QVErrorCodeEnum GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>* keys) override;

  // The video file of a recording folder, or `path` itself when it is not a folder.
  static QVString GetRecordingVideoPath(const QVString& path);

 private:
  bool m_hasSideData = false;
  QVRDMP4SideDataReader m_sideData;
  std::map<int32_t, std::unique_ptr<QVRDMP4MousePointerData>> m_cursors;
};
