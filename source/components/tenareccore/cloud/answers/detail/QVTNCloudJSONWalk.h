// Walks a cloud-service JSON reply: every member of every object in ascending name order,
// every array element in order, depth first. The reply readers of the job services keep
// what they look for from the members it shows them.
#pragma once

#include <json/json.h>

#include <functional>
#include <string>

namespace qvtn_json {

// Parses the whole reply, as the other reply readers do (qvcloud::ParseCloudJSON); text
// that is no JSON raises "kQVErrorInternal".
Json::Value Parse(const std::string& reply);

// Calls `member` with each member's name and value, objects and arrays included.
void Walk(const Json::Value& value,
          const std::function<void(const std::string&, const Json::Value&)>& member);

}  // namespace qvtn_json
