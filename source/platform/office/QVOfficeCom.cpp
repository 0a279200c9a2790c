// VARIANT values, the OLE exception and the dispatch driver.
#include "afxdisp.h"
#include "oleauto.h"

#include "detail/QVPowerpointApp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

VARIANT VARIANT::I4(int32_t value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
// Holds the same 32 bits as I4 but under another tag. Results are matched by exact tag, so the two
// are not interchangeable when read back.
VARIANT VARIANT::Int(int32_t value) {
  VARIANT v;
  v.vt = VT_INT;
  v.intVal = value;
  return v;
}
VARIANT VARIANT::R4(float value) {
  VARIANT v;
  v.vt = VT_R4;
  v.fltVal = value;
  return v;
}
VARIANT VARIANT::Bool(bool value) {
  VARIANT v;
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, so the C++ bool cannot be stored directly.
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT VARIANT::Bstr(const QVString& value) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = value;
  return v;
}
VARIANT VARIANT::Dispatch(LPDISPATCH value) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = std::move(value);
  return v;
}

COleException::COleException(SCODE sc) : m_sc(sc) {
  char text[48];
  // The cast to unsigned prints a negative SCODE as its eight hex digits, for example 0x80020005
  // for a type mismatch.
  std::snprintf(text, sizeof(text), "OLE error 0x%08X", static_cast<unsigned>(sc));
  m_text = text;
}

void AfxThrowOleException(SCODE sc) { throw COleException(sc); }

namespace qvoffice_detail {

// Converts by the declared type, not the C++ one. The value arrives widened to 64 bits so that the
// range check sees it before narrowing: 2147483648 for VT_I4 throws instead of wrapping to a
// negative number.
VARIANT ArgumentAs(VARTYPE type, int64_t value) {
  const bool fits = value >= std::numeric_limits<int32_t>::min() &&
                    value <= std::numeric_limits<int32_t>::max();
  switch (type) {
    case VT_I4:
      if (fits) return VARIANT::I4(static_cast<int32_t>(value));
      break;
    case VT_INT:
      if (fits) return VARIANT::Int(static_cast<int32_t>(value));
      break;
    case VT_R4:
      // No range check is needed here, but a float holds integers exactly only up to 16777216;
      // larger ones may be rounded.
      return VARIANT::R4(static_cast<float>(value));
    case VT_BOOL:
      return VARIANT::Bool(value != 0);
    // An untyped parameter takes the integer as VT_I4, so the 32-bit limit applies to it too.
    case VT_VARIANT:
      if (fits) return VARIANT::I4(static_cast<int32_t>(value));
      break;
    default:
      break;
  }
  AfxThrowOleException(DISP_E_TYPEMISMATCH);
}

// A floating-point value is never turned into an integer type: 2.0 passed for VT_I4 throws. An
// untyped parameter gets single precision.
VARIANT ArgumentAs(VARTYPE type, double value) {
  if (type == VT_R4 || type == VT_VARIANT) {
    return VARIANT::R4(static_cast<float>(value));
  }
  AfxThrowOleException(DISP_E_TYPEMISMATCH);
}

VARIANT ArgumentAs(VARTYPE type, const QVString& value) {
  if (type == VT_BSTR || type == VT_VARIANT) {
    return VARIANT::Bstr(value);
  }
  AfxThrowOleException(DISP_E_TYPEMISMATCH);
}

VARIANT ArgumentAs(VARTYPE type, const LPDISPATCH& value) {
  if (type == VT_DISPATCH || type == VT_VARIANT) {
    return VARIANT::Dispatch(value);
  }
  AfxThrowOleException(DISP_E_TYPEMISMATCH);
}

// A ready-made VARIANT is passed on as it is or refused; VT_INT is not converted to VT_I4 here.
VARIANT ArgumentAs(VARTYPE type, const VARIANT& value) {
  if (type == VT_VARIANT || type == value.vt) {
    return value;
  }
  AfxThrowOleException(DISP_E_TYPEMISMATCH);
}

namespace {

// Shared by the int32_t, long and bool overloads of ResultAs. The tag must equal the requested
// type exactly, and a type other than these three throws even when it matches.
int64_t IntegerOf(const VARIANT& result, VARTYPE type) {
  if (result.vt != type) {
    AfxThrowOleException(DISP_E_TYPEMISMATCH);
  }
  switch (result.vt) {
    case VT_I4:
      return result.lVal;
    case VT_INT:
      return result.intVal;
    case VT_BOOL:
      // Reduces VARIANT_TRUE to 1, so a caller reading a VT_BOOL into an integer gets 1 and not
      // -1.
      return result.boolVal != 0 ? 1 : 0;
    default:
      AfxThrowOleException(DISP_E_TYPEMISMATCH);
  }
}

}  // namespace

void ResultAs(const VARIANT& result, VARTYPE type, int32_t* value) {
  *value = static_cast<int32_t>(IntegerOf(result, type));
}
void ResultAs(const VARIANT& result, VARTYPE type, long* value) {
  *value = static_cast<long>(IntegerOf(result, type));
}
void ResultAs(const VARIANT& result, VARTYPE type, bool* value) {
  *value = IntegerOf(result, type) != 0;
}
// Both the requested type and the returned tag must be VT_R4; an integer result is not widened to
// float.
void ResultAs(const VARIANT& result, VARTYPE type, float* value) {
  if (type != VT_R4 || result.vt != VT_R4) {
    AfxThrowOleException(DISP_E_TYPEMISMATCH);
  }
  *value = result.fltVal;
}
void ResultAs(const VARIANT& result, VARTYPE type, QVString* value) {
  if (type != VT_BSTR || result.vt != VT_BSTR) {
    AfxThrowOleException(DISP_E_TYPEMISMATCH);
  }
  *value = result.bstrVal;
}
void ResultAs(const VARIANT& result, VARTYPE type, LPDISPATCH* value) {
  // A member that has no object answers VT_EMPTY (or a null dispatch).
  if (type != VT_DISPATCH || (result.vt != VT_DISPATCH && result.vt != VT_EMPTY)) {
    AfxThrowOleException(DISP_E_TYPEMISMATCH);
  }
  *value = result.pdispVal;
}
// Only the requested type is checked, since a VARIANT can hand back a result of whatever tag.
void ResultAs(const VARIANT& result, VARTYPE type, VARIANT* value) {
  if (type != VT_VARIANT) {
    AfxThrowOleException(DISP_E_TYPEMISMATCH);
  }
  *value = result;
}

}  // namespace qvoffice_detail

