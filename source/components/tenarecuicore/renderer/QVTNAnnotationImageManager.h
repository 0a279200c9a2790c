// The frames of the annotation animations (a box drawn round a rectangle, a line drawn across
// it): picks the animation for an annotation, maps the time since its start to a frame and
// keeps every frame image it has loaded for the rest of the process. One per process; used by
// the video renderer on one thread at a time.
#pragma once

#include "TenarecUICoreExport.h"

#include "tenareccore/model/timeline/QVTNAnnotation.h"

#include "QVPath.h"
#include "QVSize.h"

#include <cstdint>
#include <map>
#include <memory>

class QVImage;

// Which animation an annotation shows; see GetAnnotationType.
enum QVTNAnnotationType : int {
  kQVTNAnnotationTypeAntiClockWise = 0,
  kQVTNAnnotationTypeClockWise = 1,
  kQVTNAnnotationTypeLine2 = 2,
  kQVTNAnnotationTypeLine3 = 3,
  kQVTNAnnotationTypeFlatAntiClockWise = 4,
  kQVTNAnnotationTypeFlatClockWise = 5,
  kQVTNAnnotationTypeVerticalAntiClockWise = 6,
  kQVTNAnnotationTypeVerticalClockWise = 7,
  kQVTNAnnotationTypeLine8 = 8,
  kQVTNAnnotationTypeLine9 = 9,
};

class TENARECUICORE_EXPORT QVTNAnnotationImageManager {
 public:
  static QVTNAnnotationImageManager* GetManager();
  // Deletes every cached image and the manager; the next GetManager makes a new one.
  static void DeleteManager();

  // The 32-bit blue-green-red-alpha pixels (top row first) of the frame to show at `time`
  // (100-ns units since the recording's start), with their size; null when the frame's file
  // is missing (looked for again on the next call). `frameRate` is not used; the animation
  // runs over min(annotation duration, `maxDuration`) and then holds its last frame.
  const unsigned char* GetImageBufferForFrame(const uint64_t& time, const double& frameRate,
                                              const QVTNAnnotation& annotation, QVSize& size,
                                              const uint64_t& maxDuration);

  static QVTNAnnotationType GetAnnotationType(const QVTNAnnotation& annotation);
  static uint64_t AdjustedFrameNumber(uint64_t elapsed, uint64_t maxDuration, QVTNAnnotationType type,
                                      const QVTNAnnotation& annotation);
  // Points the manager at another frames folder and forgets the cached images.
  static void SetFramesFolderForTesting(const QVPath& folder);
  // "<folder>/NN.png" below the frames folder.
  QVPath FramePath(QVTNAnnotationType type, uint64_t frame) const;

  QVTNAnnotationImageManager(const QVTNAnnotationImageManager&) = delete;
  QVTNAnnotationImageManager& operator=(const QVTNAnnotationImageManager&) = delete;

 private:
  QVTNAnnotationImageManager();
  ~QVTNAnnotationImageManager();
  void DeleteImages();

  QVPath m_framesFolder;
  std::map<QVTNAnnotationType, std::map<uint64_t, std::unique_ptr<QVImage>>> m_images;
};
