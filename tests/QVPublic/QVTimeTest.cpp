/*
 * Checks the clock that tests can replace, whether one rectangle lies inside another, and the
 * aspect ratio. The clock test installs a function, moves its value and then goes back to the real
 * clock. Containment runs over a table against a fixed frame of 100 by 50.
 */
#include "QVRect.h"
#include "QVTime.h"

#include "NamedCases.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class QVTimeTest : public qvtest::TestHome {};

TEST_F(QVTimeTest, TestClockDrivesBothClocks) {
  uint64_t now = 5000000;
  // The function refers to the local variable, so it must be removed before this test returns.
  QVTime::SetClockForTesting([&now] { return now; });
  const QVTime start = QVTime::CurrentTime();
  now += 30000001;  // a little over 3000 ms
  // 30000001 ticks of 100 ns are 3000.0001 ms, so rounding to milliseconds would lose the last
  // tick.
  EXPECT_EQ(QVTime::CurrentTime() - start, 30000001u);
  EXPECT_EQ(QVGetTickCountSinceAppStartTimeNS100(), now);
  QVTime::SetClockForTesting({});
  // 2020-01-01 in 100-ns ticks since 1970: the real clock is on the same scale.
  EXPECT_GT(QVTime::CurrentTime().GetTime(), 15778368000000000ull);
}

struct RectInCase {
  const char* name;
  QVRect inner;
  bool inside;
};

// Edges count as inside: a right edge at 100 passes and one at 101 does not.
const RectInCase kRectInCases[] = {
    {"well_inside", QVRect(10, 10, 20, 20), true},
    {"same_rectangle", QVRect(0, 0, 100, 50), true},
    {"touching_right_edge", QVRect(90, 10, 100, 20), true},
    {"over_the_right_edge", QVRect(90, 10, 101, 20), false},
    {"above_the_top", QVRect(10, -1, 20, 20), false},
    {"larger_than_frame", QVRect(-10, -10, 110, 60), false},
};

QV_PRINT_CASE_NAME(RectInCase)

class QVRectInTest : public ::testing::TestWithParam<RectInCase> {};

TEST_P(QVRectInTest, ContainedInFrame) {
  EXPECT_EQ(GetParam().inner.RectIn(QVRect(0, 0, 100, 50)), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVRectInTest, ::testing::ValuesIn(kRectInCases),
                         qvtest::CaseName());

// The second rectangle has top and bottom at 5, so its height is 0 and the ratio must not divide
// by it.
TEST(QVRectTest, AspectRatioOfFlatRectangleIsZero) {
  EXPECT_DOUBLE_EQ(QVRect(0, 0, 160, 90).AspectRatio(), 160.0 / 90.0);
  EXPECT_DOUBLE_EQ(QVRect(0, 5, 10, 5).AspectRatio(), 0.0);
}

}  // namespace
