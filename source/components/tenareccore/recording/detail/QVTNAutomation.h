// Small reads of automation objects shared by the slide tracker and the deck creator; any
// failure leaves as the driver's COleException.
#pragma once

#include "afxdisp.h"
#include "oleauto.h"

#include <cstdint>

namespace qvtn_automation {

inline LPDISPATCH GetObjectProperty(COleDispatchDriver& driver, DISPID dispid) {
  LPDISPATCH object;
  driver.GetProperty(dispid, VT_DISPATCH, &object);
  return object;
}

inline int32_t GetIntProperty(COleDispatchDriver& driver, DISPID dispid) {
  int32_t value = 0;
  driver.GetProperty(dispid, VT_I4, &value);
  return value;
}

}  // namespace qvtn_automation
