// The dispatch driver of MFC as the presentation code uses it: a holder of one automation
// object that creates it by programmatic identifier and reaches its members by dispatch id.
// Every automation failure is thrown as COleException (by value) carrying the SCODE.
#pragma once

#include "QVOfficeExport.h"
#include "oleauto.h"

#include "QVString.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

// Parameter type lists of InvokeHelper, one character per parameter, concatenated as in
// MFC: VTS_BSTR VTS_I4 VTS_I4.
#define VTS_NONE ""
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"

class QVOFFICE_EXPORT COleException : public std::exception {
 public:
  explicit COleException(SCODE sc);
  const char* what() const noexcept override { return m_text.c_str(); }

  SCODE m_sc;

 private:
  std::string m_text;
};

[[noreturn]] QVOFFICE_EXPORT void AfxThrowOleException(SCODE sc);

namespace qvoffice_detail {
// One argument as the VARIANT of its declared type; DISP_E_TYPEMISMATCH when the C++ value
// cannot be that type.
QVOFFICE_EXPORT VARIANT ArgumentAs(VARTYPE type, int64_t value);
QVOFFICE_EXPORT VARIANT ArgumentAs(VARTYPE type, double value);
QVOFFICE_EXPORT VARIANT ArgumentAs(VARTYPE type, const QVString& value);
QVOFFICE_EXPORT VARIANT ArgumentAs(VARTYPE type, const LPDISPATCH& value);
QVOFFICE_EXPORT VARIANT ArgumentAs(VARTYPE type, const VARIANT& value);

template <class A>
VARIANT Argument(VARTYPE type, const A& value) {
  if constexpr (std::is_same_v<A, bool>) {
    return ArgumentAs(type, static_cast<int64_t>(value ? 1 : 0));
  } else if constexpr (std::is_integral_v<A> || std::is_enum_v<A>) {
    return ArgumentAs(type, static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<A>) {
    return ArgumentAs(type, static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const A&, LPDISPATCH> &&
                       !std::is_same_v<A, std::nullptr_t>) {
    return ArgumentAs(type, static_cast<LPDISPATCH>(value));
  } else if constexpr (std::is_same_v<A, VARIANT>) {
    return ArgumentAs(type, value);
  } else {
    return ArgumentAs(type, QVString(value));
  }
}

// The returned VARIANT as the caller's C++ type, after checking it is of `type`.
QVOFFICE_EXPORT void ResultAs(const VARIANT& result, VARTYPE type, int32_t* value);
QVOFFICE_EXPORT void ResultAs(const VARIANT& result, VARTYPE type, long* value);
QVOFFICE_EXPORT void ResultAs(const VARIANT& result, VARTYPE type, float* value);
QVOFFICE_EXPORT void ResultAs(const VARIANT& result, VARTYPE type, bool* value);
QVOFFICE_EXPORT void ResultAs(const VARIANT& result, VARTYPE type, QVString* value);
QVOFFICE_EXPORT void ResultAs(const VARIANT& result, VARTYPE type, LPDISPATCH* value);
QVOFFICE_EXPORT void ResultAs(const VARIANT& result, VARTYPE type, VARIANT* value);
}  // namespace qvoffice_detail

class QVOFFICE_EXPORT COleDispatchDriver {
 public:
  COleDispatchDriver() = default;
  explicit COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  ~COleDispatchDriver();
  COleDispatchDriver(const COleDispatchDriver&) = delete;
  COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

  // Attaches to the running application of `progId`, or starts it. FALSE (and the SCODE in
  // `error` when given) when the class is unknown, COM is not initialised on this thread or
  // the application cannot be started.
  BOOL CreateDispatch(const QVString& progId, COleException* error = nullptr);
  // Holds `dispatch`, releasing whatever was held before.
  void AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  // Gives up the object without releasing it.
  LPDISPATCH DetachDispatch();
  void ReleaseDispatch();

  // Calls member `dispid` as `flags` (DISPATCH_METHOD / _PROPERTYGET / _PROPERTYPUT) with
  // one argument per character of `paramTypes` and stores the result, checked to be of
  // `returnType`, in `*result`. Result types: int32_t or long (VT_I4, VT_INT, VT_BOOL),
  // float (VT_R4), bool (VT_BOOL), QVString (VT_BSTR), LPDISPATCH (VT_DISPATCH, possibly
  // null), VARIANT (VT_VARIANT: whatever came back). Throws COleException on any failure
  // (DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH, the object's own SCODE).
  template <class R, class... Args>
  void InvokeHelper(DISPID dispid, WORD flags, VARTYPE returnType, R* result,
                    const char* paramTypes, const Args&... args) {
    VARIANT returned;
    InvokeV(dispid, flags, returnType, paramTypes, MakeArguments(paramTypes, args...),
            &returned);
    if (result != nullptr && returnType != VT_EMPTY) {
      qvoffice_detail::ResultAs(returned, returnType, result);
    }
  }
  template <class... Args>
  void InvokeHelper(DISPID dispid, WORD flags, VARTYPE returnType, std::nullptr_t,
                    const char* paramTypes, const Args&... args) {
    VARIANT returned;
    InvokeV(dispid, flags, returnType, paramTypes, MakeArguments(paramTypes, args...),
            &returned);
  }

  template <class R>
  void GetProperty(DISPID dispid, VARTYPE type, R* value) {
    InvokeHelper(dispid, DISPATCH_PROPERTYGET, type, value, VTS_NONE);
  }
  template <class A>
  void SetProperty(DISPID dispid, VARTYPE type, const A& value) {
    const char paramTypes[2] = {static_cast<char>(type), 0};
    InvokeHelper(dispid, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, paramTypes, value);
  }

  LPDISPATCH m_lpDispatch;
  BOOL m_bAutoRelease = TRUE;

 private:
  template <class... Args>
  static std::vector<VARIANT> MakeArguments(const char* paramTypes, const Args&... args) {
    std::vector<VARIANT> made;
    made.reserve(sizeof...(Args));
    size_t index = 0;
    const size_t declared = ParamCount(paramTypes);
    (made.push_back(index < declared
                        ? qvoffice_detail::Argument(ParamType(paramTypes, index++), args)
                        : (++index, VARIANT())),
     ...);
    return made;
  }
  static size_t ParamCount(const char* paramTypes);
  static VARTYPE ParamType(const char* paramTypes, size_t index);
  void InvokeV(DISPID dispid, WORD flags, VARTYPE returnType, const char* paramTypes,
               const std::vector<VARIANT>& args, VARIANT* result);
};
