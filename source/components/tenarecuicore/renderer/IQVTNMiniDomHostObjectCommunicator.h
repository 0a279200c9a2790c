// What the UI's host functions and the video renderer reach the DOM host communicator
// through. The renderer hands over the still images of the two tracks (3-byte
// blue-green-red pictures) and the pan-zoom keys in force; the UI reads the converted
// images and keys and writes its live values. The slot order is fixed.
#pragma once

#include "QVString.h"

#include <cstdint>

class QVTNPanZoomEntry;

class IQVTNMiniDomHostObjectCommunicator {
 public:
  // The last converted presentation image (4 bytes a pixel; null before the first) and its
  // byte count.
  virtual const unsigned char* GetPresentationImageBuffer() = 0;
  virtual int GetPresentationImageBufferSize() = 0;
  // The presentation key in force as "time;;x;;y;;zoom;;speed".
  virtual QVString GetPresentationPanZoom() = 0;
  virtual void LiveUpdatePresentationPanZoom(const float& x, const float& y, const float& zoom) = 0;
  // Reads width x height x 3 bytes of the size set last and converts them at once.
  virtual void SetPresentationImageBuffer(const unsigned char* buffer) = 0;
  virtual void SetPresentationImageSize(const int& width, const int& height) = 0;
  virtual const unsigned char* GetPresenterImageBuffer() = 0;
  virtual int GetPresenterImageBufferSize() = 0;
  virtual QVString GetPresenterPanZoom() = 0;
  virtual void LiveUpdatePresenterPanZoom(const float& x, const float& y, const float& zoom) = 0;
  virtual void SetPresenterImageBuffer(const unsigned char* buffer) = 0;
  virtual void SetPresenterImageSize(const int& width, const int& height) = 0;
  virtual void LiveUpdatePlayhead(int timeMS) = 0;
  virtual void SetGraphicsWindowBounds(const int& x, const int& y, const int& width,
                                       const int& height) = 0;
  virtual void SetGraphicsWindowVisible(const bool& visible, const int& x, const int& y,
                                        const int& width, const int& height) = 0;
  virtual bool GetIsProjectPublished() = 0;
  // Hands the held thumbnail (malloc'd) to the caller and forgets it.
  virtual void GetAudioThumbnail(void** buffer, int* length) = 0;
  virtual QVString BrowseForFolder(const QVString& startFolder, const QVString& title,
                                   const QVString& dialogIdentity) = 0;
  // The tray's recording controls for the page (see IQVTNGraphicsWindowOwner): -1 and
  // false without a window owner.
  virtual int64_t GetRecordedMS() = 0;
  virtual bool PauseCaptureFromPage() = 0;
  virtual bool EndCaptureFromPage() = 0;

  // The keys the renderer composed the current frame with; also called from the publishing
  // thread.
  virtual void SetPresentationPanZoom(const QVTNPanZoomEntry& entry) = 0;
  virtual void SetPresenterPanZoom(const QVTNPanZoomEntry& entry) = 0;
  // The file picker (see IQVTNGraphicsWindowOwner); empty without a window owner.
  virtual QVString BrowseForFile(const QVString& startFolder, const QVString& title,
                                 int resourceType) = 0;
  // The open project's caption file ("ClosedCaption.txt") as it stands, for the page to
  // show its captions; empty without a project or a caption file.
  virtual QVString ReadClosedCaptionFile() = 0;

 protected:
  ~IQVTNMiniDomHostObjectCommunicator() = default;
};
