// A width and height in whole pixels (video, capture and project sizes).
#pragma once

struct QVUINTSize {
  unsigned width = 0;
  unsigned height = 0;

  QVUINTSize() = default;
  QVUINTSize(unsigned w, unsigned h) : width(w), height(h) {}
  bool operator==(const QVUINTSize& other) const {
    return width == other.width && height == other.height;
  }
  bool operator!=(const QVUINTSize& other) const { return !(*this == other); }
};
