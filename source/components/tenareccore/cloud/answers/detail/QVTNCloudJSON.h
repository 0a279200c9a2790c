// The one JSON parse of the cloud reply readers: JsonCpp's, refusing a text that does not
// parse with "kQVErrorInternal".
#pragma once

#include <json/json.h>

#include <string>

namespace qvcloud {

// Parses [begin, end) into root; raises "kQVErrorInternal" when it is no JSON.
void ParseCloudJSON(const char* begin, const char* end, Json::Value& root);
inline void ParseCloudJSON(const std::string& text, Json::Value& root) {
  ParseCloudJSON(text.data(), text.data() + text.size(), root);
}

}  // namespace qvcloud
