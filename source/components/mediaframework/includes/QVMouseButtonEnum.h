// The mouse button of a recorded click; -1 when no button is pressed.
#pragma once

#include <cstdint>

enum QVMouseButtonEnum : int32_t {
  kQVMouseButtonNone = -1,
  kQVMouseButtonLeft = 0,
  kQVMouseButtonRight = 1,
  kQVMouseButtonMiddle = 2,
};
