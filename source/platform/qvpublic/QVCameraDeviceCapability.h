// One capture mode of a camera: pixel format, frame size and whole frames per second.
#pragma once

struct QVCameraDeviceCapability {
  // Pixel-format codes; 16 stands for every format the system does not know.
  enum VideoFormat {
    kRGB8 = 2,
    kRGB555 = 3,
    kRGB565 = 4,
    kRGB24 = 5,
    kRGB32 = 6,
    kIYUV = 7,
    kI420 = 8,
    kYV12 = 9,
    kNV11 = 10,
    kNV12 = 11,
    kYUY2 = 12,
    kUYVY = 13,
    kYVYU = 14,
    kMJPG = 15,
    kUnknown = 16,
  };

  VideoFormat m_type = kUnknown;
  int m_width = 0;
  int m_height = 0;
  int m_fps = 0;

  bool operator==(const QVCameraDeviceCapability& o) const {
    return m_type == o.m_type && m_width == o.m_width && m_height == o.m_height &&
           m_fps == o.m_fps;
  }
  bool operator!=(const QVCameraDeviceCapability& o) const { return !(*this == o); }
};
