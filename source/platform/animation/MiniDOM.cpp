/*
 * Wraps plain values in tagged atoms, unwraps them again, and finds a host function by its name.
 * The kind tag decides which field of an atom counts; the converters set that one field and leave
 * the others at their defaults. An ObjectClass searches its function table on each Find, and
 * PYXByteArrayCreate fills an atom supplied by the caller.
 */
#include "MiniDOM.h"

#include "detail/QVAnimationState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace MiniDOM {

const FnDecl Object::functions[] = {{nullptr, nullptr}};

Atom Object::int2atom(int32_t value) {
  Atom atom;
  atom.kind = Atom::kInt;
  atom.intValue = value;
  return atom;
}

Atom Object::double2atom(double value) {
  Atom atom;
  atom.kind = Atom::kDouble;
  atom.doubleValue = value;
  return atom;
}

Atom Object::bool2atom(bool value) {
  Atom atom;
  atom.kind = Atom::kBool;
  atom.boolValue = value;
  return atom;
}

// A null pointer gives an empty string atom, not a null atom.
Atom Object::string2atom(const char* utf8) {
  Atom atom;
  atom.kind = Atom::kString;
  atom.text = utf8 ? utf8 : "";
  return atom;
}

Atom Object::null() {
  Atom atom;
  atom.kind = Atom::kNull;
  return atom;
}

Atom Object::undefined() { return Atom(); }

// NaN gives 0, -2.7 gives -2 and 3e9 gives 2147483647.
int32_t Object::atom2int(const Atom& atom) {
  if (atom.kind == Atom::kInt) {
    return atom.intValue;
  }
  if (atom.kind != Atom::kDouble || std::isnan(atom.doubleValue)) {
    return 0;
  }
  const double truncated = std::trunc(atom.doubleValue);
  // The limits are checked before the cast because casting an out-of-range double to int32_t is
  // undefined; infinities end here too.
  if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(truncated);
}

double Object::atom2double(const Atom& atom) {
  if (atom.kind == Atom::kDouble) {
    return atom.doubleValue;
  }
  return atom.kind == Atom::kInt ? atom.intValue : 0.0;
}

// There is no truthiness: an int atom of 1 gives false.
bool Object::atom2bool(const Atom& atom) { return atom.kind == Atom::kBool && atom.boolValue; }

std::string Object::atom2string(const Atom& atom) {
  return atom.kind == Atom::kString ? atom.text : std::string();
}

Extension::Extension(QVSWFPlayer* player, const char* identifier, bool flag)
    : m_player(player), m_identifier(identifier ? identifier : ""), m_flag(flag) {
  static_cast<void>(m_flag);
}

// Only the pointers are kept, so the extension and the table must outlive this object.
ObjectClass::ObjectClass(Extension* extension, const FnDecl* functions)
    : m_extension(extension), m_functions(functions) {}

ObjectClass::~ObjectClass() = default;

// Matches the exact, case-sensitive name; the first of duplicate entries wins, and a null table
// finds nothing.
Handler ObjectClass::Find(const std::string& name) const {
  for (const FnDecl* entry = m_functions; entry && entry->name; ++entry) {
    if (name == entry->name) {
      return entry->handler;
    }
  }
  return nullptr;
}

}  // namespace MiniDOM

bool PYXAtomIsNull(const MiniDOM::Atom& atom) { return atom.kind == MiniDOM::Atom::kNull; }

int PYXByteArrayCreate(QVSWFPlayer* player, const void* bytes, int length, MiniDOM::Atom* array) {
  qvanimation::AssertUIThread("PYXByteArrayCreate");
  // A refused call leaves *array as it was.
  if (qvanimation::ShouldFail("PYXByteArrayCreate") || !player || !array || length < 0 ||
      (!bytes && length > 0)) {
    qvanimation::LogCall("PYXByteArrayCreate -> 1");
    return 1;
  }
  const auto* first = static_cast<const uint8_t*>(bytes);
  array->kind = MiniDOM::Atom::kByteArray;
  // Copies of the atom share this one read-only buffer. Null bytes with length 0 give an empty
  // array.
  array->bytes = std::make_shared<const std::vector<uint8_t>>(first, first + length);
  qvanimation::LogCall("PYXByteArrayCreate(" + std::to_string(length) + ") -> 0");
  return 0;
}
