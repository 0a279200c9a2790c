#include "detail/QVPowerpointApp.h"

bool QVMakePosterFrame(const std::string&, std::vector<uint8_t>*, int*, int*, std::string* error) {
  *error = "not built yet";
  return false;
}
