// The main of every test program: a sandboxed environment for the process and a fresh
// home with reset process-wide state for every test.
#include "TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class TestHomeListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    qvtest::EnterTestHome(std::string(info.test_suite_name()) + "." + info.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { qvtest::LeaveTestHome(); }
};

}  // namespace

int main(int argc, char** argv) {
  qvtest::InitializeTestProcess();
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestHomeListener);
  const int result = RUN_ALL_TESTS();
  qvtest::FinishTestProcess();
  return result;
}
