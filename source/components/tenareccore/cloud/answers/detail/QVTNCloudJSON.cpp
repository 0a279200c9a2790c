/*
 * Parses JSON with JsonCpp's default reader settings and raises on failure; the parser's own error
 * text is dropped.
 */
#include "QVTNCloudJSON.h"

#include "QVTNException.h"

#include <memory>

namespace qvcloud {

void ParseCloudJSON(const char* begin, const char* end, Json::Value& root) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(begin, end, &root, &errors)) QVTN_THROW("kQVErrorInternal");
}

}  // namespace qvcloud
