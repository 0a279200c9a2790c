/*
 * Keeps one function pointer in an atomic, so threads may set and read it concurrently.
 */
#include "QVBindle.h"

#include <atomic>

namespace {

std::atomic<QVBindleAddressProc> gAddressProc{nullptr};

}  // namespace

void SetQVBindleAddressProc(QVBindleAddressProc proc) { gAddressProc = proc; }

QVBindleAddressProc GetQVBindleAddressProc() { return gAddressProc; }
