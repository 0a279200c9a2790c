/*
 * Wraps Windows Media calls so that their failures come back as an HRESULT instead of an
 * exception.
 */
#include "detail/QVWMHelpers.h"

#include "detail/QVDShowLog.h"

HRESULT QVReadWMMediaType(const QVComPtr<IWMMediaProps>& props, std::vector<uint64_t>* buffer,
                          WM_MEDIA_TYPE** type) {
  if (!props) {
    return E_NOINTERFACE;
  }
  DWORD size = 0;
  // With a null record the call only reports the size in bytes; the second call fills the record.
  HRESULT hr = props->GetMediaType(nullptr, &size);
  if (FAILED(hr)) {
    return hr;
  }
  // Rounds up to whole 8-byte words, which also align the record: 90 bytes take 12 words. Resizing
  // the buffer later would leave *type dangling.
  buffer->assign((size + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
  *type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer->data());
  return props->GetMediaType(*type, &size);
}

HRESULT QVCreateEmptyWMProfile(QVComPtr<IWMProfile>* profile) {
  QVComPtr<IWMProfileManager> manager;
  HRESULT hr = WMCreateProfileManager(&manager);
  if (SUCCEEDED(hr)) {
    hr = manager->CreateEmptyProfile(WMT_VER_9_0, profile);
  }
  if (FAILED(hr)) {
    QVDShowLogError(hr);
  }
  return hr;
}

HRESULT QVApplyWriterProfile(const QVComPtr<IBaseFilter>& writer, const QVComPtr<IWMProfile>& profile,
                             bool indexMode) {
  auto config = QueryInterface<IConfigAsfWriter>(writer);
  if (!config) {
    // S_FALSE passes a SUCCEEDED test, so a caller that must know has to compare for it.
    return S_FALSE;
  }
  HRESULT hr;
  if (FAILED(hr = config->ConfigureFilterUsingProfile(profile)) ||
      FAILED(hr = config->SetIndexMode(indexMode ? TRUE : FALSE))) {
    QVDShowLogError(hr);
    return hr;
  }
  return S_OK;
}
