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
// Recognises with up to `workers` workers side by side rather than up to one per core the
// process may use (0: the cores).
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerSetWorkersForTesting(int workers);
// The recognisers' loads from now on past the first `pass` wait, their recogniser made,
// until released (by `pass` < 0 or the reset), as if their models were still loading.
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerHoldLoadsForTesting(int pass);
struct QVSubtitleMakerLoads {
  int started = 0;  // loads begun since the last reset
  int ended = 0;    // of those, the loads whose thread is done, their recogniser used or dropped
  int held = 0;     // loads waiting in the hold now
};
QVSUBTITLEMAKER_EXPORT QVSubtitleMakerLoads QVSubtitleMakerLoadsForTesting();
// The workers the last run that found speech started (0 before any).
QVSUBTITLEMAKER_EXPORT int QVSubtitleMakerWorkersStartedForTesting();
// The calls made since the last reset, oldest first.
QVSUBTITLEMAKER_EXPORT std::vector<QVSubtitleMakerCall> QVSubtitleMakerCallsForTesting();
// Drops the failure, hold, load hold and workers switches, the call log, the workers started
// and the loads counted.
QVSUBTITLEMAKER_EXPORT void QVSubtitleMakerResetForTesting();
