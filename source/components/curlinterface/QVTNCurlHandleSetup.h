// The one way the sharing code configures a libcurl handle: redirects followed, the cookie
// engine on (no file), the response gathered by QVTNCurlInterface::WriteCallback, the
// response time-out (no connection made, or no byte moving either way, for that long ends
// the request; a long upload that moves goes on, up to its deadline), TLS
// always verified against the installation's CA bundle, http and https only (a "file:"
// address, given or redirected to, would read or overwrite a local file), a fixed user
// agent, and the local debugging proxy when asked for.
#pragma once

#include "QVTNCurlResponse.h"

#include <cstdint>
#include <string>

#include <curl/curl.h>

// The response time-out of the sharing clients: "SHARE_RESPONSE_TIMEOUT_MS" of the
// installation (tests shorten it there), else 60000 ms.
long QVTNCurlResponseTimeoutMS();

// False when an option the request needs could not be set. The request gets the deadline
// of one without a body (QVTNCurlSetDeadline).
bool QVTNCurlSetupHandle(CURL* handle, QVTNCurlResponse* response, bool useDebugProxy);

// The whole request's deadline, so that a server sending a byte now and then cannot hold it
// for ever: the response time-out, plus a body of `bodyBytes` sent at a slow but honest
// rate. False when it could not be set.
bool QVTNCurlSetDeadline(CURL* handle, uint64_t bodyBytes);

// The words of a request on `handle` that libcurl ended as timed out (its deadline, or a
// silence of the response time-out), for the exception's detail.
std::string QVTNCurlTimedOutText(CURL* handle, uint64_t bodyBytes);

// Moves the received bytes into `text` (up to the first zero byte) and frees the buffer.
void QVTNCurlTakeResponse(QVTNCurlResponse& response);

// The address without its query, for the log: queries carry passwords and tokens.
std::string QVTNCurlLoggableURL(const std::string& url);
