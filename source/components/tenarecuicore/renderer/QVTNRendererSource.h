// One source video of the renderer (the presentation or the presenter track): its media
// manifest, its clip-list decoder and the buffer of the last decoded frame. Owned by the
// renderer.
#pragma once

#include "TenarecUICoreExport.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVLoadTextureParams.h"
#include "QVString.h"

#include <cstdint>
#include <memory>

class IQVGenericVideoDecoder;

enum QVTNRendererSourceKind : int {
  kQVTNRendererSourcePresentation = 1,
  kQVTNRendererSourcePresenter = 2,
};

struct TENARECUICORE_EXPORT QVTNRendererSource {
  QVString m_path;  // the media manifest (".xml")
  std::unique_ptr<IQVGenericVideoDecoder> m_pVideoDecoder;
  std::unique_ptr<unsigned char[]> m_frameBuffer;
  uint32_t m_frameSize = 0;  // width x height x 3
  uint32_t m_capacity = 0;   // bytes allocated for the buffer
  int m_kind = 0;
  IQVVideoDecoderData m_videoDetails;
  IQVAudioDecoderData m_audioDetails;  // filled with the video details, not read
  QVPixelFormatEnum m_pixelFormat = kQVPixelFormatNone;
  int m_lastFetchedTimeMS = -1;

  QVTNRendererSource();
  ~QVTNRendererSource();
  QVTNRendererSource(const QVTNRendererSource&) = delete;
  QVTNRendererSource& operator=(const QVTNRendererSource&) = delete;

  // Sizes the frame buffer for the current video details; it only grows (a larger frame
  // replaces it with one of exactly the new size).
  void UpdateFrameBuffer();
};
