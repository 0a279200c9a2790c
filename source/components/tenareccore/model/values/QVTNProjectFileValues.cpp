#include "tenareccore/model/values/QVTNOutsideValues.h"

const std::vector<QVTNOutsideValue>& QVTNProjectFileValues() {
  static const std::vector<QVTNOutsideValue> rows = {};
  return rows;
}

const QVTNOutsideValue* QVTNFindOutsideValue(std::string_view source, std::string_view name) {
  for (const auto* table : {&QVTNProjectFileValues(), &QVTNCallValues()}) {
    for (const QVTNOutsideValue& row : *table) {
      if (row.source == source && row.name == name) return &row;
    }
  }
  return nullptr;
}
