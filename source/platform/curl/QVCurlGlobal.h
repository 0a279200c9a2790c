// libcurl's global start-up and clean-up (curl_global_init, curl_global_cleanup), which
// libcurl counts: every start-up that succeeded is undone by one clean-up.
#pragma once

#include "QVCurlExport.h"

// Everything libcurl can start: SSL and the platform's sockets (CURL_GLOBAL_ALL).
constexpr long QV_CURL_GLOBAL_ALL = 3;

// 0 on success, else libcurl's error code; recorded as "curl_global_init(<flags>) -> <result>".
QVCURL_EXPORT int QVCurlGlobalInit(long flags);
QVCURL_EXPORT void QVCurlGlobalCleanup();
