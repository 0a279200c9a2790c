// Where the foundation reports exceptions that worker threads caught (the UI core
// registers one). Not deleted through this interface.
#pragma once

#include "QVException.h"

class IQVExceptionHandler {
 public:
  virtual void HandleException(QVException& exception) = 0;

 protected:
  ~IQVExceptionHandler() = default;
};
