// A host function's arguments as the page sends them (one JSON value each; here the values
// are the input's parts between NUL bytes): a list is refused exactly when one of its values
// is, every number that passes lies within int's range (whole ones as ints), and every
// text that passes reads back unchanged from the JSON string the host answers it in.
#include "QVSWFHostArguments.h"

#include "FuzzHome.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Values(const std::string& input) {
  std::vector<std::string> values;
  size_t start = 0;
  for (;;) {
    const size_t nul = input.find('\0', start);
    values.push_back(input.substr(start, nul == std::string::npos ? nul : nul - start));
    if (nul == std::string::npos) return values;
    start = nul + 1;
  }
}

void CheckAtom(const MiniDOM::Atom& atom) {
  switch (atom.kind) {
    case MiniDOM::Atom::kDouble:
      if (!std::isfinite(atom.doubleValue) || std::trunc(atom.doubleValue) == atom.doubleValue ||
          atom.doubleValue < std::numeric_limits<int32_t>::min() ||
          atom.doubleValue > std::numeric_limits<int32_t>::max()) {
        qvfuzz::Fail("a number out of range, or a whole one, passed as a double");
      }
      return;
    case MiniDOM::Atom::kString: {
      const std::optional<MiniDOM::Atom> again = QVSWFHostArgument(QVSWFJSONString(atom.text));
      if (!again || again->kind != MiniDOM::Atom::kString || again->text != atom.text) {
        qvfuzz::Fail("a text does not read back from its JSON string");
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> values =
      Values(std::string(reinterpret_cast<const char*>(data), size));
  const std::optional<std::vector<MiniDOM::Atom>> atoms = QVSWFHostArguments(values);
  bool refused = false;
  for (const std::string& value : values) {
    const std::optional<MiniDOM::Atom> atom = QVSWFHostArgument(value);
    refused = refused || !atom;
    if (atom) CheckAtom(*atom);
  }
  if (refused == atoms.has_value()) qvfuzz::Fail("the list and its values disagree");
  if (atoms && atoms->size() != values.size()) qvfuzz::Fail("an argument went missing");
  return 0;
}
