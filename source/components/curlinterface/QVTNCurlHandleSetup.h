// The one way the sharing code configures a libcurl handle: redirects followed, the cookie
// engine on (no file), the response gathered by QVTNCurlInterface::WriteCallback, the
// response time-out (no connection made, or no byte moving either way, for that long ends
// the request; a long upload that moves goes on, up to its deadline), TLS
// always verified against the installation's CA bundle, http and https only (a "file:"
// address, given or redirected to, would read or overwrite a local file), a fixed user
// agent, and the local debugging proxy when asked for.
#pragma once

#include "QVTNCurlResponse.h"

#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include <cstdint>
#include <string>

#include <curl/curl.h>

// The response time-out of the sharing clients: "SHARE_RESPONSE_TIMEOUT_MS" of the
// installation (tests shorten it there), else 60000 ms.
long QVTNCurlResponseTimeoutMS();

// False when an option the request needs could not be set. The request gets the deadline
// of one without a body (QVTNCurlSetDeadline).
bool QVTNCurlSetupHandle(CURL* handle, QVTNCurlResponse* response, bool useDebugProxy);

// A request without a body: the response time-out is its whole limit, so that a server
// sending a byte now and then cannot hold it for ever. False when it could not be set.
bool QVTNCurlSetDeadline(CURL* handle);

// A request with a body has neither an overall limit nor a low-speed one (false when that
// could not be set): a QVTNCloudBodyPace of the response time-out, fed by the request's
// progress calls (KeepTransfer), times it instead, so an upload that moves goes on however
// slow the line, and a trickled or missing answer still ends it.
bool QVTNCurlClearDeadline(CURL* handle);

// The words of a request on `handle` that timed out: at the limit of its `pace` (null for a
// request without a body), at its deadline, or after a silence of the response time-out.
std::string QVTNCurlTimedOutText(CURL* handle, const QVTNCloudBodyPace* pace);

// Moves the received bytes into `text` (up to the first zero byte) and frees the buffer.
void QVTNCurlTakeResponse(QVTNCurlResponse& response);

// The address without its query, for the log: queries carry passwords and tokens.
std::string QVTNCurlLoggableURL(const std::string& url);
