// One capture mode of a camera: pixel format, frame size and whole frames per second.
#pragma once

#include "QVGuid.h"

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

  // The media subtype of m_type: the RGB subtypes, or the four-character-code subtype
  // {XXXXXXXX-0000-0010-8000-00AA00389B71} whose first field is the code read as a
  // little-endian number. kUnknown (and any code outside the table) gives GUID_NULL.
  GUID GetMediaSubtype() const {
    // The RGB subtypes differ only in the last byte of their first field.
    auto rgb = [](uint32_t last) {
      return GUID{0xE436EB00u | last, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    };
    auto fourcc = [](const char* code) {
      const uint32_t value = static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
                             static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
                             static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
                             static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
      return GUID{value, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    };
    switch (m_type) {
      case kRGB8: return rgb(0x7A);
      case kRGB555: return rgb(0x7C);
      case kRGB565: return rgb(0x7B);
      case kRGB24: return rgb(0x7D);
      case kRGB32: return rgb(0x7E);
      case kIYUV: return fourcc("IYUV");
      case kI420: return fourcc("I420");
      case kYV12: return fourcc("YV12");
      case kNV11: return fourcc("NV11");
      case kNV12: return fourcc("NV12");
      case kYUY2: return fourcc("YUY2");
      case kUYVY: return fourcc("UYVY");
      case kYVYU: return fourcc("YVYU");
      case kMJPG: return fourcc("MJPG");
      case kUnknown: break;
    }
    return GUID_NULL;
  }

  bool operator==(const QVCameraDeviceCapability& o) const {
    return m_type == o.m_type && m_width == o.m_width && m_height == o.m_height &&
           m_fps == o.m_fps;
  }
  bool operator!=(const QVCameraDeviceCapability& o) const { return !(*this == o); }
};
