/*
 * Polls the foreground window once a second on a UI timer and turns an accepted change into a
 * timed title, which goes to the receiver, if there is one, and into the list of changes. The base
 * class owns the timer, the spacing check and the list; the Windows subclass detects the change
 * and reads the title. The change must be asked for before the title, because the title is read
 * from the window handle that the first question stores.
 */
#include "tenareccore/recording/QVTNApplicationTracker.h"

#include "tenareccore/base/QVClock.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVUITimer.h"

#include "windows.h"

namespace {

constexpr uint32_t kPollPeriodMS = 1000;
constexpr uint64_t kTicksPerMS = 10000;
// A change within a second of the last recorded one is a passing window, not a chapter.
constexpr uint64_t kMinimumSpacingTicks = 10000000;
constexpr int kMaxTitleLength = 260;

}  // namespace

QVTNApplicationTracker::QVTNApplicationTracker(IQVTNContext& context, const QVClock& clock)
    : m_clock(clock), m_context(context) {
  QV_LOG("QVTNApplicationTracker()");
}

QVTNApplicationTracker::~QVTNApplicationTracker() = default;

void QVTNApplicationTracker::Start() {
  QV_LOG("QVTNApplicationTracker::Start()");
  // The timer keeps a bare pointer to this object, so End() has to run before the tracker is
  // destroyed.
  QVCreateUITimer(kPollPeriodMS, &m_timerID, &QVTNApplicationTracker::TimerCallback, this);
}

void QVTNApplicationTracker::End() {
  QV_LOG("QVTNApplicationTracker::End()");
  QVKillUITimer(m_timerID);
}

void QVTNApplicationTracker::TimerCallback(uint64_t, void* userData) {
  if (userData == nullptr) {
    QV_ASSERT_FAILED("QVTNApplicationTracker:time userdata is Null");
    return;
  }
  static_cast<QVTNApplicationTracker*>(userData)->OnTimer();
}

void QVTNApplicationTracker::OnTimer() {
  QV_LOG("QVTNApplicationTracker::OnTimer()");
  // The change is consumed here even when it is dropped below: a window that stays in front
  // is looked at again only after the next change.
  if (!IsActiveWindowChanged()) return;
  QV_LOG("QVTNApplicationTracker::ActiveWindowChanged");
  const QVString title = GetActiveWindowTitle();
  const uint64_t ticks = m_clock.GetClockTime();
  QV_LOG("QVTNApplicationTracker::Current Time : %d", static_cast<int>(ticks));
  if (!m_changes.empty()) {
    // Stored times are cut to whole milliseconds: a change at 25,009,999 ticks is kept as 2500 ms
    // and read back as 25,000,000, so the next one counts from 35,000,001.
    const uint64_t latest = static_cast<uint64_t>(m_changes.rbegin()->time) * kTicksPerMS;
    if (ticks - latest <= kMinimumSpacingTicks) return;
  }
  MaintainTimedInfo(title, ticks);
}

void QVTNApplicationTracker::MaintainTimedInfo(const QVString& title, uint64_t ticks) {
  // An untitled window leaves no entry, so it does not start a new spacing interval either.
  if (title.IsEmpty()) return;
  QV_LOG("QVTNApplicationTracker::MaintainTimedInfo():%s", title.GetUTF8String().c_str());
  QVTNApplicationChange change;
  change.title = title;
  change.time = static_cast<int32_t>(ticks / kTicksPerMS);
  if (m_receiver != nullptr) m_receiver->ApplicationChanged(ticks, change);
  m_changes.insert(change);  // a change of an ms value already recorded is dropped
}

WQVTNApplicationTracker::WQVTNApplicationTracker(IQVTNContext& context, const QVClock& clock)
    : QVTNApplicationTracker(context, clock) {
  QV_LOG("WQVTNApplicationTracker()");
}

WQVTNApplicationTracker::~WQVTNApplicationTracker() = default;

bool WQVTNApplicationTracker::IsActiveWindowChanged() {
  HWND foreground = GetForegroundWindow();
  // Only the handle is compared: a new title in the same window is no change.
  if (foreground == m_lastWindow) return false;
  m_lastWindow = foreground;
  return true;
}

QVString WQVTNApplicationTracker::GetActiveWindowTitle() {
  // Windows may report no foreground window; the empty title then records nothing.
  if (m_lastWindow == nullptr) return QVString();
  HWND root = GetAncestor(m_lastWindow, GA_ROOT);
  if (root == nullptr) return QVString();
  char16_t text[kMaxTitleLength] = {};
  if (GetWindowTextW(root, text, kMaxTitleLength) == 0) return QVString();
  return QVString(text);
}
