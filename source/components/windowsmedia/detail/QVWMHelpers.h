// Windows Media steps that the camera recording and the audio ASF writer share: reading a
// media type (a record followed by its format block), making an empty profile and handing
// a profile to the ASF writer.
#pragma once

#include "wmsdk.h"

#include <cstdint>
#include <vector>

// *type points into *buffer, which holds the record and its format block.
HRESULT QVReadWMMediaType(const QVComPtr<IWMMediaProps>& props, std::vector<uint64_t>* buffer,
                          WM_MEDIA_TYPE** type);

// An empty profile of version 9.0; a failure is logged.
HRESULT QVCreateEmptyWMProfile(QVComPtr<IWMProfile>* profile);
// Configures the writer with the profile and the index mode; S_FALSE (nothing applied) for
// a writer without IConfigAsfWriter. A failure is logged.
HRESULT QVApplyWriterProfile(const QVComPtr<IBaseFilter>& writer, const QVComPtr<IWMProfile>& profile,
                             bool indexMode);
