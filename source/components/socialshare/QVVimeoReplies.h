// The readers of what Vimeo answers, apart from the network so they can be fuzzed: token
// pairs, the REST replies' XML with their status, and the range the upload check reports.
// Used by the Vimeo uploader's thread.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVString.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <cstdint>
#include <string>

// "oauth_token=T&oauth_token_secret=S&...": the piece after each name (split at "=" and
// "&", empty pieces dropped), the last one winning; empty when missing.
TENARECUICORE_EXPORT void QVVimeoReadTokenPair(const std::string& reply, QVString& token,
                                               QVString& secret);

// The byte range the status line and headers of an upload check name: the two pieces after
// the last "bytes" (split at " ", ":", "=" and "-"), each read from its leading digits; both
// 0 without one.
TENARECUICORE_EXPORT void QVVimeoReadRange(const std::string& headers, int64_t& first,
                                           int64_t& last);

// Parses a REST reply into `document` and returns its root once its "stat" is "ok". Throws
// "kQVSSErrorVimeoUploadFailed" (for a refused call, with the service's error code) otherwise.
TENARECUICORE_EXPORT QVXMLElementNode QVVimeoCheckReply(const std::string& reply,
                                                        QVXMLDocumentNode& document);

// The first element of that name anywhere below `root`.
TENARECUICORE_EXPORT bool QVVimeoFirstElement(const QVXMLElementNode& root, const char* name,
                                              QVXMLElementNode& found);
// An attribute's value; false when it is not there.
TENARECUICORE_EXPORT bool QVVimeoAttribute(const QVXMLElementNode& node, const char* name,
                                           QVString& value);
