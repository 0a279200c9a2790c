// The Office library's add-in interfaces as the deck creator reaches them (the dual
// interfaces of #import, so failures are thrown as COleException): the application's COM
// add-ins collection and one add-in.
#pragma once

#include "QVOfficeExport.h"
#include "afxdisp.h"
#include "oleauto.h"

#include "QVGuid.h"
#include "QVString.h"

namespace Office {

struct QVOFFICE_EXPORT COMAddIn : virtual IDispatch {
  static constexpr GUID kIID = {0x000C033A, 0x0000, 0x0000,
                                {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual QVString GetProgId() = 0;
  // The add-in's automation object; null for an add-in that has none.
  virtual LPDISPATCH GetObject() = 0;
};

struct QVOFFICE_EXPORT COMAddIns : virtual IDispatch {
  static constexpr GUID kIID = {0x000C0339, 0x0000, 0x0000,
                                {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual long GetCount() = 0;
  // `index` is a VT_INT (or VT_I4) from 1 to the count; DISP_E_BADINDEX otherwise.
  virtual QVComPtr<COMAddIn> Item(VARIANT* index) = 0;
};

}  // namespace Office

// Asks `object` for the interface `iid` names: S_OK and the interface, or E_NOINTERFACE
// (and null) when `iid` is not T's identifier or the object does not offer it.
template <class T>
HRESULT QueryInterface(const LPDISPATCH& object, const GUID& iid, QVComPtr<T>* result) {
  result->reset();
  if (!object || !(iid == T::kIID)) {
    return E_NOINTERFACE;
  }
  *result = QueryInterface<T>(object);
  return *result ? S_OK : E_NOINTERFACE;
}
