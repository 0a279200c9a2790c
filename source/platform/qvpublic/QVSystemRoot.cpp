/*
 * Derives the system root from the environment at each call, treating empty variables as unset:
 * HOME=/home/u alone gives /home/u/.local/state/tenarec/system-root.
 */
#include "QVSystemRoot.h"

#include <cstdlib>

std::string QVSystemRootPath() {
  if (const char* root = std::getenv("TENAREC_SYSTEM_ROOT"); root && *root) {
    return root;
  }
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
    return std::string(state) + "/tenarec/system-root";
  }
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/tenarec/system-root";
}
