/*
 * Turns an annotation and a time into the pixels of one animation frame. The rectangle's aspect
 * ratio and the direction choose the animation, the time since the annotation's start chooses the
 * frame number, and the two together name a PNG file that is loaded on first use. Loaded images
 * stay in a map keyed by animation and frame, so a later request for the same pair reads no file.
 * The single instance is made on demand and owns the images.
 */
#include "QVTNAnnotationImageManager.h"

#include "QVFileUtil.h"
#include "QVImage.h"
#include "QVKnownFolders.h"
#include "QVString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint64_t kBoxLastFrame = 57;
constexpr uint64_t kLineLastFrame = 50;
// Aspect ratios (width / height) beyond which a box uses its narrow animations.
constexpr double kNarrowAspect = 0.34;
constexpr double kWideAspect = 2.44;
constexpr double kAspectTolerance = 0.00001;

QVTNAnnotationImageManager* gManager = nullptr;

bool IsLine(QVTNAnnotationType type) {
  return type == kQVTNAnnotationTypeLine2 || type == kQVTNAnnotationTypeLine3 ||
         type == kQVTNAnnotationTypeLine8 || type == kQVTNAnnotationTypeLine9;
}

// The four line types fall to the default and share one folder, but the cache still keeps their
// frames apart by type.
const char* FolderOf(QVTNAnnotationType type) {
  switch (type) {
    case kQVTNAnnotationTypeAntiClockWise: return "AntiClockWise";
    case kQVTNAnnotationTypeClockWise: return "ClockWise";
    case kQVTNAnnotationTypeFlatAntiClockWise: return "FlatAntiClockWise";
    case kQVTNAnnotationTypeFlatClockWise: return "FlatClockWise";
    case kQVTNAnnotationTypeVerticalAntiClockWise: return "VerticalAntiClockWise";
    case kQVTNAnnotationTypeVerticalClockWise: return "VerticalClockWise";
    default: return "Line";
  }
}

}  // namespace

QVTNAnnotationImageManager* QVTNAnnotationImageManager::GetManager() {
  if (gManager == nullptr) gManager = new QVTNAnnotationImageManager();
  return gManager;
}

void QVTNAnnotationImageManager::DeleteManager() {
  delete gManager;
  gManager = nullptr;
}

// Images cached from the old folder are dropped first, since the cache key holds no folder and
// would go on serving them.
void QVTNAnnotationImageManager::SetFramesFolderForTesting(const QVPath& folder) {
  QVTNAnnotationImageManager* manager = GetManager();
  manager->DeleteImages();
  manager->m_framesFolder = folder;
}

QVTNAnnotationImageManager::QVTNAnnotationImageManager()
    : m_framesFolder(QVGetKnownFolderPath(QVKnownFolder::kExecutableFolder)) {
  m_framesFolder.Append(QVString("Annotation")).Append(QVString("Frames"));
}

QVTNAnnotationImageManager::~QVTNAnnotationImageManager() { DeleteImages(); }

void QVTNAnnotationImageManager::DeleteImages() {
  for (auto& entry : m_images) entry.second.clear();
  m_images.clear();
}

QVTNAnnotationType QVTNAnnotationImageManager::GetAnnotationType(const QVTNAnnotation& annotation) {
  const double aspect = annotation.rectangle.AspectRatio();
  const bool narrow = aspect < kNarrowAspect - kAspectTolerance;
  const bool wide = aspect > kWideAspect + kAspectTolerance;
  // Only directions 0 and 1 look at the shape: direction 1 with an aspect of 3.0 gives the
  // vertical clockwise box, with 2.0 the plain one. A value outside 0 to 5 falls back to the plain
  // anticlockwise box.
  switch (static_cast<int>(annotation.direction)) {
    case 0:
      return narrow ? kQVTNAnnotationTypeFlatAntiClockWise
                    : (wide ? kQVTNAnnotationTypeVerticalAntiClockWise : kQVTNAnnotationTypeAntiClockWise);
    case 1:
      return narrow ? kQVTNAnnotationTypeFlatClockWise
                    : (wide ? kQVTNAnnotationTypeVerticalClockWise : kQVTNAnnotationTypeClockWise);
    case 2: return kQVTNAnnotationTypeLine8;
    case 3: return kQVTNAnnotationTypeLine9;
    case 4: return kQVTNAnnotationTypeLine2;
    case 5: return kQVTNAnnotationTypeLine3;
    default: return kQVTNAnnotationTypeAntiClockWise;
  }
}

// Maps elapsed time to a frame by rounding up. With a span of 57,000,000 units one frame lasts
// 1,000,000, so an elapsed 2,500,000 gives frame 3 and an elapsed 0 gives frame 0.
uint64_t QVTNAnnotationImageManager::AdjustedFrameNumber(uint64_t elapsed, uint64_t maxDuration,
                                                         QVTNAnnotationType type,
                                                         const QVTNAnnotation& annotation) {
  if (type < kQVTNAnnotationTypeAntiClockWise || type > kQVTNAnnotationTypeLine9) return 1;
  const uint64_t lastFrame = IsLine(type) ? kLineLastFrame : kBoxLastFrame;
  const uint64_t span = std::min(annotation.duration, maxDuration);
  // Lines divide by the box's count as well, so a line reaches frame 50 after about 50/57 of the
  // span and then holds.
  const uint64_t period = span / kBoxLastFrame;
  // A span too short for one unit per frame has nothing to animate: the stroke is shown whole.
  if (period == 0) return lastFrame;
  const auto frame = static_cast<uint64_t>(
      std::ceil(static_cast<float>(elapsed) * 1.0 / static_cast<float>(period)));
  return std::min(frame, lastFrame);
}

QVPath QVTNAnnotationImageManager::FramePath(QVTNAnnotationType type, uint64_t frame) const {
  char name[32];
  std::snprintf(name, sizeof name, "%02llu.png", static_cast<unsigned long long>(frame));
  QVPath path = m_framesFolder;
  path.Append(QVString(FolderOf(type))).Append(QVString(name));
  return path;
}

const unsigned char* QVTNAnnotationImageManager::GetImageBufferForFrame(
    const uint64_t& time, const double& /*frameRate*/, const QVTNAnnotation& annotation,
    QVSize& size, const uint64_t& maxDuration) {
  const QVTNAnnotationType type = GetAnnotationType(annotation);
  // A time just before the start (a millisecond playhead against a finer time stamp) counts as
  // the start, not as a wrapped, huge elapsed time.
  const uint64_t elapsed = time > annotation.timestamp ? time - annotation.timestamp : 0;
  const uint64_t frame = AdjustedFrameNumber(elapsed, maxDuration, type, annotation);

  auto& frames = m_images[type];
  auto cached = frames.find(frame);
  if (cached == frames.end()) {
    const QVPath path = FramePath(type, frame);
    if (!QVFileUtil::Exists(path)) return nullptr;
    auto image = std::make_unique<QVImage>(path, QVImageDecodeOptions());
    image->ConvertToDrawBuffer();
    // The image enters the cache only once decoded and converted, so an exception on the way
    // leaves no partial entry.
    cached = frames.emplace(frame, std::move(image)).first;
  }
  // The buffer belongs to the cached image, so the caller must not free it, and DeleteImages ends
  // its life. A null return leaves `size` untouched.
  size = QVSize(cached->second->GetWidth(), cached->second->GetHeight());
  return cached->second->GetBuffer();
}
