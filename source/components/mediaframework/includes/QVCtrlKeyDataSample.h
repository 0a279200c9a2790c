// One control-key state (pressed or released) at a time; carries no bytes.
#pragma once

#include "IQVMediaSample.h"
#include "QVMediaFrameworkExport.h"

#include <cstdint>

class QVMEDIAFRAMEWORK_EXPORT QVCtrlKeyDataSample : public IQVMediaSample {
 public:
  QVCtrlKeyDataSample(uint64_t time, int16_t pressed);

  virtual int16_t GetCtrlKeyPressed();
  void SettCtrlKeyPressed(int16_t pressed);

 private:
  ~QVCtrlKeyDataSample() override;

  int16_t m_pressed;
};
