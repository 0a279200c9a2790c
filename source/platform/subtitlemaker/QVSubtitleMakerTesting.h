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
// While held, a call waits before it reads anything, asking its progress (share 0) whether
// to go on about every 10 ms; told to stop, it fails, writing nothing.
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerHoldForTesting(bool hold);
// Recognises with `workers` workers side by side rather than one per core (0: one per core).
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerSetWorkersForTesting(int workers);
// The workers the last run that found speech started (0 before any).
QVSUBTITLEMAKER_EXPORT int QVSubtitleMakerWorkersStartedForTesting();
// The calls made since the last reset, oldest first.
QVSUBTITLEMAKER_EXPORT std::vector<QVSubtitleMakerCall> QVSubtitleMakerCallsForTesting();
// Drops the failure, hold and workers switches, the call log and the workers started.
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerResetForTesting();
