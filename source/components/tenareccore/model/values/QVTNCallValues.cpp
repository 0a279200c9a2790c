#include "tenareccore/model/values/QVTNOutsideValues.h"

const std::vector<QVTNOutsideValue>& QVTNCallValues() {
  static const std::vector<QVTNOutsideValue> rows = {};
  return rows;
}
