// The COM-style interface of the SWF-to-PDF component, with its operations in the order of
// its table, and the interface identifiers it answers to.
#pragma once

#include "QVGuid.h"

#include "QVWin32Types.h"
#include "winerror.h"

#include <cstdint>

using ULONG = uint32_t;
using REFIID = const GUID&;

// {00000000-0000-0000-C000-000000000046}
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                      {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {F3D661C1-EB5C-439E-B233-249776FE6A9F}
inline constexpr GUID IID_IGlintToPdf = {0xF3D661C1, 0xEB5C, 0x439E,
                                         {0xB2, 0x33, 0x24, 0x97, 0x76, 0xFE, 0x6A, 0x9F}};

struct IGlintToPdf {
  // E_POINTER for a null `out`; the object itself for IID_IUnknown and IID_IGlintToPdf
  // (counted); else *out null and E_NOINTERFACE.
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  // The count after the decrement; at 0 the object is deleted.
  virtual ULONG Release() = 0;
  // Converts the SWF movie `first` into the PDF document `second` through the converter
  // program and waits until it reports. Texts are UTF-16.
  virtual HRESULT Convert(const WCHAR* first, const WCHAR* second) = 0;
  // Shows the PDF file in the registered PDF program.
  virtual HRESULT OpenPdf(const WCHAR* path) = 0;

 protected:
  ~IGlintToPdf() = default;  // objects are deleted by their last Release
};
