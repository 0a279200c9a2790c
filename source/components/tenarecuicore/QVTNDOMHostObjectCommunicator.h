// The UI bridge's keeper of the pan-zoom editor's still images and keys. The video renderer
// sets them on the user-interface thread; the UI reads them from there. The images are kept
// as blue-green-red-alpha copies (alpha 255), the form the UI's image objects take.
#pragma once

#include "IQVTNMiniDomHostObjectCommunicator.h"
#include "TenarecUICoreExport.h"

#include "tenareccore/QVTNPanZoomEntry.h"

#include <cstdint>
#include <vector>

class TENARECUICORE_EXPORT QVTNDOMHostObjectCommunicator
    : public IQVTNMiniDomHostObjectCommunicator {
 public:
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4 bytes, top row first
  };

  QVTNDOMHostObjectCommunicator();
  ~QVTNDOMHostObjectCommunicator();
  QVTNDOMHostObjectCommunicator(const QVTNDOMHostObjectCommunicator&) = delete;
  QVTNDOMHostObjectCommunicator& operator=(const QVTNDOMHostObjectCommunicator&) = delete;

  void SetPresentationImageSize(const int& width, const int& height) override;
  void SetPresentationImageBuffer(const unsigned char* buffer) override;
  void SetPresenterImageSize(const int& width, const int& height) override;
  void SetPresenterImageBuffer(const unsigned char* buffer) override;
  void SetPresentationPanZoom(const QVTNPanZoomEntry& entry) override;
  void SetPresenterPanZoom(const QVTNPanZoomEntry& entry) override;

  const Image& GetPresentationImage() const { return m_presentationImage; }
  const Image& GetPresenterImage() const { return m_presenterImage; }
  const QVTNPanZoomEntry& GetPresentationPanZoom() const { return m_presentationPanZoom; }
  const QVTNPanZoomEntry& GetPresenterPanZoom() const { return m_presenterPanZoom; }

 private:
  static void SetSize(Image& image, int width, int height);
  static void CopyBGRToBGRA(Image& image, const unsigned char* buffer);

  Image m_presentationImage;
  Image m_presenterImage;
  QVTNPanZoomEntry m_presentationPanZoom;
  QVTNPanZoomEntry m_presenterPanZoom;
};
