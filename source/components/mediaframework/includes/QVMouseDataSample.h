// One mouse-cursor state: the cursor image (the sample's buffer), where it is drawn and
// the button clicked.
#pragma once

#include "IQVMediaSample.h"
#include "QVMediaFrameworkExport.h"
#include "QVMouseButtonEnum.h"

#include "QVIntRect.h"
#include "QVPoint.h"

#include <cstdint>

class QVMEDIAFRAMEWORK_EXPORT QVMouseDataSample : public IQVMediaSample {
 public:
  QVMouseDataSample(unsigned char* cursorBits, uint32_t size, uint64_t time, QVIntRect bounds,
                    int32_t bitsPerPixel, QVPoint hotSpot, bool takeOver);

  virtual int16_t GetShowMouse();
  virtual QVPoint GetHotSpot();
  virtual QVIntRect GetBounds();
  virtual int32_t GetBitsPerPixel();
  virtual QVMouseButtonEnum GetMouseButton();
  virtual uint32_t GetMouseButtonClickCount();

  void SetMouseClickInformation(QVMouseButtonEnum button, uint32_t clickCount);
  void ShowMouse(int16_t show);
  // Same picture, place and click; the time stamps and key-frame flags are not compared.
  bool IsSameAs(QVMouseDataSample& other);
  bool IsValid();

 private:
  ~QVMouseDataSample() override;

  int16_t m_show = 1;
  int32_t m_bitsPerPixel;
  QVPoint m_hotSpot;
  QVIntRect m_bounds;
  QVMouseButtonEnum m_button = kQVMouseButtonNone;
  uint32_t m_clickCount = 0;
};
