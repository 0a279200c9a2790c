// Steps of building a project context that other parts of the core provide: loading the
// user's preferences and listing the capture devices. Each is process-wide and empty by
// default (no preferences file is read, no device is listed), and those parts install
// theirs at start-up; tests install fakes.
#pragma once

#include "QVTNApplicationPreferences.h"
#include "QVTNRecentProject.h"
#include "QVTNTypes.h"
#include "TenarecCoreExport.h"

#include "QVCameraDevice.h"
#include "QVString.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

class QVTNContext;

// What a preferences load brings back for the context to apply.
struct QVTNLoadedPreferences {
  std::deque<QVTNRecentProject> recentProjects;
  QVTNApplicationPreferences preferences;
  QVTNSpatialPosition positionInSideBySide = kQVTNSpatialPositionLeft;
  QVTNSpatialPosition positionInPIP = kQVTNSpatialPositionTopLeft;
  bool includeMouse = true;
  QVTNPublishQuality publishQuality = kQVTNPublishQualityBest;
  bool adaptiveNoiseReduction = true;
};

class TENARECCORE_EXPORT QVTNContextSeams {
 public:
  // Fills `loaded` from the preferences of `context`; throws QVTNException on failure
  // (reason "kQVTNPrefFileReadError" for a file that cannot be read).
  using PreferencesLoader = std::function<void(QVTNContext& context, QVTNLoadedPreferences& loaded)>;
  // The cameras (in listing order, capabilities as the enumeration gives them) and the
  // audio capture devices by id.
  using CameraLister = std::function<std::vector<QVCameraDevice>()>;
  using AudioDeviceLister = std::function<std::map<int, QVString>()>;

  static void SetPreferencesLoader(PreferencesLoader loader);
  static void SetCameraLister(CameraLister lister);
  static void SetAudioDeviceLister(AudioDeviceLister lister);
  static const PreferencesLoader& GetPreferencesLoader();
  static const CameraLister& GetCameraLister();
  static const AudioDeviceLister& GetAudioDeviceLister();
  // Back to the empty defaults.
  static void Reset();
};
