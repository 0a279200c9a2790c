// The operating system's product name, as the registry answers it (UTF-8).
#pragma once

#include <string>

namespace qvwin32 {

std::string OperatingSystemProductName();

}  // namespace qvwin32
