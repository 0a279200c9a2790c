// A value parsed from an invoke message: an associative array (name to value), a number,
// a string, a truth value, or empty. Reading a value as another kind converts it the way
// the callers expect (a missing member reads as empty: 0, false, "").
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <map>
#include <memory>

class QVPUBLIC_EXPORT QVVariant {
 public:
  enum QVVariantType {
    kQVVT_AssocArray = 0,
    kQVVT_Number = 1,
    kQVVT_String = 2,
    kQVVT_Bool = 3,
    kQVVT_Empty = 4,
  };
  typedef std::map<QVString, QVVariant> AssocArray;

  QVVariant();
  QVVariant(double number);          // NOLINT: implicit like the values it stands for
  QVVariant(int number);             // NOLINT
  QVVariant(const QVString& text);   // NOLINT
  QVVariant(const char* utf8);       // NOLINT
  QVVariant(bool value);             // NOLINT
  QVVariant(const AssocArray& members);  // NOLINT
  QVVariant(AssocArray&& members);       // NOLINT: takes the members over, copying nothing
  QVVariant(const QVVariant& other);
  QVVariant& operator=(const QVVariant& other);
  QVVariant(QVVariant&& other) noexcept;
  QVVariant& operator=(QVVariant&& other) noexcept;
  ~QVVariant();

  QVVariantType Type() const { return m_type; }

  // The members; an empty array for any other kind.
  const AssocArray& GetAssocArray() const;
  // A number as is; true 1, false 0; a string's leading number; otherwise 0.
  double GetDouble() const;
  // A string as is; a number in shortest decimal form; "true" or "false"; otherwise "".
  QVString GetString() const;
  // A truth value as is; a number other than 0; the string "true"; otherwise false.
  bool GetBool() const;

 private:
  QVVariantType m_type = kQVVT_Empty;
  double m_number = 0.0;
  bool m_bool = false;
  QVString m_string;
  std::unique_ptr<AssocArray> m_members;
};
