// UTF-8 and UTF-16 conversion for the layer's own texts (X titles, registry files); the
// layer stands below the foundation's QVString.
#pragma once

#include <string>

namespace qvwin32 {

// A malformed sequence becomes U+FFFD, one per bad byte, so a text never loses its tail.
std::u16string FromUTF8(const std::string& text);
// An unpaired surrogate becomes U+FFFD.
std::string ToUTF8(const std::u16string& text);

}  // namespace qvwin32
