// State control of a filter graph, including the bound on waiting for a state.
#include "QVDShowGraphMediaControl.h"

#include "DShowFixture.h"
#include "ExpectKey.h"

#include "QVTime.h"

#include <algorithm>
#include <atomic>

namespace {

// Checks state changes of a DirectShow filter graph through a subclass that fills in the control
// and event interfaces the base class works with, and can drop them again. The fixture creates a
// graph for each test, which then drives it through SetState, GetState and WaitForState and looks
// at the recorded calls, the log or the error key raised. The last test replaces the clock and the
// waits, so the ten-second bound is reached without ten seconds passing.
class TestGraphControl : public QVDShowGraphMediaControl {
 public:
  explicit TestGraphControl(const QVComPtr<IGraphBuilder>& graph) {
    m_mediaControl = QueryInterface<IMediaControl>(graph);
    m_mediaEvent = QueryInterface<IMediaEventEx>(graph);
  }
  void DropInterfaces(bool control, bool events) {
    if (control) {
      m_mediaControl.reset();
    }
    if (events) {
      m_mediaEvent.reset();
    }
  }
};

class QVDShowGraphMediaControlTest : public qvtest::DShowFixture {
 protected:
  void SetUp() override {
    DShowFixture::SetUp();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &m_graph));
  }
  void TearDown() override {
    // The clock set by the last test refers to a local variable of that test, so it must be gone
    // before later code reads the time.
    QVTime::SetClockForTesting(nullptr);
    DShowFixture::TearDown();
  }

  size_t Count(const std::string& call) const {
    const auto calls = QVDShowTesting::CallsForTesting();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }

  QVComPtr<IGraphBuilder> m_graph;
};

TEST_F(QVDShowGraphMediaControlTest, StatesAreReachedAndARepeatedStateCallsNothing) {
  TestGraphControl control(m_graph);
  control.SetState(State_Running, true);
  EXPECT_EQ(State_Running, control.GetState());
  control.SetState(State_Paused, true);
  EXPECT_EQ(State_Paused, control.GetState());
  control.SetState(State_Paused, true);  // already paused: no Pause call
  EXPECT_EQ(1u, Count("Pause"));
  control.SetState(State_Stopped, false);
  EXPECT_EQ(State_Stopped, control.GetState());
}

TEST_F(QVDShowGraphMediaControlTest, BadStateMissingInterfaceOrFailingCallThrow) {
  TestGraphControl control(m_graph);
  QV_EXPECT_KEY(control.SetState(3, false), "kQVErrorInternal");
  QVDShowTesting::FailCallForTesting("Run", E_UNEXPECTED, 1);
  QV_EXPECT_KEY(control.SetState(State_Running, false), "kQVErrorInternal");
  EXPECT_TRUE(Logged("directshow error: 0x8000ffff"));
  QVDShowTesting::FailCallForTesting("GetState", E_FAIL, 1);
  QV_EXPECT_KEY(control.GetState(), "kQVErrorInternal");
  QVDShowTesting::FailCallForTesting("GetEventHandle", E_FAIL, 1);
  QV_EXPECT_KEY(control.WaitForState(State_Running), "kQVErrorInternal");

  // The event interface goes first, while the control interface is still there, so this error can
  // come only from the lost events.
  control.DropInterfaces(false, true);
  QV_EXPECT_KEY(control.WaitForState(State_Running), "kQVErrorInternal");
  control.DropInterfaces(true, false);
  QV_EXPECT_KEY(control.GetState(), "kQVErrorInternal");
  QV_EXPECT_KEY(control.SetState(State_Running, false), "kQVErrorInternal");
}

TEST_F(QVDShowGraphMediaControlTest, AStateThatIsNeverReachedEndsTheWaitAfterTenSeconds) {
  // Each reading of the clock moves it on by 50 ms; waits that time out do not sleep.
  std::atomic<uint64_t> now{0};
  // fetch_add returns the old value, so the step is added again to return the new one: 500,000,
  // then 1,000,000, in units of 100 ns.
  QVTime::SetClockForTesting([&now] { return now.fetch_add(500000) + 500000; });
  std::atomic<int> timeouts{0};
  QVDShowTesting::SetVirtualWaitsForTesting([&timeouts](DWORD timeoutMS) {
    EXPECT_EQ(100u, timeoutMS);
    ++timeouts;
  });
  QVDShowTesting::HoldStateTransitionsForTesting(true);
  TestGraphControl control(m_graph);
  QV_EXPECT_KEY(control.SetState(State_Running, true), "kQVErrorInternal");
  // Ten seconds are 100,000,000 units, or 200 readings at 500,000 each, so a wait that polls has
  // to time out many times before it gives up.
  EXPECT_GT(timeouts.load(), 10);
  EXPECT_GE(now.load(), QVDShowGraphMediaControl::kMaxStateWaitNS100);
  EXPECT_TRUE(Logged("state 2 not reached within 10 s"));
}

}  // namespace
