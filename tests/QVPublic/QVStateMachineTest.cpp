/*
 * Checks that Validate compares the current state with the allowed ones and, on a mismatch,
 * returns false and reports through the assert handler, which the fixture's AssertRecorder
 * captures.
 */
#include "QVStateMachine.h"

#include "AssertRecorder.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class QVStateMachineTest : public qvtest::TestHome {
 protected:
  qvtest::AssertRecorder asserts;
  QVStateMachine state{0};
};

TEST_F(QVStateMachineTest, FailedValidateReportsWithCallersLocationAndReturnsFalse) {
  state.Set(1);
  // Has to stay directly above the Validate call, whose line the report must carry.
  const int line = __LINE__ + 1;
  EXPECT_FALSE(state.Validate(0));
  ASSERT_EQ(asserts.Count(), 1u);
  const auto report = asserts.Reports()[0];
  EXPECT_EQ(report.condition, "QVStateMachine::Validate: state 1 not in {0}");
  EXPECT_EQ(report.line, line);
  EXPECT_NE(report.file.find("QVStateMachineTest.cpp"), std::string::npos) << report.file;
  EXPECT_EQ(state.Get(), 1) << "validation never changes the state";
}

TEST_F(QVStateMachineTest, ValidateAcceptsAnyListedState) {
  state.Set(3);
  EXPECT_TRUE(state.Validate({1, 3}));
  EXPECT_TRUE(state.Validate(std::vector<int>{3}));
  EXPECT_EQ(asserts.Count(), 0u);
  EXPECT_FALSE(state.Validate({0, 1, 2}));
  EXPECT_TRUE(asserts.Saw("QVStateMachine::Validate: state 3 not in {0, 1, 2}"));
  // An empty list allows no state, so it fails for any value.
  EXPECT_FALSE(state.Validate(std::vector<int>{}));
}

}  // namespace
