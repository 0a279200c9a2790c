// The body of a job that a QVTNWorkerThread runs.
#pragma once

class QVTNWorkerThreadCallback {
 public:
  // Runs on the worker thread. Anything it throws is handed to the thread's exception
  // handler.
  virtual void Run() = 0;

 protected:
  ~QVTNWorkerThreadCallback() = default;
};
