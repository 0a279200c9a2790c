/*
 * Brings video frames to one fixed output size, cutting out a region first if one applies.
 * PushSample checks the frame, asks CropRegionFor for the region, lets CopyImageRegion pack it
 * into a temporary buffer, and scales the result into a new sample. A frame that already has the
 * output size and is not cropped goes on as it is. The connection and control calls are passed to
 * m_links, which must have a source and a target before samples are pushed.
 */
#include "QVFrameResizer.h"

#include "QVVideoSample.h"
#include "detail/QVFilterLinks.h"

#include "QVImage.h"
#include "QVImageScalingUtils.h"

#include "QVAssert.h"
#include "QVLock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The limit also keeps byte counts within an int: at 4 bytes a pixel the largest frame has 3200 *
// 3200 * 4 = 40,960,000 bytes.
constexpr int kMaxSide = 3200;

// The 64-bit parameter takes both the constructor's signed sides and a frame's unsigned ones
// without changing their values.
bool SideInRange(int64_t side) { return side >= 1 && side <= kMaxSide; }

}  // namespace

QVFrameResizer::QVFrameResizer(int outputWidth, int outputHeight, QVIntRect crop)
    : m_crop(crop), m_links(new qvmedia_detail::QVFilterLinks(true)) {
  // An empty or negative rectangle merely switches cropping off, whereas a bad output size below
  // returns before m_valid is set, and PushSample then refuses frames.
  m_cropValid = crop.left >= 0 && crop.top >= 0 && crop.right > crop.left && crop.bottom > crop.top;
  if (!SideInRange(outputWidth) || !SideInRange(outputHeight)) {
    QV_ASSERT_FAILED("Incorrect Width or Height");
    return;
  }
  m_outputWidth = outputWidth;
  m_outputHeight = outputHeight;
  m_valid = true;
}

QVFrameResizer::~QVFrameResizer() = default;

QVErrorCodeEnum QVFrameResizer::PausePushing() { return m_links->PausePushing(); }

QVErrorCodeEnum QVFrameResizer::ConnectOut(IQVPushSampleTarget* target) {
  return m_links->ConnectOut(target);
}

QVErrorCodeEnum QVFrameResizer::DisconnectOut() { return m_links->DisconnectOut(); }

QVErrorCodeEnum QVFrameResizer::ResumePushing() { return m_links->ResumePushing(); }

QVErrorCodeEnum QVFrameResizer::BeginPushing() { return m_links->BeginPushing(); }

QVErrorCodeEnum QVFrameResizer::SetDuration(uint64_t) { return m_links->SetDuration(); }

QVErrorCodeEnum QVFrameResizer::EndPushing() {
  // Waits for a frame in progress, since PushSample holds this lock throughout.
  QVLock lock(m_lock);
  return m_links->EndPushing();
}

QVErrorCodeEnum QVFrameResizer::PushingTerminated() { return m_links->PushingTerminated(); }

unsigned char QVFrameResizer::IsFull() { return m_links->IsFull(); }

QVErrorCodeEnum QVFrameResizer::ConnectIn(IQVPushSampleSource* source) {
  return m_links->ConnectIn(source);
}

QVErrorCodeEnum QVFrameResizer::DisconnectIn() { return m_links->DisconnectIn(); }

// `region` may be written even when the answer is false, so it counts only after true.
bool QVFrameResizer::CropRegionFor(QVUINTSize frameSize, QVIntRect& region) const {
  if (!m_cropValid) {
    return false;
  }
  const int width = static_cast<int>(frameSize.width);
  const int height = static_cast<int>(frameSize.height);
  region = m_crop;
  // A region that starts outside the frame cannot be cut to it; one that reaches past its
  // right or bottom edge is cut at that edge, so no row is read beyond the frame.
  if (region.left >= width || region.top >= height) {
    QV_ASSERT_FAILED("Crop rectangle outside the frame");
    return false;
  }
  // On a 640 x 480 frame a region from 600 to 700 across is cut to 600 to 640, 40 pixels wide. One
  // that spans all 640 columns is not applied even if it is only 240 rows high.
  region.right = std::min(region.right, width);
  region.bottom = std::min(region.bottom, height);
  // A region that covers the whole frame in either direction is not applied.
  return region.Width() > 0 && region.Height() > 0 && region.Width() < width &&
         region.Height() < height;
}

