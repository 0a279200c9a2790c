// Random access by time to the frames of a WMV file, decoded by the Windows Media
// synchronous reader to 24-bit blue-green-red with the top row first. Keeps the two most
// recent frames, steps forward for short moves and re-seeks for long or backward ones.
#pragma once

#include "IQVMediaControl.h"
#include "QVDShowGraphMediaControl.h"
#include "QVWindowsMediaExport.h"
#include "wmsdk.h"

#include "IQVMediaDecoder.h"

#include "QVString.h"

#include <vector>

class QVWINDOWSMEDIA_EXPORT QVWMVDecoder : public IQVMediaDecoder,
                                           public IQVMediaControl,
                                           public QVDShowGraphMediaControl {
 public:
  // A later request this far past the later held frame re-seeks instead of stepping.
  static constexpr int kStepLimitMS = 800;

  // fourcc must be 1 (24 bits a pixel); the mode is not used. Throws "kQVErrorInternal"
  // when the file cannot be opened or has no readable duration.
  QVWMVDecoder(QVMediaDecoderMode mode, const QVString& path, QVVideoFourCharacterCode fourcc);
  ~QVWMVDecoder() override;
  QVWMVDecoder(const QVWMVDecoder&) = delete;
  QVWMVDecoder& operator=(const QVWMVDecoder&) = delete;

  QVErrorCodeEnum GetMediaDetails(IQVVideoDecoderData* video, IQVAudioDecoderData* audio) override;
  QVErrorCodeEnum GetVideoDataAtTime(unsigned char* buffer, int32_t size, uint64_t timeNS100,
                                     bool force, IQVMouseHighlightData* highlight) override;
  QVErrorCodeEnum GetNextAudioData(unsigned char* buffer, int32_t size, int32_t& got) override;
  QVErrorCodeEnum GetAudioDataForDuration(unsigned char* buffer, int32_t size, int32_t& got,
                                          float seconds) override;
  QVErrorCodeEnum GetMousePointerData(std::map<int32_t, QVRDMP4MousePointerData*>* cursors,
                                      std::map<uint64_t, QVRDMP4MouseData>* positions) override;
  QVErrorCodeEnum GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>* keys) override;
  QVErrorCodeEnum EnterPreviewMode(const std::map<uint64_t, uint64_t>& ranges) override;
  QVErrorCodeEnum EndPreviewMode() override;
  int16_t IsInPreviewMode() override { return 0; }
  void SetMouseOverlay(int16_t) override {}

  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void SeekTo(int positionMS) override;
  void SetParam(int param, int value) override;

 private:
  void Initialize();
  void ReleaseSamples();
  // The next video sample into *sample (null and -1 when there is none).
  HRESULT Fetch(QVComPtr<INSSBuffer>* sample, int* timeMS);
  // A then, unless the reader has reached its end, B.
  void FetchPair();
  void SetRange(QWORD startNS100, LONGLONG durationNS100);
  int DurationMS() const;

  QVString m_path;
  int m_readMode = 1;
  QVComPtr<IWMSyncReader> m_reader;
  QVComPtr<INSSBuffer> m_sampleA;
  QVComPtr<INSSBuffer> m_sampleB;
  int m_timeAMS = -1;
  int m_timeBMS = -1;
  std::vector<unsigned char> m_frameBuffer;
  int m_frameSize = 0;
  int m_width = 0;
  int m_height = 0;
  int m_bitsPerPixel = 0;
  double m_frameRate = 0.0;
  double m_durationSec = 0.0;
  int m_frameCount = 0;
  int m_lastPositionMS = 0;
};

// Null only when allocation fails; a failing construction throws.
QVWINDOWSMEDIA_EXPORT IQVMediaDecoder* GetWMVDecoder(IQVMediaDecoder::QVMediaDecoderMode mode,
                                                     const QVString& path,
                                                     IQVMediaDecoder::QVVideoFourCharacterCode fourcc);
