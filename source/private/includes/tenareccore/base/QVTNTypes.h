// Small enumerations shared by the recording core and its callers. The values are fixed:
// they cross the library boundary, are stored in files and are sent to the UI.
#pragma once

// How the application runs. Every mode but 0 runs without the interactive interface.
enum QVTNAppMode : int {
  kQVTNAppModeUI = 0,
  kQVTNAppModePublish = 1,
  kQVTNAppModeReserved = 2,  // never set
  kQVTNAppModeAutomation = 3,  // waits after ready
  kQVTNAppModeSTT = 4,
};

enum QVTNAppType : int {
  kQVTNAppTypeStandalone = 0,
  kQVTNAppTypeCloudClient = 1,
  kQVTNAppTypeCloudWorker = 2,
};

enum QVTNPublishQuality : int {
  kQVTNPublishQualityLow = 0,
  kQVTNPublishQualityMedium = 1,
  kQVTNPublishQualityHigh = 2,
  kQVTNPublishQualityBest = 3,
};

// Where the presenter goes by default: side by side uses 0 and 1, picture-in-picture 2 and 4.
enum QVTNSpatialPosition : int {
  kQVTNSpatialPositionLeft = 0,
  kQVTNSpatialPositionRight = 1,
  kQVTNSpatialPositionTopLeft = 2,
  kQVTNSpatialPositionTopRight = 4,
};

enum QVTNVideoDeliveryMode : int {
  kQVTNVideoDeliveryModeDefault = 0,  // the only mode in use
};

// The enumerator names double as string-dictionary keys of the modes' display names.
enum QVTNCaptureResolutionMode : int {
  kQVTNScreenSDCamSD = 0,
  kQVTNScreenHDCamSD = 1,
  kQVTNScreenHDCamHD = 2,
};

// The help dialogs whose visibility the preferences remember; 0 is the GPU warning.
enum QVTNDialogID : int {
  kQVTNDialogGPUWarning = 0,
  kQVTNDialogCount = 7,
};

enum QVTNClipType : int {
  kClipTypeBrandBegin = 1,
  kClipTypeBrandEnd = 2,
  kClipTypeRecording = 3,
};

// When a fade or cross-fade is applied.
enum QVTNFadeMode : int {
  kQVTNFadeAlways = 0,       // in the preview and the publish
  kQVTNFadeNever = 1,
  kQVTNFadeStageOnly = 2,    // in the preview only
  kQVTNFadePublishOnly = 3,
};

// The layout in force from a switch-over's time until the next one. 2/3 and 4/5 are
// mirrored pairs; 6 marks the span of a branding clip, where no layout applies.
enum QVTNSwitchOverEntryType : int {
  kQVTNSwitchOverPresenterOnly = 0,
  kQVTNSwitchOverPresentationOnly = 1,
  kQVTNSwitchOverSideBySideLeft = 2,
  kQVTNSwitchOverSideBySideRight = 3,
  kQVTNSwitchOverPIPLeft = 4,
  kQVTNSwitchOverPIPRight = 5,
  kQVTNSwitchOverNoLayout = 6,
};

// The speed code of a pan-and-zoom key as the UI gives it; 1 is the slowest transition.
enum QVTNPanZoomSpeed : int {
  kQVTNPanZoomSpeedNone = 0,
  kQVTNPanZoomSpeed1 = 1,
  kQVTNPanZoomSpeed2 = 2,  // carried by the unzoomed key of an inserted recording
  kQVTNPanZoomSpeed3 = 3,
  kQVTNPanZoomSpeed4 = 4,
  kQVTNPanZoomSpeed5 = 5,
};

// What a trigger marks.
enum QVTNTriggerType : int {
  kQVTNTriggerSlideChange = 0,
  kQVTNTriggerApplicationChange = 1,
};
