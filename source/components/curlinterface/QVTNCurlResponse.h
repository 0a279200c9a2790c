// The bytes and text of one HTTP response, filled by QVTNCurlInterface::WriteCallback.
// Owned by whoever runs the transfer; not shared between threads.
#pragma once

#include "QVString.h"

#include <cstddef>
#include <cstdlib>

struct QVTNCurlResponse {
  QVTNCurlResponse() = default;
  ~QVTNCurlResponse() { std::free(buffer); }
  QVTNCurlResponse(const QVTNCurlResponse&) = delete;
  QVTNCurlResponse& operator=(const QVTNCurlResponse&) = delete;

  // The body of the last finished request.
  QVString text;
  // The bytes received so far followed by one zero byte; null when nothing was received.
  char* buffer = nullptr;
  size_t size = 0;
};
