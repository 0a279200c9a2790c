// Linking as the queue, the pull-to-push filter, the re-chunker and the timing filter do
// it: a null peer gives 42, a linked side 38, and a new link is noted in the publish log.
#pragma once

#include "QVFLVPubLogger.h"

#include "QVErrorCodeEnum.h"

#include <cstdint>

namespace qvmedia_detail {

// A short number for an object in the publish log.
inline unsigned LogId(const void* object) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

template <class Peer>
QVErrorCodeEnum Link(Peer*& slot, bool& connected, Peer* peer, QVFLVPubLogger& logger) {
  if (peer == nullptr) {
    return kQVErrBadArgument;
  }
  if (connected) {
    return kQVErrAlreadySet;
  }
  slot = peer;
  connected = true;
  logger.LogFmtd(kQVLogVerbose, "FLV Publish",
                 "%s : %d : Filter Out Connected .Target Filter = %u ", __FILE__, __LINE__,
                 LogId(peer));
  return kQVErrSuccess;
}

template <class Peer>
QVErrorCodeEnum Unlink(Peer*& slot, bool& connected) {
  if (!connected) {
    return kQVErrNotSet;
  }
  slot = nullptr;
  connected = false;
  return kQVErrSuccess;
}

}  // namespace qvmedia_detail
