// The application tracker and the slide tracker on the manual clock: their 1000 ms timers,
// what they record and hand to the receiver, when a slide change is dated, and how they meet
// a missing application, an unchanged slide and automation failures.
#include "tenareccore/base/QVClock.h"
#include "tenareccore/recording/QVTNApplicationTracker.h"
#include "tenareccore/recording/QVTNPowerpointTracker.h"

#include "QVTNTrackerFixture.h"

#include "AssertRecorder.h"
#include "LogCapture.h"
#include "NamedCases.h"

#include "QVOfficeTesting.h"
#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::AssertRecorder;
using qvtest::LogCapture;

const wchar_t kWindowClass[] = L"TrackerTestWindow";

class TrackerTest : public qvtest::ManualClockTrackerTest {
 protected:
  void SetUp() override {
    ManualClockTrackerTest::SetUp();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = reinterpret_cast<LPCWSTR>(u"TrackerTestWindow");
    RegisterClassExW(&windowClass);
    m_clock.Start();
  }

  static HWND Window(const char16_t* title, HWND parent = nullptr) {
    return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"TrackerTestWindow"),
                           reinterpret_cast<LPCWSTR>(title),
                           parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, parent,
                           nullptr, nullptr, nullptr);
  }
};

// ---- Application tracker --------------------------------------------------------------------

struct ApplicationReceiver : IApplicationChangeNotificationReceiver {
  void ApplicationChanged(uint64_t ticks, QVTNApplicationChange& change) override {
    seen.push_back({ticks, change.title.GetUTF8String(), change.time});
    change.thumbnail = QVString("thumb.png");
  }
  struct Seen {
    uint64_t ticks;
    std::string title;
    int32_t time;
  };
  std::vector<Seen> seen;
};

std::vector<std::string> Titles(const std::set<QVTNApplicationChange>& changes) {
  std::vector<std::string> titles;
  for (const QVTNApplicationChange& change : changes) titles.push_back(change.title.GetUTF8String());
  return titles;
}

TEST_F(TrackerTest, ApplicationChangesAreRecordedAfterTheReceiverSawThemOnASecondsTimer) {
  LogCapture log;
  ApplicationReceiver receiver;
  WQVTNApplicationTracker tracker(*m_context, m_clock);
  tracker.SetApplicationChangeNotificationReceiver(&receiver);
  HWND editor = Window(u"Editor");
  HWND slides = Window(u"Slides");
  HWND dialog = Window(u"", slides);  // a child in front: its top-level window counts
  SetForegroundWindow(editor);
  tracker.Start();
  Advance(900);
  EXPECT_TRUE(tracker.GetAppChanges().empty()) << "no tick before a second";
  Advance(100);
  ASSERT_EQ(1u, tracker.GetAppChanges().size());
  const QVTNApplicationChange& first = *tracker.GetAppChanges().begin();
  EXPECT_EQ("Editor", first.title.GetUTF8String());
  EXPECT_EQ(1000, first.time);
  EXPECT_EQ("thumb.png", first.thumbnail.GetUTF8String()) << "the receiver's thumbnail is kept";
  ASSERT_EQ(1u, receiver.seen.size());
  EXPECT_EQ(10000000u, receiver.seen[0].ticks);

  // A change is looked at only when more than a second passed since the last recorded one.
  Advance(1000);
  SetForegroundWindow(dialog);
  Advance(1000);
  EXPECT_EQ((std::vector<std::string>{"Editor", "Slides"}), Titles(tracker.GetAppChanges()));
  tracker.End();
  SetForegroundWindow(editor);
  Advance(3000);
  EXPECT_EQ(2u, tracker.GetAppChanges().size()) << "no tick after End";
  EXPECT_NE(std::string::npos, log.Text().find("QVTNApplicationTracker::MaintainTimedInfo():Slides"));
  EXPECT_NE(std::string::npos, log.Text().find("QVTNApplicationTracker::End()"));
}

// The clock advances to each change of the foreground window and then ticks once.
struct SwitchCase {
  const char* name;
  std::vector<std::pair<int, const char16_t*>> switches;  // {ms after the start, title}
  std::vector<std::string> recorded;
};
QV_PRINT_CASE_NAME(SwitchCase)

