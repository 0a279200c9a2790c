// UTF-8 <-> UTF-16 conversion for the foundation's strings. Written by hand because the
// standard library's converters are deprecated. Malformed input never fails: each bad
// sequence (or unpaired surrogate) becomes U+FFFD, so text is never silently truncated.
#pragma once

#include "QVPublicExport.h"

#include <string>
#include <string_view>

QVPUBLIC_EXPORT std::u16string QVUTF8ToUTF16(std::string_view utf8);
QVPUBLIC_EXPORT std::string QVUTF16ToUTF8(std::u16string_view utf16);
// wchar_t is UTF-32 on Linux; the wide-string constructors of QVString go through this.
QVPUBLIC_EXPORT std::u16string QVUTF32ToUTF16(std::u32string_view utf32);
