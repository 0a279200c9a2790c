/*
 * Keeps its own copy of two still images and two pan-zoom entries, each replaced by the next call.
 * An image comes in two steps, size before buffer, because the stored size decides how many bytes
 * are read. Both tracks go through the same two helpers.
 */
#include "QVTNDOMHostObjectCommunicator.h"

#include <algorithm>

QVTNDOMHostObjectCommunicator::QVTNDOMHostObjectCommunicator() = default;
QVTNDOMHostObjectCommunicator::~QVTNDOMHostObjectCommunicator() = default;

void QVTNDOMHostObjectCommunicator::SetSize(Image& image, int width, int height) {
  // Negative sizes become 0, as they would turn huge when cast to size_t.
  image.width = std::max(width, 0);
  image.height = std::max(height, 0);
}

void QVTNDOMHostObjectCommunicator::CopyBGRToBGRA(Image& image, const unsigned char* buffer) {
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (buffer == nullptr) {
    // Null empties the pixels but leaves the size as set.
    image.pixels.clear();
    return;
  }
  image.pixels.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    // Pixel 1, for example, goes from source bytes 3 to 5 to target bytes 4 to 6, with alpha at 7.
    image.pixels[i * 4] = buffer[i * 3];
    image.pixels[i * 4 + 1] = buffer[i * 3 + 1];
    image.pixels[i * 4 + 2] = buffer[i * 3 + 2];
    image.pixels[i * 4 + 3] = 255;
  }
}

void QVTNDOMHostObjectCommunicator::SetPresentationImageSize(const int& width, const int& height) {
  SetSize(m_presentationImage, width, height);
}

void QVTNDOMHostObjectCommunicator::SetPresentationImageBuffer(const unsigned char* buffer) {
  CopyBGRToBGRA(m_presentationImage, buffer);
}

void QVTNDOMHostObjectCommunicator::SetPresenterImageSize(const int& width, const int& height) {
  SetSize(m_presenterImage, width, height);
}

void QVTNDOMHostObjectCommunicator::SetPresenterImageBuffer(const unsigned char* buffer) {
  CopyBGRToBGRA(m_presenterImage, buffer);
}

void QVTNDOMHostObjectCommunicator::SetPresentationPanZoom(const QVTNPanZoomEntry& entry) {
  m_presentationPanZoom = entry;
}

void QVTNDOMHostObjectCommunicator::SetPresenterPanZoom(const QVTNPanZoomEntry& entry) {
  m_presenterPanZoom = entry;
}
