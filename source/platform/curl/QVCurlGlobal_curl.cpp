/*
 * Forwards start-up and clean-up to libcurl and logs each call after it returns, so a failed
 * start-up is logged with its error code too.
 */
#include "QVCurlGlobal.h"

#include "QVWin32Testing.h"

#include <string>

#include <curl/curl.h>

static_assert(QV_CURL_GLOBAL_ALL == CURL_GLOBAL_ALL, "the flags are libcurl's");

int QVCurlGlobalInit(long flags) {
  const CURLcode result = curl_global_init(flags);
  QVWin32LogCall("curl_global_init(" + std::to_string(flags) + ") -> " +
                 std::to_string(static_cast<int>(result)));
  return static_cast<int>(result);
}

void QVCurlGlobalCleanup() {
  curl_global_cleanup();
  QVWin32LogCall("curl_global_cleanup");
}
