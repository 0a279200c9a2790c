// The number parsing of QVString (integers, 64-bit unsigned, reals) and the "C"-locale real
// parser, over texts decoded from UTF-8 and over raw UTF-16 units. What is read is written
// back and read again unchanged.
#include "FuzzHome.h"

#include "QVString.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void CheckNumbers(const QVString& text) {
  const int32_t integer = text.GetIntValue();
  if (QVString().AppendNumber(integer).GetIntValue() != integer) {
    qvfuzz::Fail("an integer does not read back");
  }
  const uint64_t unsignedValue = text.GetUInt64Value();
  if (QVString().AppendUInt64(unsignedValue).GetUInt64Value() != unsignedValue) {
    qvfuzz::Fail("a 64-bit value does not read back");
  }
  const double real = text.GetDoubleValue();
  if (std::isfinite(real)) {
    // The shortest text that names the value exactly reads back as the same value.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), real);
    const double again = QVString(std::string(buffer, written.ptr)).GetDoubleValue();
    if (again != real) qvfuzz::Fail("a real number does not read back");
    (void)QVString().AppendRealNumber(real, 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckNumbers(QVString(bytes));

  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  CheckNumbers(QVString(units));

  char* end = nullptr;
  const double parsed = QVParseCLocaleDouble(bytes.c_str(), &end);
  if (end < bytes.c_str() || end > bytes.c_str() + bytes.size()) {
    qvfuzz::Fail("the end of a parsed real lies outside its text");
  }
  (void)parsed;
  return 0;
}
