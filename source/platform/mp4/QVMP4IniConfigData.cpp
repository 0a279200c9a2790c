/*
 * Builds the process's one configuration on first use and shares it by reference.
 */
#include "QVMP4IniConfigData.h"

QVMP4IniConfigData& QVMP4IniConfigData::Get() {
  static QVMP4IniConfigData config;
  return config;
}