const SwitchCase kSwitchCases[] = {
    {"second_switch_half_a_second_later_is_never_recorded",
     {{1000, u"A"}, {1500, u"B"}, {5000, nullptr}},
     {"A"}},
    {"switches_a_second_and_a_half_apart_both_count", {{1000, u"A"}, {2500, u"B"}}, {"A", "B"}},
    {"untitled_window_records_nothing_and_back_is_a_change",
     {{1000, u"A"}, {3000, u""}, {5000, u"A"}},
     {"A", "A"}},
    {"no_window_in_front_records_nothing", {{1000, u"A"}, {3000, nullptr}, {5000, u"B"}}, {"A", "B"}},
};

class ApplicationSwitchTest : public TrackerTest,
                              public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ApplicationSwitchTest, RecordsTheChangesItShould) {
  WQVTNApplicationTracker tracker(*m_context, m_clock);
  std::vector<HWND> windows;
  int now = 0;
  for (const auto& [ms, title] : GetParam().switches) {
    // A switch takes effect just before the tick at `ms`.
    QVWin32AdvanceClockForTesting(static_cast<uint64_t>(ms - now - 1));
    now = ms - 1;
    if (title == nullptr) {
      for (HWND window : windows) DestroyWindow(window);
      windows.clear();
    } else {
      windows.push_back(Window(title));
      SetForegroundWindow(windows.back());
    }
    QVWin32AdvanceClockForTesting(1);
    now = ms;
    tracker.OnTimer();
  }
  EXPECT_EQ(GetParam().recorded, Titles(tracker.GetAppChanges()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationSwitchTest, ::testing::ValuesIn(kSwitchCases),
                         qvtest::CaseName());

TEST_F(TrackerTest, TimerCallbacksWithoutATrackerReportAndDoNothing) {
  AssertRecorder asserts;
  QVTNApplicationTracker::TimerCallback(1, nullptr);
  QVTNPowerpointTracker::TimerCallback(1, nullptr);
  EXPECT_TRUE(asserts.Saw("QVTNApplicationTracker:time userdata is Null"));
  EXPECT_TRUE(asserts.Saw("timer userdata is NULL"));
}

// ---- Slide tracker ------------------------------------------------------------------------------

struct ChapterReceiver : IChapterChangeNotificationReceiver {
  void ChapterChanged(uint64_t ticks, QVTNPptSlideChange& change) override {
    seen.push_back(ticks);
    change.thumbnail = QVString("chapter.png");
  }
  std::vector<uint64_t> seen;
};

QVOfficeSlide Slide(const char* title, std::vector<QVString> bodies = {}) {
  QVOfficeSlide slide;
  slide.hasTitle = title != nullptr;
  if (title) slide.title = QVString(title);
  slide.bodies = std::move(bodies);
  return slide;
}

TEST_F(TrackerTest, WithoutTheApplicationEveryTickStaysUnconnected) {
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  for (int tick = 0; tick < 3; ++tick) {
    tracker.OnTimer();
    EXPECT_EQ(QVTNPowerpointTracker::kNotConnected, tracker.GetStateForTesting());
  }
  EXPECT_TRUE(tracker.GetPptSlideChanges().empty());
}

TEST_F(TrackerTest, ShownSlidesBecomeChaptersTitledByTheirTitleOrFirstText) {
  LogCapture log;
  QVOfficeTesting::StartApplicationForTesting();
  // Ids 256 to 260: the show starts on the fifth slide.
  const QVString deck = QVOfficeTesting::OpenPresentationForTesting(
      {Slide("One"), Slide("Two"), Slide("Three"), Slide("Four"), Slide("Five"),
       Slide(nullptr, {QVString("Body text"), QVString("Second text")}), Slide(nullptr)});
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(deck, 5));
  ChapterReceiver receiver;
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  tracker.SetChapterChangeNotificationReceiver(&receiver);
  tracker.Start();
  Advance(1000);
  EXPECT_EQ(QVTNPowerpointTracker::kConnected, tracker.GetStateForTesting());
  EXPECT_TRUE(tracker.GetPptSlideChanges().empty()) << "the first tick only connects";
  Advance(1000);
  ASSERT_EQ(1u, tracker.GetPptSlideChanges().size());
  const QVTNPptSlideChange& first = *tracker.GetPptSlideChanges().begin();
  EXPECT_EQ(260, first.slideId);
  EXPECT_EQ("Five", first.title.GetUTF8String());
  EXPECT_EQ(0, first.time) << "shown since the recording began";
  EXPECT_EQ("chapter.png", first.thumbnail.GetUTF8String());
  EXPECT_NE(std::string::npos,
            log.Text().find("ChapterChanged - Tm:0:: " + deck.GetUTF8String() + ":Five"));

  // An unchanged slide drops the connection; the next tick connects again.
  Advance(1000);
  EXPECT_EQ(QVTNPowerpointTracker::kNotConnected, tracker.GetStateForTesting());
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(deck, 6));
  Advance(2000);
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(deck, 7));
  Advance(2000);
  tracker.End();
  std::vector<std::string> titles;
  for (const QVTNPptSlideChange& change : tracker.GetPptSlideChanges()) {
    titles.push_back(change.title.GetUTF8String());
  }
  EXPECT_EQ((std::vector<std::string>{"Five", "Body text", "Chapter"}), titles);
  EXPECT_EQ(3u, receiver.seen.size());
}

