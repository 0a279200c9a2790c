// The UTF-8 text of the product's strings, to compare them with literals.
#pragma once

#include "QVString.h"

#include <string>

namespace qvtest {

inline std::string U8(const QVString& text) { return text.GetUTF8String(); }

}  // namespace qvtest