QVErrorCodeEnum QVFrameResizer::PushSample(IQVMediaSample* sample) {
  QVLock lock(m_lock);
  if (!m_links->IsInConnected()) {
    QV_ASSERT_FAILED("pushsample called on unconnected filter");
    return kQVErrNotSet;
  }
  if (!m_links->HasTarget()) {
    QV_ASSERT_FAILED("Could not handle pushsample without connecting a sample target");
    return kQVErrNotSet;
  }
  if (!m_valid || !HasMetaInfo()) {
    QV_ASSERT_FAILED("Could not handle pushsample without setting the frame rate or meta info");
    return kQVErrNotSet;
  }
  if (sample == nullptr) {
    QV_ASSERT_FAILED("NULL sample given as imput to Push Sample");
    return kQVErrBadArgument;
  }
  // Both the type tag and the actual class have to match; the null check below covers either
  // failing.
  auto* video = sample->GetType() == kQVMediaSampleVideo ? dynamic_cast<QVVideoSample*>(sample)
                                                         : nullptr;
  if (video == nullptr) {
    return kQVErrFailed;
  }
  const QVUINTSize frameSize = video->GetVideoSize();
  const int bitsPerPixel = static_cast<int>(video->GetBitsPerPixel());
  const int bytesPerPixel = bitsPerPixel / 8;
  // Comes before the sides are cast to int in CropRegionFor and used in size calculations.
  if (!SideInRange(frameSize.width) || !SideInRange(frameSize.height)) {
    return kQVErrFailed;
  }
  // A frame whose bytes do not cover its declared size is refused rather than read past.
  const uint64_t frameBytes = uint64_t{frameSize.width} * frameSize.height * bytesPerPixel;
  unsigned char* pixels = video->GetSampleBuffer();
  if (pixels == nullptr || video->GetSampleSize() < frameBytes) {
    return kQVErrFailed;
  }

  QVUINTSize size = frameSize;
  // Declared outside the crop branch because `pixels` points into it until the scaling is done.
  std::vector<unsigned char> region;
  QVIntRect crop;
  const bool cropped = CropRegionFor(frameSize, crop);
  if (cropped) {
    // Exactly the size that CopyImageRegion insists on, with rows packed and no padding.
    region.resize(static_cast<size_t>(crop.Width()) * crop.Height() * bytesPerPixel);
    CopyImageRegion(pixels, static_cast<int>(video->GetSampleSize()), frameSize, region.data(),
                    static_cast<int>(region.size()), crop, bytesPerPixel);
    pixels = region.data();
    size = QVUINTSize(static_cast<unsigned>(crop.Width()), static_cast<unsigned>(crop.Height()));
  }

  // A cropped frame does not take this path even when the region has the output size, because the
  // sample still holds the whole frame. The reference stays the caller's, so nothing is released
  // here.
  if (!cropped && size.width == static_cast<unsigned>(m_outputWidth) &&
      size.height == static_cast<unsigned>(m_outputHeight)) {
    m_links->GetTarget()->PushSample(sample);
    return kQVErrSuccess;
  }
  QVImage image(pixels, static_cast<int>(size.width), static_cast<int>(size.height),
                bitsPerPixel, false, false);
  QVImage* scaled = QVImageScalingUtils::GetResizedQVImageNoTransparency(
      &image, m_outputWidth, m_outputHeight, false);
  if (scaled == nullptr) {
    QV_ASSERT_FAILED("Frame Resizer:: Scaling Failed");
    return kQVErrFailed;
  }
  // The last argument makes the sample copy the pixels, so the scaled image can be deleted at
  // once, before the null check and thus on both paths. The time and key-frame flag carry over
  // from the input frame.
  auto* resized = new (std::nothrow) QVVideoSample(
      scaled->GetBuffer(), scaled->GetBuffSize(), video->GetSampleTime(),
      QVUINTSize(static_cast<unsigned>(scaled->GetWidth()),
                 static_cast<unsigned>(scaled->GetHeight())),
      static_cast<uint32_t>(bitsPerPixel), video->GetIsKeyFrame(), false);
  delete scaled;
  if (resized == nullptr) {
    return kQVErrNoRoom;
  }
  m_links->GetTarget()->PushSample(resized);
  // Gives up the creator's reference that the constructor counted; a target that keeps the sample
  // needs its own.
  resized->Release();
  return kQVErrSuccess;
}

// Copies the region row by row into a packed destination. The source length is not looked at, so
// the caller must make sure that the region lies inside the frame and the frame inside its buffer,
// as PushSample does.
QVErrorCodeEnum QVFrameResizer::CopyImageRegion(const unsigned char* source, int,
                                                QVUINTSize sourceFrameSize,
                                                unsigned char* destination, int destinationSize,
                                                QVIntRect region, int bytesPerPixel) {
  const int64_t rowBytes = int64_t{region.Width()} * bytesPerPixel;
  // A region of 100 x 50 pixels at 4 bytes needs exactly 20000 bytes; a larger destination is
  // refused as well.
  if (destinationSize != rowBytes * region.Height()) {
    QV_ASSERT_FAILED("Incorrect input size");
    return kQVErrFailed;
  }
  const int64_t rowLength = static_cast<int32_t>(sourceFrameSize.width);
  for (int y = region.top; y < region.top + region.Height(); ++y) {
    // In a frame 640 pixels wide with 4 bytes a pixel, left 10 and row 2 start at byte 4 * (10 +
    // 640 * 2) = 5160.
    std::memcpy(destination, source + bytesPerPixel * (region.left + rowLength * y),
                static_cast<size_t>(rowBytes));
    destination += rowBytes;
  }
  return kQVErrSuccess;
}
