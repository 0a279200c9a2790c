/*
 * Checks how an annotation and a time become one picture of a hand-drawn box or line. Direction
 * and aspect ratio pick the animation type, the elapsed time picks a frame number, and the manager
 * loads that numbered PNG and hands out its pixels. The first two steps are static and are tested
 * as tables; the last goes through the shared manager and is tested with real frame files. That
 * manager keeps loaded frames and the frames folder between calls, so it has to be deleted before
 * another test can start from the defaults.
 */
#include "renderer/QVTNAnnotationImageManager.h"

#include "QVKnownFolders.h"

#include "NamedCases.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Deleting the manager drops the folder override along with it, so a test that pointed it at a
// temporary folder does not leave the next one looking there.
QV_TEST_STATE_RESET([] { QVTNAnnotationImageManager::DeleteManager(); });

// The largest 64-bit value, so no annotation duration can exceed it and the cap never applies.
constexpr uint64_t kNoLimit = UINT64_MAX;

// The default duration of 57 * 1000 makes each box frame last 1000 units, so with start 0 a time
// of 3000 means frame 3. The direction is an int so that unknown values can be passed.
QVTNAnnotation Annotation(double width, double height, int direction, uint64_t start = 0,
                          uint64_t duration = 57 * 1000) {
  return QVTNAnnotation(QVRect(0, 0, width, height), start, duration,
                        static_cast<QVTNAnnotationDirection>(direction));
}

// The ratio is width over height and both limits are strict: 34 / 100 stays plain while 33.99 /
// 100 is flat, and 244 / 100 stays plain while 244.01 / 100 is vertical. Directions 2 to 5 give a
// line whatever the ratio.
struct TypeCase {
  const char* name;
  double width;
  double height;
  int direction;
  QVTNAnnotationType expected;
};
QV_PRINT_CASE_NAME(TypeCase)

const TypeCase kTypeCases[] = {
    {"square_anticlockwise", 100, 100, 0, kQVTNAnnotationTypeAntiClockWise},
    {"square_clockwise", 100, 100, 1, kQVTNAnnotationTypeClockWise},
    {"ratio_exactly_0_34_stays_plain", 34, 100, 0, kQVTNAnnotationTypeAntiClockWise},
    {"ratio_below_0_34_is_flat", 33.99, 100, 0, kQVTNAnnotationTypeFlatAntiClockWise},
    {"ratio_below_0_34_is_flat_clockwise", 30, 100, 1, kQVTNAnnotationTypeFlatClockWise},
    {"ratio_exactly_2_44_stays_plain", 244, 100, 1, kQVTNAnnotationTypeClockWise},
    {"ratio_above_2_44_is_vertical", 244.01, 100, 0, kQVTNAnnotationTypeVerticalAntiClockWise},
    {"ratio_above_2_44_is_vertical_clockwise", 300, 100, 1, kQVTNAnnotationTypeVerticalClockWise},
    {"direction_2_line", 10, 100, 2, kQVTNAnnotationTypeLine8},
    {"direction_3_line", 10, 100, 3, kQVTNAnnotationTypeLine9},
    {"direction_4_line", 300, 100, 4, kQVTNAnnotationTypeLine2},
    {"direction_5_line", 300, 100, 5, kQVTNAnnotationTypeLine3},
    {"unknown_direction_is_plain_box", 300, 100, 9, kQVTNAnnotationTypeAntiClockWise},
};

class AnnotationTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(AnnotationTypeTest, FollowsDirectionAndAspect) {
  const TypeCase& row = GetParam();
  EXPECT_EQ(QVTNAnnotationImageManager::GetAnnotationType(Annotation(row.width, row.height, row.direction)),
            row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotationTypeTest, ::testing::ValuesIn(kTypeCases), qvtest::CaseName());

// The expected frame is the elapsed time divided by the period, rounded up and held at the last
// frame. The period is the duration, capped at maxDuration, divided by 57 in whole numbers: 1500 /
// 1000 gives frame 2, and a duration of 56 gives period 0, which must show the last frame instead
// of dividing. Lines use the same 57 although they end at frame 50, so 30500 gives 31; dividing by
// 50 would give 27.
struct FrameCase {
  const char* name;
  uint64_t elapsed;
  uint64_t duration;
  uint64_t maxDuration;
  QVTNAnnotationType type;
  uint64_t expected;
};
QV_PRINT_CASE_NAME(FrameCase)

// Duration 57000 gives a period of 1000 units.
const FrameCase kFrameCases[] = {
    {"start_shows_frame_0", 0, 57000, kNoLimit, kQVTNAnnotationTypeClockWise, 0},
    {"just_after_start_shows_frame_1", 1, 57000, kNoLimit, kQVTNAnnotationTypeClockWise, 1},
    {"one_and_a_half_periods_show_frame_2", 1500, 57000, kNoLimit, kQVTNAnnotationTypeClockWise, 2},
    {"end_of_span_shows_57", 57000, 57000, kNoLimit, kQVTNAnnotationTypeClockWise, 57},
    {"past_span_box_holds_57", 90000, 57000, kNoLimit, kQVTNAnnotationTypeFlatClockWise, 57},
    {"past_span_line_holds_50", 90000, 57000, kNoLimit, kQVTNAnnotationTypeLine8, 50},
    {"line_runs_at_the_box_period", 30500, 57000, kNoLimit, kQVTNAnnotationTypeLine2, 31},
    {"longer_than_maximum_runs_over_maximum", 1500, 570000, 57000, kQVTNAnnotationTypeClockWise, 2},
    {"period_0_box_shows_last_frame", 0, 56, kNoLimit, kQVTNAnnotationTypeClockWise, 57},
    {"period_0_line_shows_last_frame", 30, 56, kNoLimit, kQVTNAnnotationTypeLine3, 50},
    {"unknown_type_gives_1", 1500, 57000, kNoLimit, static_cast<QVTNAnnotationType>(12), 1},
};

class AnnotationFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(AnnotationFrameTest, MapsElapsedTimeToFrame) {
  const FrameCase& row = GetParam();
  // The annotation is always a clockwise box and supplies just the duration. The type passed
  // separately decides where the frames stop, 57 or 50.
  const QVTNAnnotation annotation = Annotation(100, 100, 1, 0, row.duration);
  EXPECT_EQ(QVTNAnnotationImageManager::AdjustedFrameNumber(row.elapsed, row.maxDuration, row.type, annotation),
            row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotationFrameTest, ::testing::ValuesIn(kFrameCases), qvtest::CaseName());

class AnnotationImageManagerTest : public qvtest::TestHome {
 protected:
  // The time is on the same scale as the annotation's start, not relative to it. The tests compare
  // the returned pointer to recognise a cached frame and never free it.
  static const unsigned char* Get(uint64_t time, const QVTNAnnotation& annotation, QVSize& size) {
    return QVTNAnnotationImageManager::GetManager()->GetImageBufferForFrame(time, 30.0, annotation, size,
                                                                            kNoLimit);
  }
  static fs::path InstalledFrames() {
    return QVGetKnownFolderPath(QVKnownFolder::kExecutableFolder).GetFSPath() / "Annotation" /
           "Frames";
  }
  // Blue, green, red, alpha of one pixel of a 32-bit buffer.
  static const unsigned char* Pixel(const unsigned char* buffer, const QVSize& size, int x, int y) {
    // Rows follow each other without padding, top row first: pixel (128, 6) of a 256-wide frame is
    // at (6 * 256 + 128) * 4 = 6656.
    return buffer + (static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)) * 4;
  }
};

TEST_F(AnnotationImageManagerTest, InstalledAnimationsHaveEveryFrame) {
  for (const char* folder : {"AntiClockWise", "ClockWise", "FlatAntiClockWise", "FlatClockWise",
                             "VerticalAntiClockWise", "VerticalClockWise"}) {
    // The first and last frames stand for the whole sequence. 57 and, for lines, 50 are the
    // numbers at which AdjustedFrameNumber stops, so these files must exist for a finished
    // annotation to be drawn.
    EXPECT_TRUE(fs::exists(InstalledFrames() / folder / "00.png")) << folder;
    EXPECT_TRUE(fs::exists(InstalledFrames() / folder / "57.png")) << folder;
  }
  EXPECT_TRUE(fs::exists(InstalledFrames() / "Line" / "50.png"));
}

TEST_F(AnnotationImageManagerTest, BoxFrameIsTransparentAtFirstAndAClosedRedStrokeAtTheEnd) {
  const QVTNAnnotation box = Annotation(100, 100, 1, 5000);
  QVSize size;
  const unsigned char* first = Get(5000, box, size);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(size, QVSize(256, 256));
  // Frame 0 is checked along its middle row, which would cross both vertical sides of a drawn box.
  // ASSERT stops at the first opaque pixel instead of reporting up to 256 of them.
  for (int x = 0; x < size.width; ++x) ASSERT_EQ(Pixel(first, size, x, size.height / 2)[3], 0);

  // An elapsed time of the full 57000 gives frame 57, the finished box.
  const unsigned char* last = Get(5000 + 57000, box, size);
  ASSERT_NE(last, nullptr);
  // The stroke passes the middle of each side; it is red in blue-green-red-alpha order.
  const unsigned char* top = Pixel(last, size, 128, 6);
  EXPECT_EQ(top[3], 255);
  EXPECT_GT(top[2], 200);
  EXPECT_LT(top[0], 80);
  EXPECT_EQ(Pixel(last, size, 6, 128)[3], 255);
  // The centre stays transparent, so the picture beneath shows through the box.
  EXPECT_EQ(Pixel(last, size, 128, 128)[3], 0);
}

TEST_F(AnnotationImageManagerTest, ClockwiseStrokeReachesTheRightSideFirst) {
  QVSize size;
  // 14500 / 1000 rounds up to frame 15, about a quarter of the way round: one vertical side has
  // been reached and the opposite one has not. The probes at x 249 and x 6 are equally far from
  // the two edges.
  const unsigned char* clockwise = Get(14500, Annotation(100, 100, 1), size);
  ASSERT_NE(clockwise, nullptr);
  EXPECT_EQ(Pixel(clockwise, size, 249, 128)[3], 255);
  EXPECT_EQ(Pixel(clockwise, size, 6, 128)[3], 0);
  const unsigned char* anticlockwise = Get(14500, Annotation(100, 100, 0), size);
  ASSERT_NE(anticlockwise, nullptr);
  EXPECT_EQ(Pixel(anticlockwise, size, 6, 128)[3], 255);
  EXPECT_EQ(Pixel(anticlockwise, size, 249, 128)[3], 0);
}

TEST_F(AnnotationImageManagerTest, RepeatedFrameComesFromTheCache) {
  // Direction 4 is the Line2 type and direction 5 is Line3, so the last request below differs from
  // the first in type alone.
  const QVTNAnnotation line = Annotation(300, 100, 4);
  QVSize size;
  const unsigned char* first = Get(20000, line, size);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(size, QVSize(512, 32));
  EXPECT_EQ(Get(20000, line, size), first);
  // A direction with the same animation type shares the frame; another type does not.
  EXPECT_NE(Get(20000, Annotation(300, 100, 5), size), first);
}

TEST_F(AnnotationImageManagerTest, TimeBeforeTheStartShowsTheFirstFrame) {
  const QVTNAnnotation box = Annotation(100, 100, 1, 10000);
  QVSize size;
  EXPECT_EQ(Get(9999, box, size), Get(10000, box, size));
  // The times are unsigned, so 9999 - 10000 would wrap round to a huge elapsed time and show the
  // finished box. Comparing with the last frame rules that out.
  EXPECT_NE(Get(9999, box, size), Get(10000 + 57000, box, size));
}

TEST_F(AnnotationImageManagerTest, MissingFrameIsLookedForAgainAndNotCached) {
  // The folder exists but is empty, so the request for frame 3 finds no file.
  const fs::path folder = TempDir() / "Frames";
  fs::create_directories(folder / "ClockWise");
  QVTNAnnotationImageManager::SetFramesFolderForTesting(QVPath(folder));
  const QVTNAnnotation box = Annotation(100, 100, 1);
  // An unusual size that no frame has, to show that a failed request leaves the caller's size
  // alone.
  QVSize size(7, 7);
  EXPECT_EQ(Get(3000, box, size), nullptr);
  EXPECT_EQ(size, QVSize(7, 7));

  fs::copy_file(InstalledFrames() / "ClockWise" / "03.png", folder / "ClockWise" / "03.png");
  const unsigned char* found = Get(3000, box, size);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(size, QVSize(256, 256));
  // With the file gone, the same pointer can come only from the cache: a miss is retried, but a
  // hit does not go back to the disk.
  fs::remove(folder / "ClockWise" / "03.png");
  EXPECT_EQ(Get(3000, box, size), found);
}

TEST_F(AnnotationImageManagerTest, DeleteManagerForgetsTheCacheAndTheFolder) {
  // Frame 3 could not be found in this folder, so the non-null result below shows that the new
  // manager is back at the installed frames.
  QVTNAnnotationImageManager::SetFramesFolderForTesting(QVPath(TempDir() / "nowhere"));
  QVTNAnnotationImageManager::DeleteManager();
  QVSize size;
  EXPECT_NE(Get(3000, Annotation(100, 100, 1), size), nullptr);
}

}  // namespace
