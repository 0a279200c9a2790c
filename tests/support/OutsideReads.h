// The values the readers read through the inventory of values from outside, while one of
// these lives: each (source, name) read, and whether it had a row. For the tests that check
// a reader reads every value by its row and that every row is read.
#pragma once

#include "tenareccore/model/values/QVTNOutsideValues.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

class OutsideReads {
 public:
  OutsideReads() {
    QVTNSetOutsideReadHook([this](std::string_view source, std::string_view name, bool hasRow) {
      (hasRow ? m_read : m_readWithoutRow).insert(Key(source, name));
    });
  }
  ~OutsideReads() { QVTNSetOutsideReadHook(nullptr); }
  OutsideReads(const OutsideReads&) = delete;
  OutsideReads& operator=(const OutsideReads&) = delete;

  // Fails the test for every read without a row, and for every one of `rows` never read
  // (of `source` alone, when one is named).
  void ExpectEveryReadHasARowAndEveryRowIsRead(const std::vector<QVTNOutsideValue>& rows,
                                               std::string_view source = {}) const {
    for (const std::string& value : m_readWithoutRow) ADD_FAILURE() << value << " has no row";
    for (const QVTNOutsideValue& row : rows) {
      if (!source.empty() && row.source != source) continue;
      EXPECT_TRUE(m_read.count(Key(row.source, row.name)))
          << row.source << " " << row.name << " has a row but is never read";
      EXPECT_FALSE(row.meaning.empty()) << row.source << " " << row.name;
    }
  }

 private:
  static std::string Key(std::string_view source, std::string_view name) {
    return std::string(source) + " " + std::string(name);
  }

  std::set<std::string> m_read;
  std::set<std::string> m_readWithoutRow;
};

}  // namespace qvtest
