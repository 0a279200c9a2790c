// The sink of failures caught on worker threads. Called on the thread that caught the
// failure; it must not throw.
#pragma once

class QVTNException;

class IQVCustomExceptionHandler {
 public:
  virtual void OnUnknownException() = 0;
  virtual void OnException(const QVTNException& exception) = 0;

 protected:
  ~IQVCustomExceptionHandler() = default;
};
