// Desktop composition: what a test chose, on by default.
#include "dwmapi.h"

#include "QVWin32Testing.h"
#include "detail/QVWin32State.h"

#include <atomic>

namespace {

std::atomic<HRESULT> gResult{S_OK};
std::atomic<BOOL> gEnabled{TRUE};

}  // namespace

HRESULT DwmIsCompositionEnabled(BOOL* enabled) {
  if (!enabled) return E_INVALIDARG;
  const HRESULT result = gResult.load();
  if (result == S_OK) *enabled = gEnabled.load();
  return result;
}

void QVWin32SetCompositionForTesting(HRESULT result, BOOL enabled) {
  gResult = result;
  gEnabled = enabled;
}

namespace qvwin32 {

void ResetComposition() {
  gResult = S_OK;
  gEnabled = TRUE;
}

}  // namespace qvwin32
