/*
 * Parses a JSON reply into a tree and walks it depth first for a callback.
 */
#include "QVTNCloudJSONWalk.h"

#include "QVTNException.h"

#include <cstring>
#include <memory>

namespace qvtn_json {

Json::Value Parse(const std::string& reply) {
  // Read as a C string, so parsing ends at the first zero byte.
  const char* text = reply.c_str();
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text, text + std::strlen(text), &root, &errors)) {
    QVTN_THROW("kQVErrorInternal");
  }
  return root;
}

void Walk(const Json::Value& value,
          const std::function<void(const std::string&, const Json::Value&)>& member) {
  if (value.isObject()) {
    // getMemberNames comes sorted: JsonCpp keeps an object's members in a name-ordered map.
    for (const std::string& name : value.getMemberNames()) {
      const Json::Value& child = value[name];
      // A member is shown before its own children.
      member(name, child);
      Walk(child, member);
    }
  } else if (value.isArray()) {
    // Elements have no name and are not shown themselves; the members inside them are.
    for (const Json::Value& element : value) Walk(element, member);
  }
}

}  // namespace qvtn_json
