/*
 * Holds one value of a changing kind: m_type says which field counts, and the getters switch on it
 * to convert on reading. Nested arrays live on the heap behind m_members, which copies duplicate
 * and moves hand over. No getter fails; a kind it cannot convert gives a zero, false or empty
 * result.
 */
#include "QVVariant.h"

#include <utility>

#include <charconv>

QVVariant::QVVariant() = default;

QVVariant::QVVariant(double number) : m_type(kQVVT_Number), m_number(number) {}

QVVariant::QVVariant(int number) : m_type(kQVVT_Number), m_number(number) {}

QVVariant::QVVariant(const QVString& text) : m_type(kQVVT_String), m_string(text) {}

// A null pointer becomes an empty string value, still of type kQVVT_String and not kQVVT_Empty.
// Without this overload a literal would convert to bool.
QVVariant::QVVariant(const char* utf8) : m_type(kQVVT_String), m_string(utf8 ? utf8 : "") {}

QVVariant::QVVariant(bool value) : m_type(kQVVT_Bool), m_bool(value) {}

QVVariant::QVVariant(const AssocArray& members)
    : m_type(kQVVT_AssocArray), m_members(std::make_unique<AssocArray>(members)) {}

QVVariant::QVVariant(AssocArray&& members)
    : m_type(kQVVT_AssocArray), m_members(std::make_unique<AssocArray>(std::move(members))) {}

// Copies the whole tree, since each member's own copy constructor runs in turn; the two values
// share no array.
QVVariant::QVVariant(const QVVariant& other)
    : m_type(other.m_type),
      m_number(other.m_number),
      m_bool(other.m_bool),
      m_string(other.m_string),
      m_members(other.m_members ? std::make_unique<AssocArray>(*other.m_members) : nullptr) {}

QVVariant& QVVariant::operator=(const QVVariant& other) {
  if (this != &other) {
    // The copy is complete before this value changes, so an exception while copying leaves it as
    // it was. It also allows assigning a value from inside its own member tree.
    QVVariant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// A moved-from value keeps its m_type but loses its array, so GetAssocArray must cope with a null
// m_members.
QVVariant::QVVariant(QVVariant&& other) noexcept = default;
QVVariant& QVVariant::operator=(QVVariant&& other) noexcept = default;
QVVariant::~QVVariant() = default;

const QVVariant::AssocArray& QVVariant::GetAssocArray() const {
  // One shared empty array, so the returned reference stays valid when there are no members.
  static const AssocArray kEmpty;
  return m_members ? *m_members : kEmpty;
}

double QVVariant::GetDouble() const {
  switch (m_type) {
    case kQVVT_Number: return m_number;
    case kQVVT_Bool: return m_bool ? 1.0 : 0.0;
    case kQVVT_String: return m_string.GetDoubleValue();
    default: return 0.0;
  }
}

QVString QVVariant::GetString() const {
  switch (m_type) {
    case kQVVT_String: return m_string;
    case kQVVT_Bool: return QVString(m_bool ? "true" : "false");
    case kQVVT_Number: {
      // The shortest text that reads back the same, as a script's number prints ("1280",
      // not "1.28e+03"), with "." as the point whatever the locale.
      char text[64];
      // to_chars writes no terminator; one byte is held back for the NUL set next.
      const auto result = std::to_chars(text, text + sizeof(text) - 1, m_number);
      *result.ptr = '\0';
      return QVString(text);
    }
    default: return QVString();
  }
}

bool QVVariant::GetBool() const {
  switch (m_type) {
    case kQVVT_Bool: return m_bool;
    case kQVVT_Number: return m_number != 0.0;
    case kQVVT_String: return m_string == "true";
    default: return false;
  }
}
