// A library's component object: the application calls its operations in order over the
// library's life (start-up, string registration, shut-down and hooks in between).
#pragma once

#include <cstdint>

class IQVComponent {
 public:
  virtual ~IQVComponent() = default;
  virtual int32_t GetComponentId() = 0;
  virtual int32_t Startup() = 0;
  virtual int32_t Shutdown() = 0;
  virtual int32_t OnHook1() = 0;
  virtual int32_t OnHook2() = 0;
  virtual int32_t OnHook3() = 0;
  virtual int32_t RegisterStrings() = 0;
  virtual int32_t OnHook4() = 0;
  virtual int32_t OnHook5() = 0;
  virtual int32_t OnHook6() = 0;
};
