#include "QVTNRendererSource.h"

#include "IQVGenericVideoDecoder.h"

#include "QVTNException.h"

#include <algorithm>
#include <limits>

QVTNRendererSource::QVTNRendererSource() = default;

QVTNRendererSource::~QVTNRendererSource() = default;

void QVTNRendererSource::UpdateFrameBuffer() {
  // Details not reported yet are -1: no frame. The product is taken in 64 bits so that a
  // corrupt size cannot wrap into a small buffer.
  const uint64_t width = static_cast<uint64_t>(std::max(m_videoDetails.m_width, 0));
  const uint64_t height = static_cast<uint64_t>(std::max(m_videoDetails.m_height, 0));
  const uint64_t bytes = width * height * 3u;
  if (bytes > std::numeric_limits<uint32_t>::max()) QVTN_THROW("kQVErrorInternal");
  m_frameSize = static_cast<uint32_t>(bytes);
  if (m_frameSize <= m_capacity) return;
  m_frameBuffer.reset();
  m_capacity = 0;
  m_frameBuffer = std::make_unique<unsigned char[]>(m_frameSize);
  m_capacity = m_frameSize;
}
