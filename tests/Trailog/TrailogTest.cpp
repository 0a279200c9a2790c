/*
 * Drives the UT logging calls with good and bad arguments, then compares the text log that
 * TrailogCallsForTesting returns with the calls made. Rejected calls are expected in that log too,
 * with their reason after an arrow. The log and the group numbers outlive a single test, so the
 * tests rely on the registered reset to start from nothing.
 */
#include "Trailog.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Without the reset, the first group would not be sure to get number 1, nor the log to hold
// exactly the calls of one test.
QV_TEST_STATE_RESET([] { TrailogResetForTesting(); });

// Only the address matters: it gives a distinct handle that is not null.
int gHandleTarget = 0;
void* const kHandle = &gHandleTarget;

TEST(TrailogTest, EventsAreRecordedInOrderAndNeedAHandleAndACategory) {
  EXPECT_EQ(UTLogEvent(kHandle, "App", "", "Application Initialized", nullptr, 0), UT_OK);
  EXPECT_EQ(UTLogEvent(kHandle, "App", "Launch Mode", "Normal", nullptr, 0), UT_OK);
  EXPECT_EQ(UTLogEvent(nullptr, "App", "", "x", nullptr, 0), UT_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(UTLogEvent(kHandle, nullptr, "", "x", nullptr, 0), UT_ERROR_INVALID_ARGUMENT);
  // A null handle does not show in the text, so the third entry differs from a valid call only by
  // its ending, while a null category is written as (null).
  EXPECT_EQ(TrailogCallsForTesting(),
            (std::vector<std::string>{"UTLogEvent(App||Application Initialized)",
                                      "UTLogEvent(App|Launch Mode|Normal)",
                                      "UTLogEvent(App||x) -> invalid",
                                      "UTLogEvent((null)||x) -> invalid"}));
}

TEST(TrailogTest, GroupsTakePairsOnlyUnderTheirOwnHandle) {
  int32_t groupID = -1;
  ASSERT_EQ(UTNewDataGroup(kHandle, "Project Information", "Project Information",
                           "Project Information", &groupID, 0, 0),
            UT_OK);
  EXPECT_EQ(groupID, 1);
  int32_t second = -1;
  ASSERT_EQ(UTNewDataGroup(kHandle, "b", "c", "a", &second, 0, 0), UT_OK);
  EXPECT_EQ(second, 2);
  // The -1 must survive: a rejected call may not write to the caller's group number.
  int32_t untouched = -1;
  EXPECT_EQ(UTNewDataGroup(nullptr, "b", "c", "a", &untouched, 0, 0), UT_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(untouched, -1);

  EXPECT_EQ(UTAddToGroup(kHandle, groupID, "ProjectID", "{42}"), UT_OK);
  EXPECT_EQ(UTAddToGroup(kHandle, groupID, "EditTime", nullptr), UT_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(UTAddToGroup(kHandle, 7, "TrimCount", "0"), UT_ERROR_UNKNOWN_GROUP);
  // The group exists, but under kHandle, so another handle gets the same answer as for a number
  // that was never given out.
  int otherTarget = 0;
  EXPECT_EQ(UTAddToGroup(&otherTarget, groupID, "TrimCount", "0"), UT_ERROR_UNKNOWN_GROUP);

  const std::vector<std::string> calls = TrailogCallsForTesting();
  // Three calls for new groups and four for pairs, the four rejected ones included.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0], "UTNewDataGroup(Project Information|Project Information|"
                      "Project Information) -> 1");
  EXPECT_EQ(calls[3], "UTAddToGroup(1|ProjectID={42})");
  EXPECT_EQ(calls[4], "UTAddToGroup(1|EditTime=(null)) -> invalid");
  EXPECT_EQ(calls[5], "UTAddToGroup(7|TrimCount=0) -> unknown group");
}

}  // namespace
