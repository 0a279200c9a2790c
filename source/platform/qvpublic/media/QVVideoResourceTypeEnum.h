// Kinds of media file the system records and plays.
#pragma once

enum QVVideoResourceTypeEnum {
  kQVVideoResourceTypeNone = 0,
  kQVVideoResourceTypeMP4 = 3,
  // An MP4 recording with mouse-pointer and control-key data, kept as a folder.
  kQVVideoResourceTypeRDMP4 = 5,
  kQVVideoResourceTypeWMV = 6,
};
