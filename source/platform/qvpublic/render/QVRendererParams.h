// How a renderer draws one model: the switches, the accumulation passes and the clip plane.
#pragma once

#include <array>
#include <cstdint>

// Bits of QVRendererParams::m_flags.
enum QVRendererFlags : uint32_t {
  kQVRendererBlend = 1,         // source alpha, one minus source alpha
  kQVRendererDepthTest = 2,
  kQVRendererDepthWrite = 4,
  kQVRendererTexture = 8,       // bind the objects' textures
  kQVRendererAccumulate = 16,   // add the frame to the accumulation buffer
  kQVRendererClipPlane = 32,
};

struct QVRendererParams {
  uint32_t m_flags = 0;
  uint32_t m_passCount = 1;
  uint32_t m_passIndex = 1;  // counted from 1
  std::array<float, 4> m_clipPlane{};  // a, b, c, d

  bool operator==(const QVRendererParams& o) const {
    return m_flags == o.m_flags && m_passCount == o.m_passCount && m_passIndex == o.m_passIndex &&
           m_clipPlane == o.m_clipPlane;
  }
  bool operator!=(const QVRendererParams& o) const { return !(*this == o); }
};
