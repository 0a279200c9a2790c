// The bytes and text of one HTTP response, filled by QVTNCurlInterface::WriteCallback, at
// most kMaxBytes of them: the sharing services answer with short texts, XML or JSON, and a
// reply past that fails the transfer instead of filling memory. Owned by whoever runs the
// transfer; not shared between threads.
#pragma once

#include "QVString.h"

#include <cstddef>
#include <string>

struct QVTNCurlResponse {
  QVTNCurlResponse() = default;
  QVTNCurlResponse(const QVTNCurlResponse&) = delete;
  QVTNCurlResponse& operator=(const QVTNCurlResponse&) = delete;

  static constexpr size_t kMaxBytes = 8u << 20;

  // The body of the last finished request.
  QVString text;
  // The bytes received so far; the string grows geometrically, so a reply of N bytes costs
  // O(N) however small libcurl's pieces are.
  std::string bytes;
  // The transfer failed because the reply passed kMaxBytes.
  bool tooLarge = false;
};
