// The owner of the graphics window in which the video renderer draws, as the UI's host
// functions reach it: bounds as {left, top, right, bottom}, and the folder picker shown over
// the main window. The slot order is fixed.
#pragma once

#include "QVIntRect.h"
#include "QVString.h"

class IQVTNGraphicsWindowOwner {
 public:
  virtual void SetGraphicsWindowBounds(const QVIntRect& bounds) = 0;
  virtual void SetGraphicsWindowVisible(const bool& visible, const QVIntRect& bounds) = 0;
  // The chosen folder; empty when the user cancels.
  virtual QVString BrowseForFolder(const QVString& startFolder, const QVString& title,
                                   const QVString& dialogIdentity) = 0;

 protected:
  ~IQVTNGraphicsWindowOwner() = default;
};
