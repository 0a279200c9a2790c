// Numbers as the system's own files write them, read back strictly. What a file holds is a
// claim: " 9000", "+1500", "0x7d0", "1e3" or "20000abc" is not the number it seems to be,
// and a reader that takes the digits it can find would act on a value nobody wrote.
#pragma once

#include "QVPublicExport.h"

#include <cstdint>
#include <string_view>

// A whole decimal number: digits, one leading '-' only when `lowest` is negative, nothing
// before or after them (no white space, '+', fraction, exponent or hex), from `lowest` to
// `highest`. False, `value` untouched, for anything else, the empty text included.
QVPUBLIC_EXPORT bool QVReadWholeNumber(std::string_view text, int64_t lowest, int64_t highest,
                                       int64_t& value);
// The same for the unsigned 64-bit range (no sign at all).
QVPUBLIC_EXPORT bool QVReadWholeNumber(std::string_view text, uint64_t highest, uint64_t& value);
// A real as the files write it, fixed point: one optional leading '-', digits, then
// optionally '.' and digits; finite. No white space, '+', exponent, "nan" or "inf". False,
// `value` untouched, otherwise.
QVPUBLIC_EXPORT bool QVReadFixedPointNumber(std::string_view text, double& value);
