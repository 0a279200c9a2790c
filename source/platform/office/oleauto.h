// OLE automation as the presentation code calls it: COM use counted per thread
// (CoInitialize / CoUninitialize, from the Windows layer's objbase.h), VARIANT with the types the callers pass, and IDispatch,
// whose members are reached by dispatch id. Objects are held by QVComPtr.
#pragma once

#include "QVOfficeExport.h"
#include "objbase.h"
#include "unknwn.h"
#include "windows.h"
#include "winerror.h"

#include "QVString.h"

#include <cstdint>
#include <vector>

using DISPID = int32_t;
using LCID = uint32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_INT = 22,
};

// Kinds of an Invoke.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);


struct IDispatch;
using LPDISPATCH = QVComPtr<IDispatch>;

// A value passed to or returned from automation. Only the member of `vt` is meaningful.
struct QVOFFICE_EXPORT VARIANT {
  VARTYPE vt = VT_EMPTY;
  int32_t lVal = 0;          // VT_I4
  int32_t intVal = 0;        // VT_INT
  float fltVal = 0.0f;       // VT_R4
  VARIANT_BOOL boolVal = 0;  // VT_BOOL
  QVString bstrVal;          // VT_BSTR
  LPDISPATCH pdispVal;       // VT_DISPATCH

  VARIANT() = default;
  static VARIANT I4(int32_t value);
  static VARIANT Int(int32_t value);
  static VARIANT R4(float value);
  static VARIANT Bool(bool value);
  static VARIANT Bstr(const QVString& value);
  static VARIANT Dispatch(LPDISPATCH value);
};

// The late-bound interface of an automation object.
struct QVOFFICE_EXPORT IDispatch : virtual IUnknown {
  // One dispatch id per name, DISPID_UNKNOWN for names the object does not know
  // (DISP_E_UNKNOWNNAME then).
  virtual HRESULT GetIDsOfNames(const std::vector<QVString>& names, LCID lcid,
                                std::vector<DISPID>* dispids) = 0;
  // `args` in the order of the member's parameters (first parameter first, unlike the
  // reversed order of DISPPARAMS); `result` may be null when the caller wants no value.
  virtual HRESULT Invoke(DISPID dispid, LCID lcid, WORD flags, const std::vector<VARIANT>& args,
                         VARIANT* result) = 0;
};
