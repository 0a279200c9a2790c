// The UI bridge's host objects: the store behind the functions the UI calls by name for
// values too large or too frequent for invoke messages. The video renderer hands over the
// pan-zoom editor's still images (converted here to 4-byte pixels) and the keys in force;
// the UI reads them, writes its live values (read by the event handler's timers) and moves
// the graphics window. Owned by the UI core; one communicator serves one player.
#pragma once

#include "renderer/IQVTNMiniDomHostObjectCommunicator.h"
#include "TenarecUICoreExport.h"

#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"

#include "MiniDOM.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

class IQVTNContext;
class IQVTNDomSwfNotifier;
class IQVTNGraphicsWindowOwner;

class TENARECUICORE_EXPORT QVTNDOMHostObjectCommunicator
    : public IQVMiniDomHostObjectCreator,
      public IQVTNMiniDomHostObjectCommunicator {
 public:
  // A converted image: width x height x 4 bytes, top row first.
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
  };

  // The reverse-domain name the host object class is registered under.
  static constexpr const char* kExtensionIdentifier = "org.tenarec.uicore.hostobjects";

  // None of the three is owned. Without a notifier nobody is asked to fetch a frame;
  // without a window owner the window calls go nowhere.
  QVTNDOMHostObjectCommunicator(IQVTNDomSwfNotifier* notifier,
                                IQVTNGraphicsWindowOwner* windowOwner, IQVTNContext* context);
  virtual ~QVTNDOMHostObjectCommunicator();
  QVTNDOMHostObjectCommunicator(const QVTNDOMHostObjectCommunicator&) = delete;
  QVTNDOMHostObjectCommunicator& operator=(const QVTNDOMHostObjectCommunicator&) = delete;

  // The host object class for the player; null when one was made already.
  MiniDOM::ObjectClass* CreateHostObject(QVSWFPlayer* player) override;
  // Index 0 the presentation, 1 the presenter; other indexes do nothing.
  virtual void ConvertAndNotify(int index);
  virtual void ConvertImageBuffer(int index);

  // The new project's context; null raises "kQVErrorInternal" and keeps the old one.
  void SetContext(IQVTNContext* context);

  const unsigned char* GetPresentationImageBuffer() override;
  int GetPresentationImageBufferSize() override;
  QVString GetPresentationPanZoom() override;
  void LiveUpdatePresentationPanZoom(const float& x, const float& y, const float& zoom) override;
  void SetPresentationImageBuffer(const unsigned char* buffer) override;
  void SetPresentationImageSize(const int& width, const int& height) override;
  const unsigned char* GetPresenterImageBuffer() override;
  int GetPresenterImageBufferSize() override;
  QVString GetPresenterPanZoom() override;
  void LiveUpdatePresenterPanZoom(const float& x, const float& y, const float& zoom) override;
  void SetPresenterImageBuffer(const unsigned char* buffer) override;
  void SetPresenterImageSize(const int& width, const int& height) override;
  void LiveUpdatePlayhead(int timeMS) override;
  void SetGraphicsWindowBounds(const int& x, const int& y, const int& width,
                               const int& height) override;
  void SetGraphicsWindowVisible(const bool& visible, const int& x, const int& y,
                                const int& width, const int& height) override;
  bool GetIsProjectPublished() override;
  void GetAudioThumbnail(void** buffer, int* length) override;
  QVString BrowseForFolder(const QVString& startFolder, const QVString& title,
                           const QVString& dialogIdentity) override;
  int64_t GetRecordedMS() override;
  bool PauseCaptureFromPage() override;
  bool EndCaptureFromPage() override;
  QVString BrowseForFile(const QVString& startFolder, const QVString& title,
                         int resourceType) override;
  QVString ReadClosedCaptionFile() override;
  void SetPresentationPanZoom(const QVTNPanZoomEntry& entry) override;
  void SetPresenterPanZoom(const QVTNPanZoomEntry& entry) override;

  // Takes a thumbnail made with malloc, freeing the one held.
  void SetAudioThumbnail(void* buffer, int length);

  // Copies, safe against the publishing thread's writes.
  QVTNPanZoomEntry GetCurrentPresentationPanZoom() const;
  QVTNPanZoomEntry GetCurrentPresenterPanZoom() const;
  QVTNPanZoomEntry GetLivePresentationPanZoom() const;
  QVTNPanZoomEntry GetLivePresenterPanZoom() const;
  // -1 until the UI first sets it.
  int GetLivePlayhead() const { return m_livePlayheadMS; }

  const Image& GetPresentationImage() const { return m_presentation.converted; }
  const Image& GetPresenterImage() const { return m_presenter.converted; }

 private:
  // One track's hand-over: the size announced for the next frame, the renderer's pixels
  // (not owned) and the last conversion. The conversion keeps its own size, so a size
  // announced without a frame never describes bytes that were not converted.
  struct Track {
    int width = 0;
    int height = 0;
    const unsigned char* source = nullptr;
    Image converted;
  };
  struct FreeDeleter {
    void operator()(void* buffer) const { std::free(buffer); }
  };

  Track* TrackAt(int index);
  static const unsigned char* ConvertedBytes(const Track& track);
  static void SetSize(Track& track, int width, int height);
  // A null buffer keeps the last conversion.
  void HandOver(int index, const unsigned char* buffer);
  void UpdateLiveKey(QVTNPanZoomEntry& key, float x, float y, float zoom);

  IQVTNDomSwfNotifier* m_notifier;
  IQVTNGraphicsWindowOwner* m_windowOwner;
  IQVTNContext* m_context;
  std::unique_ptr<MiniDOM::Extension> m_extension;
  bool m_hostObjectMade = false;
  Track m_presentation;
  Track m_presenter;
  // The current keys are written on the publishing thread while the UI may read them.
  mutable std::mutex m_keysMutex;
  QVTNPanZoomEntry m_presentationPanZoom;
  QVTNPanZoomEntry m_presenterPanZoom;
  QVTNPanZoomEntry m_livePresentationPanZoom;
  QVTNPanZoomEntry m_livePresenterPanZoom;
  int m_livePlayheadMS = -1;
  std::unique_ptr<void, FreeDeleter> m_audioThumbnail;
  int m_audioThumbnailLength = 0;
};
