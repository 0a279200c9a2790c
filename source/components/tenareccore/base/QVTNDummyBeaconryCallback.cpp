/*
 * Implements the callback with empty bodies, so opt-in requests and logged events are dropped
 * without effect.
 */
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

void QVTNDummyBeaconryCallback::ShowOptIn(void*) {}

void QVTNDummyBeaconryCallback::LogEvent(const char*, const char*, const char*) {}

void QVTNDummyBeaconryCallback::LogEventGroup(const char*, const char*, const char*,
                                              const EventPairs&) {}
