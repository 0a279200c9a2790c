// The slide tracker following a slide show played from a deck file on the manual clock, as
// it follows a talk given over the presentation layer's own show.
#include "tenareccore/recording/QVTNPowerpointTracker.h"

#include "QVTNTrackerFixture.h"

#include "QVOfficeSlideShow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using SlideShowTrackingTest = qvtest::ManualClockTrackerTest;

TEST_F(SlideShowTrackingTest, EverySlideOfAPlayedDeckBecomesAChapterAtTheTimeItCameOn) {
  const std::string deck = (TempDir() / "talk.txt").string();
  std::ofstream(deck) << "# a three-slide talk\n"
                         "4 | Opening | #102040\n"
                         "4 | Middle | #FFFFFF\n"
                         "4 | Closing | #000000\n";
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  QVString error;
  ASSERT_TRUE(QVOfficePlayDeckFile(QVString(deck), &error)) << error.GetUTF8String();
  m_clock.Start();
  tracker.Start();
  Advance(12000);
  tracker.End();

  const char* const kTitles[] = {"Opening", "Middle", "Closing"};
  const std::set<QVTNPptSlideChange>& changes = tracker.GetPptSlideChanges();
  ASSERT_EQ(3u, changes.size());
  int slide = 0;
  for (const QVTNPptSlideChange& change : changes) {
    EXPECT_EQ(kTitles[slide], change.title.GetUTF8String());
    // Seen up to two ticks later, but dated when the show put it on screen.
    EXPECT_EQ(4000 * slide, change.time) << kTitles[slide];
    ++slide;
  }
}

}  // namespace
