#include "detail/QVPowerpointApp.h"

HRESULT QVWritePptx(const QVOfficePresentation&, const std::string&, int, std::string* error) {
  *error = "not built yet";
  return E_NOTIMPL;
}