COleDispatchDriver::COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease)
    : m_lpDispatch(std::move(dispatch)), m_bAutoRelease(autoRelease) {}

COleDispatchDriver::~COleDispatchDriver() { ReleaseDispatch(); }

BOOL COleDispatchDriver::CreateDispatch(const QVString& progId, COleException* error) {
  // The old object goes before the new one is requested, so after a failure the driver holds
  // nothing rather than the previous object.
  ReleaseDispatch();
  LPDISPATCH created;
  const HRESULT hr = QVOfficeCreateObject(progId, &created);
  if (FAILED(hr)) {
    if (error != nullptr) {
      error->m_sc = hr;
    }
    return FALSE;
  }
  AttachDispatch(std::move(created));
  return TRUE;
}

void COleDispatchDriver::AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = std::move(dispatch);
  m_bAutoRelease = autoRelease;
}

// Leaves the member null, so the destructor then has nothing to release.
LPDISPATCH COleDispatchDriver::DetachDispatch() { return std::exchange(m_lpDispatch, nullptr); }

void COleDispatchDriver::ReleaseDispatch() { m_lpDispatch.reset(); }

// The list ends at its first zero byte, so a type with value 0 (VT_EMPTY) cannot appear in it. A
// null list means no parameters.
size_t COleDispatchDriver::ParamCount(const char* paramTypes) {
  return paramTypes == nullptr ? 0 : std::strlen(paramTypes);
}

// The index must be below ParamCount. Going through unsigned char keeps codes above 0x7F from
// being sign-extended.
VARTYPE COleDispatchDriver::ParamType(const char* paramTypes, size_t index) {
  return static_cast<VARTYPE>(static_cast<unsigned char>(paramTypes[index]));
}

// Common end of both InvokeHelper templates. The return type is not checked here: InvokeHelper
// passes it to ResultAs after this call returns. Arguments are converted before entry, so a type
// mismatch among them is thrown ahead of the checks below.
void COleDispatchDriver::InvokeV(DISPID dispid, WORD flags, VARTYPE /*returnType*/,
                                 const char* paramTypes, const std::vector<VARIANT>& args,
                                 VARIANT* result) {
  if (!m_lpDispatch) {
    AfxThrowOleException(E_POINTER);
  }
  // MakeArguments makes one VARIANT per C++ argument, with empty ones beyond the declared list, so
  // a wrong count shows up here: three arguments for VTS_I4 VTS_I4 compare 3 with 2 and throw
  // before the object is called.
  if (args.size() != ParamCount(paramTypes)) {
    AfxThrowOleException(DISP_E_BADPARAMCOUNT);
  }
  const HRESULT hr = m_lpDispatch->Invoke(dispid, LOCALE_USER_DEFAULT, flags, args, result);
  if (FAILED(hr)) {
    AfxThrowOleException(hr);
  }
}
