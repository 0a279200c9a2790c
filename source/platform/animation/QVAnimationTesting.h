// Seams of the animation player layer for tests: failure switches and the call log. The
// system never calls them.
#pragma once

#include "QVAnimationUtilsExport.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The next `count` calls of the named operation fail as the player reports it:
// "ParseInvoke" (the list is not valid), "Show", "LoadSWFAndPlay", "LoadPYXComponent"
// (non-zero), "RegisterForEICall" (0), "PYXByteArrayCreate" (non-zero),
// "StartWebHost" (the web movie does not load).
QVANIMATIONUTILS_EXPORT void QVAnimationFailNextCallsForTesting(const std::string& operation,
                                                                int count);

// Starts (and empties) or stops the call log: one line per call, naming the call and never
// its values, e.g. "ParseInvoke(setPlayhead)", "CallGlintscriptFunction(setPlayhead) -> 0",
// "LoadPYXComponent(<path>) -> 0".
QVANIMATIONUTILS_EXPORT void QVAnimationRecordCallsForTesting(bool on);
QVANIMATIONUTILS_EXPORT std::vector<std::string> QVAnimationCallLogForTesting();

// The running web host: its port, this run's token and the path the page's files come
// under ("/run/<random>"); port 0 when none runs.
struct QVAnimationWebAddress {
  int port = 0;
  std::string token;
  std::string filesRoot;
};
QVANIMATIONUTILS_EXPORT QVAnimationWebAddress QVAnimationWebAddressForTesting();

// The running web host's folder of launcher pages (page-<id>.html); empty when none runs.
QVANIMATIONUTILS_EXPORT std::string QVAnimationLauncherFolderForTesting();

// How long a request waits for the user-interface thread before it is answered 503 (30 s
// unless set); QVAnimationResetForTesting restores it.
QVANIMATIONUTILS_EXPORT void QVAnimationSetUIThreadWaitForTesting(std::chrono::milliseconds wait);

// The bodies a page test's script posted to /test/report, in order (the host serves the test
// routes only when TENAREC_UI_TEST_SCRIPTS names a folder); empty when no host runs.
QVANIMATIONUTILS_EXPORT std::vector<std::string> QVAnimationTestReportsForTesting();

// Runs `action` with each body posted to /test/report, on the host's thread before the page
// has its answer: a test changes what the page's next step meets (a file moved away) in step
// with the page, which waits for that answer. Empty: none; QVAnimationResetForTesting drops it.
QVANIMATIONUTILS_EXPORT void QVAnimationOnTestReportForTesting(
    std::function<void(const std::string&)> action);

// Stops the web host, forgets the registered movies and drops the switches and the log.
QVANIMATIONUTILS_EXPORT void QVAnimationResetForTesting();