// A slide change is dated when the show made it, however long the polls took to see it: the
// second slide comes on at `shownAtMS` and the ticks see it only on the next tick that looks.
struct DatingCase {
  const char* name;
  int shownAtMS;
};
QV_PRINT_CASE_NAME(DatingCase)

const DatingCase kDatingCases[] = {
    {"shown_between_two_looking_ticks", 2100},       // seen at 3000
    {"shown_after_an_unchanged_slide", 3300},        // seen at 5000, after a reconnecting tick
    {"shown_as_the_tracker_reconnects", 4000},       // seen at 5000
};

class SlideDatingTest : public TrackerTest, public ::testing::WithParamInterface<DatingCase> {};

TEST_P(SlideDatingTest, AChangeIsDatedWhenTheShowMadeItNotWhenATickSawIt) {
  QVOfficeTesting::StartApplicationForTesting();
  const QVString deck = QVOfficeTesting::OpenPresentationForTesting({Slide("A"), Slide("B")});
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(deck, 1));
  ChapterReceiver receiver;
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  tracker.SetChapterChangeNotificationReceiver(&receiver);
  tracker.Start();
  Advance(static_cast<uint64_t>(GetParam().shownAtMS));
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(deck, 2));
  Advance(static_cast<uint64_t>(6000 - GetParam().shownAtMS));
  tracker.End();

  std::vector<std::pair<std::string, int32_t>> recorded;
  for (const QVTNPptSlideChange& change : tracker.GetPptSlideChanges()) {
    recorded.emplace_back(change.title.GetUTF8String(), change.time);
  }
  EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"A", 0}, {"B", GetParam().shownAtMS}}),
            recorded);
  // The chapter marks of the recordings carry the same time.
  EXPECT_EQ((std::vector<uint64_t>{0, static_cast<uint64_t>(GetParam().shownAtMS) * 10000}),
            receiver.seen);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlideDatingTest, ::testing::ValuesIn(kDatingCases),
                         qvtest::CaseName());

// Switched to another show's window, whose slide has been on screen (inactive) all along: the
// switch came after the last tick that saw the first show, and the change is dated there.
TEST_F(TrackerTest, ASlideLongOnScreenInAnotherWindowIsDatedAfterTheLastLook) {
  QVOfficeTesting::StartApplicationForTesting();
  const QVString first = QVOfficeTesting::OpenPresentationForTesting({Slide("First")});
  const QVString other = QVOfficeTesting::OpenPresentationForTesting({Slide("O1"), Slide("O2")});
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(other, 2, false));
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(first, 1, true));
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  tracker.Start();
  Advance(2500);  // "First" recorded at the tick of 2000
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(first, 1, false));
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(other, 2, true));
  Advance(1000);
  tracker.End();
  ASSERT_EQ(2u, tracker.GetPptSlideChanges().size());
  EXPECT_EQ(0, tracker.GetPptSlideChanges().begin()->time);
  EXPECT_EQ("O2", tracker.GetPptSlideChanges().rbegin()->title.GetUTF8String());
  EXPECT_EQ(2000, tracker.GetPptSlideChanges().rbegin()->time);
}

