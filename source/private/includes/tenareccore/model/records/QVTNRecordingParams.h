// The settings of one recording: which captures and trackers run, their sizes and frame
// rates. The context holds one; the UI core copies it, fills one recording's choices and
// hands it to the controller.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPublicUtils.h"
#include "QVString.h"
#include "QVUINTSize.h"

#include <cstdint>

class TENARECCORE_EXPORT QVTNRecordingParams {
 public:
  QVTNRecordingParams();
  QVTNRecordingParams(const QVTNRecordingParams& other);
  QVTNRecordingParams& operator=(const QVTNRecordingParams& other);
  ~QVTNRecordingParams();

  bool m_presentationAudio = false;   // microphone recorded with the screen
  bool m_presentationCapture = true;  // screen recorded
  bool m_presenterCapture = true;     // camera recorded
  bool m_presentationTrackPPT = true;
  bool m_presentationTrackApp = true;
  bool m_switchResolution = true;     // display resolution switched while recording
  bool m_closedCaption = false;       // carried for the UI core, not read by the core
  QVString m_projectName;             // of a new recording; the folder is numbered from it
  int32_t m_projectNumber = 0;        // carried for the UI core, not read by the core
  QVString m_projectLocation;         // empty: the project base folder of the preferences
  QVUINTSize m_presenterCaptureSize = QVPublicUtils::GetNewProjectSize(true);
  unsigned m_presenterMaxFPS = 15;
  unsigned m_presenterMinFPS = 10;
  QVUINTSize m_presentationCaptureSize = QVPublicUtils::GetNewProjectSize(true);
  unsigned m_presentationFPS = 10;
  QVUINTSize m_projectVideoSize;      // 0 x 0
  QVString m_cameraName;              // empty: the first camera
  int m_audioDeviceID = -1;           // -1: none
  QVUINTSize m_preferredSystemRecResolution = QVPublicUtils::GetNewProjectSize(true);
  unsigned m_recordAtTimeMS = 0;
};
