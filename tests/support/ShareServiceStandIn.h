// The local sharing service's answers as the archive's publishers call it: YouTube's
// categories, a sign-in that takes only dana/s3cret and an upload answered with the video's
// address; Twitter's authorisation address and a PIN exchange. For CloudTestPeer::Respond.
#pragma once

#include "CloudTestPeer.h"

#include <optional>

namespace qvtest {

// The address the YouTube upload answers with.
constexpr const char* kShareViewAddress = "https://videos.test/watch/1";

inline std::optional<CloudTestReply> ShareServiceReply(const CloudTestRequest& request) {
  CloudTestReply reply;
  reply.body.clear();
  if (request.path == "/youtube/categories") {
    reply.body = "Education\nFilm & Animation\n";
  } else if (request.path == "/youtube/login") {
    if (request.body != "user=dana&password=s3cret") reply.status = 401;
  } else if (request.path == "/youtube/upload") {
    reply.body = kShareViewAddress;
  } else if (request.path == "/twitter/authorize") {
    reply.body = "https://tw.test/authorize?t=1";
  } else if (request.path == "/twitter/pin") {
    reply.body = "dana_tw\nkey\nsecret";
  }
  return reply;
}

}  // namespace qvtest