// A show that cannot say how long its slide has shown leaves the change at the tick's time.
TEST_F(TrackerTest, WithoutTheSlidesElapsedTimeTheTickDatesTheChange) {
  LogCapture log;
  QVOfficeTesting::StartApplicationForTesting();
  const QVString deck = QVOfficeTesting::OpenPresentationForTesting({Slide("Only")});
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(deck, 1));
  QVOfficeTesting::FailCallsForTesting(QVOfficeObjectKind::View, 2009, 1);
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  tracker.Start();
  Advance(2000);
  tracker.End();
  ASSERT_EQ(1u, tracker.GetPptSlideChanges().size());
  EXPECT_EQ(2000, tracker.GetPptSlideChanges().begin()->time);
  EXPECT_NE(std::string::npos, log.Text().find("FetchActiveSlideElapsedTime threw COleException"));
}

TEST_F(TrackerTest, OfTwoShowWindowsOnlyTheActiveOneIsFollowed) {
  QVOfficeTesting::StartApplicationForTesting();
  const QVString idle = QVOfficeTesting::OpenPresentationForTesting({Slide("Idle deck")});
  const QVString shown = QVOfficeTesting::OpenPresentationForTesting({Slide("Shown deck")});
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(idle, 1, false));
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(shown, 1, true));
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  tracker.OnTimer();
  tracker.OnTimer();
  ASSERT_EQ(1u, tracker.GetPptSlideChanges().size());
  EXPECT_EQ("Shown deck", tracker.GetPptSlideChanges().begin()->title.GetUTF8String());
}

TEST_F(TrackerTest, AnAutomationFailureFailsThatTickOnlyAndIsLogged) {
  LogCapture log;
  QVOfficeTesting::StartApplicationForTesting();
  const QVString deck = QVOfficeTesting::OpenPresentationForTesting({Slide("Only")});
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(deck, 1));
  QVOfficeTesting::FailCallsForTesting(QVOfficeObjectKind::Slide, 2009, 1);
  WQVTNPowerpointTracker tracker(*m_context, m_clock);
  tracker.OnTimer();  // connects
  tracker.OnTimer();  // the slide id throws
  EXPECT_TRUE(tracker.GetPptSlideChanges().empty());
  EXPECT_EQ(QVTNPowerpointTracker::kNotConnected, tracker.GetStateForTesting());
  EXPECT_NE(std::string::npos, log.Text().find("FetchActiveSlideIfChanged threw COleException"));
  tracker.OnTimer();
  tracker.OnTimer();
  ASSERT_EQ(1u, tracker.GetPptSlideChanges().size());
  EXPECT_EQ("Only", tracker.GetPptSlideChanges().begin()->title.GetUTF8String());
}

// The tracker hands back only the COM use it started itself: where another library set up
// the thread in the other mode, the caller's own use stays.
TEST_F(TrackerTest, SlideTrackerUndoesOnlyItsOwnComUse) {
  {
    WQVTNPowerpointTracker tracker(*m_context, m_clock);
    EXPECT_EQ(1, QVOfficeTesting::ComInitCountForTesting());
  }
  EXPECT_EQ(0, QVOfficeTesting::ComInitCountForTesting());
  ASSERT_EQ(S_OK, CoInitialize(nullptr));
  QVOfficeTesting::RefuseComForTesting(true);
  { WQVTNPowerpointTracker tracker(*m_context, m_clock); }
  QVOfficeTesting::RefuseComForTesting(false);
  EXPECT_EQ(1, QVOfficeTesting::ComInitCountForTesting());
  CoUninitialize();
}

}  // namespace
