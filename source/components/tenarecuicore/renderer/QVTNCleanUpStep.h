// One step of a clean-up whose failure must not stop the steps after it (the renderer's
// destruction, the end of the publishing thread): whatever it throws is logged and kept.
#pragma once

#include "QVLogger.h"
#include "QVTNException.h"

#include <exception>

template <typename Step>
void RunCleanUpStep(const char* name, Step step) noexcept {
  try {
    step();
  } catch (const QVTNException& e) {
    QV_LOG("QVTNVideoRenderer: %s failed: %s", name, e.GetReason().GetUTF8String().c_str());
  } catch (const std::exception& e) {
    QV_LOG("QVTNVideoRenderer: %s failed: %s", name, e.what());
  } catch (...) {
    QV_LOG("QVTNVideoRenderer: %s failed", name);
  }
}
