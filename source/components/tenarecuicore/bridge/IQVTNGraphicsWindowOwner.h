// The owner of the graphics window in which the video renderer draws, as the UI's host
// functions reach it: bounds as {left, top, right, bottom}, and the folder picker shown over
// the main window; and the tray's recording controls for a page that stands in for the tray.
// The slot order is fixed.
#pragma once

#include "QVIntRect.h"
#include "QVString.h"

#include <cstdint>

class IQVTNGraphicsWindowOwner {
 public:
  virtual void SetGraphicsWindowBounds(const QVIntRect& bounds) = 0;
  virtual void SetGraphicsWindowVisible(const bool& visible, const QVIntRect& bounds) = 0;
  // The chosen folder; empty when the user cancels.
  virtual QVString BrowseForFolder(const QVString& startFolder, const QVString& title,
                                   const QVString& dialogIdentity) = 0;
  // The milliseconds the running recording has recorded since it (or its continuation)
  // started; -1 while none runs.
  virtual int64_t GetRecordedMS() = 0;
  // The tray menu's Pause and the tray icon's click (End). False when the recording is too
  // short to end, which the tray refuses without a word.
  virtual bool PauseCaptureFromPage() = 0;
  virtual bool EndCaptureFromPage() = 0;
  // The chosen file of the QVTNResourceType `resourceType` (0 images, 1 MP4 videos, 2 text files); empty
  // when the user cancels.
  virtual QVString BrowseForFile(const QVString& startFolder, const QVString& title,
                                 int resourceType) = 0;

 protected:
  ~IQVTNGraphicsWindowOwner() = default;
};
