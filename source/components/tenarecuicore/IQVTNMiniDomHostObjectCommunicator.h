// What the video renderer hands to the UI's pan-zoom editor: the still images of the two
// tracks (3-byte blue-green-red pictures, top row first) and the pan-zoom keys in force.
#pragma once

class QVTNPanZoomEntry;

class IQVTNMiniDomHostObjectCommunicator {
 public:
  virtual void SetPresentationImageSize(const int& width, const int& height) = 0;
  // Reads width x height x 3 bytes of the size set last.
  virtual void SetPresentationImageBuffer(const unsigned char* buffer) = 0;
  virtual void SetPresenterImageSize(const int& width, const int& height) = 0;
  virtual void SetPresenterImageBuffer(const unsigned char* buffer) = 0;
  virtual void SetPresentationPanZoom(const QVTNPanZoomEntry& entry) = 0;
  virtual void SetPresenterPanZoom(const QVTNPanZoomEntry& entry) = 0;

 protected:
  ~IQVTNMiniDomHostObjectCommunicator() = default;
};
