// COM and OLE use counted per thread, as Windows counts it.
#include "objbase.h"
#include "ole2.h"

#include "detail/QVWin32State.h"

#include <string>

namespace {

// Both counts belong to the calling thread. An OLE start raises both of them, while a plain COM
// start raises only the first.
thread_local int tComCount = 0;
thread_local int tOleCount = 0;

HRESULT StartCom() {
  if (qvwin32::GetState().comRefused) {
    return RPC_E_CHANGED_MODE;
  }
  // S_FALSE is a success code too, so a repeated start also counts and needs its own stop.
  return ++tComCount == 1 ? S_OK : S_FALSE;
}

void StopCom() {
  if (tComCount > 0) {
    --tComCount;
  }
}

}  // namespace

void qvwin32::ResetComOfThisThread() {
  tComCount = 0;
  tOleCount = 0;
}

HRESULT CoInitialize(void*) {
  const HRESULT result = StartCom();
  qvwin32::LogCall("CoInitialize -> " + std::to_string(result));
  return result;
}

void CoUninitialize() {
  StopCom();
  qvwin32::LogCall("CoUninitialize");
}

int QVWin32ComInitCount() { return tComCount; }

HRESULT OleInitialize(void*) {
  const HRESULT result = StartCom();
  if (SUCCEEDED(result)) {
    ++tOleCount;
  }
  qvwin32::LogCall("OleInitialize -> " + std::to_string(result));
  return result;
}

void OleUninitialize() {
  // Without this test a surplus OLE stop would take away a start made by CoInitialize.
  if (tOleCount > 0) {
    --tOleCount;
    StopCom();
  }
  qvwin32::LogCall("OleUninitialize");
}
