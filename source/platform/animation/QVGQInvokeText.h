// Writing invoke messages. String values, member names and the call name are escaped: "&",
// "<", ">" and '"' become "&amp;", "&lt;", "&gt;" and "&quot;", and tab, line feed and
// carriage return "&#9;", "&#10;" and "&#13;" (an XML reader would turn them into spaces in
// an attribute and a CR LF into LF in text). QVGQFunctionArgumentList restores them, so
// every receiver gets exactly the text that was sent ("A&B", "x<y", a whole XML document as
// one string, a name with a line feed). Every writer of invoke text escapes the same way.
#pragma once

#include "QVAnimationUtilsExport.h"
#include "QVString.h"
#include "QVVariant.h"

#include <vector>

// The text with the markup characters and CR, LF and TAB replaced by references.
QVANIMATIONUTILS_EXPORT QVString QVGQEscapeText(const QVString& text);

// One value: a number as `<number>` (whole numbers without a point), a string as `<string>`,
// a truth value as `<true/>` or `<false/>`, an empty value as `<undefined/>`, an associative
// array whose member names are 0, 1, ... without gaps as `<array>` in index order, any
// other as `<object>` in member-name order.
QVANIMATIONUTILS_EXPORT QVString QVGQWriteValue(const QVVariant& value);

// A whole message: `<invoke name="..." returntype="void">`, then `<arguments>` with the
// values when there are any (no `arguments` element without), then `</invoke>`.
QVANIMATIONUTILS_EXPORT QVString QVGQWriteInvoke(const QVString& name,
                                                 const std::vector<QVVariant>& arguments);
