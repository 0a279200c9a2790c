// Seams of the speech-to-text library for tests. The system never calls them.
#pragma once

#include "QVSubtitleMakerExport.h"

#include <string>
#include <vector>

struct QVSubtitleMakerCall {
  std::string wav, output, language, model, script;  // UTF-8, as given
  bool succeeded = false;
};

// Makes the next `count` calls of GenerateS2ToutputFile fail at once, writing nothing (every
// call when count < 0, none when 0).
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerFailForTesting(int count);
// The calls made since the last reset, oldest first.
QVSUBTITLEMAKER_EXPORT std::vector<QVSubtitleMakerCall> QVSubtitleMakerCallsForTesting();
// Drops the failure switch and the call log.
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerResetForTesting();
