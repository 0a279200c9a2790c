// What the video renderer reports to the UI core, all on the UI thread. The slot order is fixed.
#pragma once

class IQVTNVideoRendererCallback {
 public:
  virtual void OnPlayheadChanged() = 0;                    // every tick; after a seek the trims moved
  virtual void OnPlaybackFinished() = 0;                   // playback reached the end
  // A cancelled publish left no file of its own, whatever `succeeded` says (a cancel that
  // stopped the loop cleanly reports true there): only (false, true) means a new video.
  virtual void OnPublishFinished(bool cancelled, bool succeeded) = 0;
  virtual void OnPublishProgress(int percent) = 0;
  virtual void OnRendererEvent(int event) = 0;             // never sent by the renderer
  virtual void OnPanZoomEnabled(bool presentation, bool presenter) = 0;
  virtual void OnAudioReloaded() = 0;                      // after ReloadAudio

 protected:
  ~IQVTNVideoRendererCallback() = default;
};
