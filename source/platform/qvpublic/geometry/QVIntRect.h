// An integer rectangle {left, top, right, bottom}; width = right - left, height =
// bottom - top (window bounds, crop and capture rectangles).
#pragma once

struct QVIntRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  QVIntRect() = default;
  QVIntRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const QVIntRect& other) const {
    return left == other.left && top == other.top && right == other.right &&
           bottom == other.bottom;
  }
  bool operator!=(const QVIntRect& other) const { return !(*this == other); }
};
