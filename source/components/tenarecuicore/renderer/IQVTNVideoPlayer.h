// How the UI bridge and the application shell drive the preview player and publish renderer.
// The slot order is fixed; the destructor is the last slot.
#pragma once

#include "QVUINTSize.h"

class IQVGeneralProgressCallBack;

class IQVTNVideoPlayer {
 public:
  virtual void Play() = 0;                                  // state 2 -> 1
  virtual void Pause() = 0;                                 // state 1 or 2 -> 2, keeps the playhead
  virtual void Stop() = 0;                                  // state 1 -> 2
  virtual void Seek(unsigned ms) = 0;                       // state 1 or 2
  virtual void BeginSeek() = 0;
  virtual void EndSeek() = 0;
  virtual void RenderFrame(bool force) = 0;                 // draws nothing in states 3 and 4
  virtual void SetPublishSize(const QVUINTSize& size) = 0;
  virtual void SetPublishQuality(int quality) = 0;
  virtual void StartPublish() = 0;                          // state 2 -> 3
  virtual void CancelPublish() = 0;                         // state 3
  virtual int& GetCurrentTimeMS() = 0;
  virtual void SetPanZoomPreviewMode(bool on) = 0;
  virtual void RefreshPanZoom(bool force) = 0;
  virtual void LoadBrandingIcons() = 0;
  virtual void LoadBackground() = 0;
  virtual void ReloadSources() = 0;
  virtual void ReloadAudio(IQVGeneralProgressCallBack* progress) = 0;
  virtual void SetMouseOverlay(bool on) = 0;
  virtual void Redraw() = 0;
  virtual void GetAudioThumbnail(void** buffer, int* count) = 0;
  virtual void RestoreScreenRendering() = 0;
  virtual ~IQVTNVideoPlayer() = default;
};
