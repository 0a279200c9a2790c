// A width and height in pixels (image buffers handed out with their size).
#pragma once

struct QVSize {
  int width = 0;
  int height = 0;

  QVSize() = default;
  QVSize(int w, int h) : width(w), height(h) {}
  bool operator==(const QVSize& other) const { return width == other.width && height == other.height; }
  bool operator!=(const QVSize& other) const { return !(*this == other); }
};
