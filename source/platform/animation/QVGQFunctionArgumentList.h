// One invoke message taken apart: the function name and the argument values. Built from the
// message text; a text that is not an invoke message gives a list that is not valid (no
// name, no arguments), as does one whose values nest deeper than kQVGQMaxValueNesting.
// User-interface thread only.
#pragma once

#include "QVAnimationUtilsExport.h"
#include "QVString.h"
#include "QVVariant.h"

#include <string>
#include <vector>

// Arrays and objects inside one another, at most; the core's deepest payload has three.
// Deeper messages are refused before anything is read from them (the reader recurses).
constexpr int kQVGQMaxValueNesting = 64;

// Whether an invoke text (UTF-8) nests its values deeper than kQVGQMaxValueNesting; false
// for a text that is not XML. Any thread: the web host refuses such a body before it posts.
QVANIMATIONUTILS_EXPORT bool QVGQInvokeNestsTooDeeply(const std::string& utf8);

class QVANIMATIONUTILS_EXPORT QVGQFunctionArgumentList {
 public:
  explicit QVGQFunctionArgumentList(const QVString& invokeText);

  bool IsValid() const { return m_valid; }
  // The `name` attribute of the message.
  const QVString& GetFunctionName() const { return m_name; }
  // The values directly inside `arguments`; 0 without that element.
  int GetNumArguments() const { return static_cast<int>(m_arguments.size()); }
  // An `array` or `object` becomes one associative array keyed by the property ids (nested),
  // `number` a number, `string` a string, `<true/>`/`<false/>` a truth value, `<null/>` and
  // `<undefined/>` an empty value. False for an index out of range.
  bool GetNthArgument(int index, QVVariant& value) const;
  // A number argument truncated toward zero (saturated at the limits of int); 0 for an
  // index out of range.
  int GetNumberArg(int index) const;

 private:
  bool m_valid = false;
  QVString m_name;
  std::vector<QVVariant> m_arguments;
};
