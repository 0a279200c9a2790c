#include "QVTNCloudJSONWalk.h"

#include "QVTNCloudJSON.h"

namespace qvtn_json {

Json::Value Parse(const std::string& reply) {
  Json::Value root;
  qvcloud::ParseCloudJSON(reply, root);
  return root;
}

void Walk(const Json::Value& value,
          const std::function<void(const std::string&, const Json::Value&)>& member) {
  if (value.isObject()) {
    // getMemberNames comes sorted: JsonCpp keeps an object's members in a name-ordered map.
    for (const std::string& name : value.getMemberNames()) {
      const Json::Value& child = value[name];
      member(name, child);
      Walk(child, member);
    }
  } else if (value.isArray()) {
    for (const Json::Value& element : value) Walk(element, member);
  }
}

}  // namespace qvtn_json
