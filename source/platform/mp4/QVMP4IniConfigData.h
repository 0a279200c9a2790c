// The MP4 library's configuration, one per process: the mouse-editing switch (off by
// default, so recorded mouse data can be edited).
#pragma once

#include "QVMP4EncoderExport.h"

#include <atomic>

class QVMP4ENCODER_EXPORT QVMP4IniConfigData {
 public:
  static QVMP4IniConfigData& Get();

  bool DisableMouseEditing() const { return m_disableMouseEditing.load(); }
  void SetDisableMouseEditing(bool disable) { m_disableMouseEditing.store(disable); }

 private:
  QVMP4IniConfigData() = default;
  std::atomic<bool> m_disableMouseEditing{false};
};
