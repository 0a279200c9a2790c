// The annotation list's searches and the room it makes for an inserted recording.
#include "tenareccore/model/timeline/QVTNAnnotationManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Annotations hold their times in these ticks, while the time search and the recording adjustment
// take milliseconds, so one second is 10000000 in the first and 1000 in the others.
const uint64_t kSecond = 10000000;  // 100-ns ticks

// Annotations from `from` to `to` seconds each.
QVTNAnnotationManager Make(const std::vector<std::pair<uint64_t, uint64_t>>& spans) {
  QVTNAnnotationManager manager;
  for (const auto& span : spans) {
    // The third argument is a length, not an end: the span {5, 6} is stored as start 50000000 with
    // length 10000000.
    manager.push_back(QVTNAnnotation(QVRect(0, 0, 1, 1), span.first * kSecond,
                                     (span.second - span.first) * kSecond,
                                     kQVTNAnnotationClockwise));
  }
  return manager;
}

std::vector<uint64_t> Starts(const QVTNAnnotationManager& manager) {
  std::vector<uint64_t> starts;
  for (const QVTNAnnotation& a : manager.GetAnnotationList()) starts.push_back(a.timestamp / kSecond);
  return starts;
}

TEST(QVTNAnnotationManagerTest, DeleteNeedsTheExactTimestamp) {
  QVTNAnnotationManager empty;
  EXPECT_FALSE(empty.Delete(0));  // nothing to search, nothing read
  QVTNAnnotationManager manager = Make({{1, 2}, {5, 6}, {8, 9}});
  // Second 3 lies between two annotations and second 10 after the last one; both searches must
  // miss and leave the list whole.
  EXPECT_FALSE(manager.Delete(3 * kSecond));
  EXPECT_FALSE(manager.Delete(10 * kSecond));
  EXPECT_EQ(Starts(manager), (std::vector<uint64_t>{1, 5, 8}));
  EXPECT_TRUE(manager.Delete(5 * kSecond));
  EXPECT_TRUE(manager.Delete(8 * kSecond));
  EXPECT_EQ(Starts(manager), (std::vector<uint64_t>{1}));
}

TEST(QVTNAnnotationManagerTest, FindsTheAnnotationShowingAtATime) {
  QVTNAnnotationManager manager;
  QVTNAnnotation found;
  EXPECT_FALSE(manager.GetAnnotationForTimeinMS(0, found));
  // Twelve annotations: second 3n to 3n + 1.
  for (uint64_t n = 0; n < 12; ++n) {
    manager.push_back(
        QVTNAnnotation(QVRect(0, 0, 1, 1), 3 * n * kSecond, kSecond, kQVTNAnnotationClockwise));
  }
  for (int n = 0; n < 12; ++n) {
    // For n = 2 this asks for 6500 ms, inside the annotation from 6000 to 7000 ms. Running through
    // all twelve makes the search end at each position in the list.
    ASSERT_TRUE(manager.GetAnnotationForTimeinMS(3000 * n + 500, found)) << n;
    EXPECT_EQ(found.timestamp, 3 * static_cast<uint64_t>(n) * kSecond);
    ASSERT_TRUE(manager.GetAnnotationForTimeinMS(3000 * n + 1000, found)) << n;  // end included
    EXPECT_FALSE(manager.GetAnnotationForTimeinMS(3000 * n + 1001, found)) << n;
  }
  EXPECT_FALSE(manager.GetAnnotationForTimeinMS(-1, found));
}

TEST(QVTNAnnotationManagerTest, InsertedRecordingMovesLaterAnnotationsAndRemovesACutOne) {
  QVTNAnnotationManager between = Make({{1, 2}, {5, 6}});
  // Four seconds inserted at second 3 move the start at 5 to 9. The result is the index of the
  // first moved annotation, here 1.
  EXPECT_EQ(between.AdjustTimingsAfterAdditionalRecording(3000, 4000), 1u);
  EXPECT_EQ(Starts(between), (std::vector<uint64_t>{1, 9}));

  QVTNAnnotationManager cut = Make({{1, 2}, {5, 6}});
  // Millisecond 1500 cuts the annotation from 1 to 2, which is removed, so the moved one now has
  // index 0.
  EXPECT_EQ(cut.AdjustTimingsAfterAdditionalRecording(1500, 4000), 0u);
  EXPECT_EQ(Starts(cut), (std::vector<uint64_t>{9}));

  QVTNAnnotationManager after = Make({{1, 2}, {5, 6}});
  EXPECT_EQ(after.AdjustTimingsAfterAdditionalRecording(7000, 4000), 2u);
  // A negative position moves nothing and gives the list's size, the same result as a position
  // after the last annotation.
  EXPECT_EQ(after.AdjustTimingsAfterAdditionalRecording(-1, 4000), 2u);
  EXPECT_EQ(Starts(after), (std::vector<uint64_t>{1, 5}));

  QVTNAnnotationManager empty;
  EXPECT_EQ(empty.AdjustTimingsAfterAdditionalRecording(1000, 4000), 0u);
}

}  // namespace
