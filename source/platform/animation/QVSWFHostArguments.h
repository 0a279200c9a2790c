// The arguments of a host function as the page sends them: one JSON value per argument
// (`a=<JSON value>` in the request's query, already URL-decoded), read into atoms.
#pragma once

#include "MiniDOM.h"
#include "QVAnimationUtilsExport.h"

#include <optional>
#include <string>
#include <vector>

// One argument: a number (int when whole), true, false, null, a string, or undefined for
// anything else (the text "undefined" among it). None for a number no host function can
// take: not finite ("inf", "nan", "1e999") or beyond the range of a 32-bit int ("1e300"),
// which the functions would convert to int or float outside their range.
QVANIMATIONUTILS_EXPORT std::optional<MiniDOM::Atom> QVSWFHostArgument(const std::string& json);
// Every argument in order; none when one of them is refused.
QVANIMATIONUTILS_EXPORT std::optional<std::vector<MiniDOM::Atom>> QVSWFHostArguments(
    const std::vector<std::string>& jsonValues);
// A text as a JSON string, quotes included; QVSWFHostArgument reads it back unchanged.
QVANIMATIONUTILS_EXPORT std::string QVSWFJSONString(const std::string& text);
