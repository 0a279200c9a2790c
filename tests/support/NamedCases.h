// Table-driven tests: each row has a `name`, which names the generated test and is what
// GoogleTest prints for the row (instead of its raw bytes).
//
//   struct TrimCase { const char* name; int startMS; ... };
//   QV_PRINT_CASE_NAME(TrimCase)
//   INSTANTIATE_TEST_SUITE_P(Cases, TrimTest, ::testing::ValuesIn(kTrimCases), qvtest::CaseName());
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qvtest {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace qvtest

// Defines PrintTo for a case type in the current namespace, found by GoogleTest through ADL.
#define QV_PRINT_CASE_NAME(CaseType)                                        \
  [[maybe_unused]] inline void PrintTo(const CaseType& row, std::ostream* out) { \
    *out << row.name;                                                       \
  }
