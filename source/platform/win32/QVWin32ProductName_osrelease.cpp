// The operating system's product name that the registry answers: the release file's
// PRETTY_NAME.
#include "detail/QVWin32ProductName.h"

#include <cstring>
#include <fstream>

namespace qvwin32 {

std::string OperatingSystemProductName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) {
        continue;
      }
      std::string value = line.substr(std::strlen("PRETTY_NAME="));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      if (!value.empty()) {
        return value;
      }
    }
  }
  return "Linux";
}

}  // namespace qvwin32
