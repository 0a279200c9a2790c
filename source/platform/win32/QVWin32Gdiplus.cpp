// GDI+ start-up hands out tokens and records the calls; nothing is drawn through it.
#include "gdiplus.h"

#include "detail/QVWin32State.h"

#include <string>

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output) {
  Status status = Ok;
  // A non-null output is refused along with a null token or input. The version test below reads
  // input only once this test has passed.
  if (!token || !input || output) {
    status = InvalidParameter;
  } else if (input->GdiplusVersion != 1) {
    status = UnsupportedGdiplusVersion;
  }
  // Built before the status check so that refused calls are logged too; "?" stands in for the
  // version when input is null.
  const std::string asked =
      "GdiplusStartup(version " + (input ? std::to_string(input->GdiplusVersion) : "?") + ")";
  if (status != Ok) {
    qvwin32::LogCall(asked + " -> " + std::to_string(status));
    return status;
  }
  *token = qvwin32::GetState().nextGdiplusToken++;
  qvwin32::LogCall(asked + " -> token " + std::to_string(*token));
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  qvwin32::LogCall("GdiplusShutdown(token " + std::to_string(token) + ")");
}

}  // namespace Gdiplus
