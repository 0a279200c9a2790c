// Steps of building a project context that other parts provide: loading the user's
// preferences and listing the capture devices. Each is process-wide. Without an installed
// loader the context reads "preferences.xml" with QVTNPrefLoader; without
// listers the cameras come from the camera library and the microphones from the audio
// library, named as DirectSound describes them. Tests install fakes.
#pragma once

#include "QVTNApplicationPreferences.h"
#include "QVTNRecentProject.h"
#include "tenareccore/base/QVTNTypes.h"
#include "TenarecCoreExport.h"

#include "QVCameraDevice.h"
#include "QVString.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

class QVTNContext;

// The values kept in "preferences.xml": what a preferences load brings back for the context
// to apply, and what a save writes. The last eight belong to the context, not the record.
struct QVTNLoadedPreferences {
  std::deque<QVTNRecentProject> recentProjects;
  QVTNApplicationPreferences preferences;
  QVTNSpatialPosition positionInSideBySide = kQVTNSpatialPositionLeft;
  QVTNSpatialPosition positionInPIP = kQVTNSpatialPositionTopLeft;
  bool includeMouse = true;
  QVTNPublishQuality publishQuality = kQVTNPublishQualityBest;
  bool adaptiveNoiseReduction = true;
  // Read and written, but a load leaves the context's own values of these three.
  bool autoColor = true;
  bool autoContrast = true;
  bool autoTone = false;
};

class TENARECCORE_EXPORT QVTNContextSeams {
 public:
  // Fills `loaded` from the preferences of `context`, in place of QVTNPrefLoader; throws
  // QVTNException on failure (reason "kQVTNPrefFileReadError" for a file that cannot be
  // read).
  using PreferencesLoader = std::function<void(QVTNContext& context, QVTNLoadedPreferences& loaded)>;
  // The cameras (in listing order, capabilities as the enumeration gives them) and the
  // audio capture devices by id (short names: the context still names them as DirectSound
  // describes them).
  using CameraLister = std::function<std::vector<QVCameraDevice>()>;
  using AudioDeviceLister = std::function<std::map<int, QVString>()>;

  static void SetPreferencesLoader(PreferencesLoader loader);
  static void SetCameraLister(CameraLister lister);
  static void SetAudioDeviceLister(AudioDeviceLister lister);
  static const PreferencesLoader& GetPreferencesLoader();
  static const CameraLister& GetCameraLister();
  static const AudioDeviceLister& GetAudioDeviceLister();
  // Back to the defaults: the real preferences loader and device lists.
  static void Reset();
};
