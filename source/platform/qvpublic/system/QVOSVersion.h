// The version of the operating system the application runs on, as one number that grows
// with each release. From kQVOSVersionDesktopComposition on, the system composes windows on
// the desktop (so a hidden child window leaves no stale picture behind it).
#pragma once

#include "QVPublicExport.h"

#include <optional>

constexpr int kQVOSVersionDesktopComposition = 11;

class QVPUBLIC_EXPORT QVOSVersion {
 public:
  // What this platform counts as: a current release, with desktop composition.
  static constexpr int kCurrentVersion = 15;

  static int GetOSVersion();

  // Makes GetOSVersion answer `version` (nullopt: the platform's own answer again).
  static void SetOSVersionForTesting(std::optional<int> version);
};
