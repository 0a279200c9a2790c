/*
 * Follows a running slide show by polling and records when the shown slide changes, with a title
 * for each change. The base class owns the timer, the state machine, the dating of changes and the
 * set of recorded ones; the derived class answers its questions through COM automation. A timer
 * tick either connects or looks at the show: it finds the active window, compares the slide with
 * the last one recorded, and passes a new one to the receiver and the set. The window search must
 * come first on a looking tick, because it attaches the view that the later slide queries read.
 */
#include "tenareccore/recording/QVTNPowerpointTracker.h"

#include "tenareccore/base/QVClock.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "recording/detail/QVTNAutomation.h"

#include "afxdisp.h"
#include "oleauto.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVProcessUtil.h"
#include "QVUITimer.h"

#include <algorithm>
#include <cmath>

namespace {

using qvtn_automation::GetObjectProperty;
using qvtn_automation::GetIntProperty;

constexpr uint32_t kPollPeriodMS = 1000;
// A tick is 100 nanoseconds, so 10,000 make a millisecond and 1e7 make a second; the two constants
// have to agree.
constexpr uint64_t kTicksPerMS = 10000;
constexpr double kTicksPerSecond = 1e7;
// At 1e9 seconds the product with kTicksPerSecond is 1e16, which still fits the 64-bit result of
// llround.
constexpr double kLongestShownS = 1e9;

// Dispatch ids of the presentation application's object model, per object.
constexpr DISPID kApplicationSlideShowWindows = 2006;
// An id has meaning only together with its object: 2004 is the presentation of a window, the slide
// of a view and the text range of a text frame.
constexpr DISPID kWindowsCount = 11;
constexpr DISPID kWindowsItem = 0;
constexpr DISPID kWindowActive = 2011;
constexpr DISPID kWindowView = 2003;
constexpr DISPID kWindowPresentation = 2004;
constexpr DISPID kPresentationName = 2024;
constexpr DISPID kViewSlide = 2004;
constexpr DISPID kViewSlideElapsedTime = 2009;
constexpr DISPID kSlideId = 2009;
constexpr DISPID kSlideShapes = 2003;
constexpr DISPID kShapesHasTitle = 2004;
constexpr DISPID kShapesTitle = 2006;
constexpr DISPID kShapesCount = 2;
constexpr DISPID kShapesItem = 0;
constexpr DISPID kShapeHasTextFrame = 2014;
constexpr DISPID kShapeTextFrame = 121;
constexpr DISPID kTextFrameTextRange = 2004;
constexpr DISPID kTextRangeText = 0;

// The text of a shape's text frame.
QVString ShapeText(LPDISPATCH shape) {
  // The driver takes over the caller's reference and releases it on return, so the shape pointer
  // must not be released again or used afterwards.
  COleDispatchDriver shapeDriver(shape);
  COleDispatchDriver frame(GetObjectProperty(shapeDriver, kShapeTextFrame));
  COleDispatchDriver range(GetObjectProperty(frame, kTextFrameTextRange));
  QVString text;
  range.GetProperty(kTextRangeText, VT_BSTR, &text);
  return text;
}

// Positions count from 1, and the index travels as a VARIANT. The caller owns the returned
// reference.
LPDISPATCH ShapeAt(COleDispatchDriver& shapes, int32_t index) {
  LPDISPATCH shape;
  shapes.InvokeHelper(kShapesItem, DISPATCH_METHOD, VT_DISPATCH, &shape, VTS_VARIANT,
                      VARIANT::I4(index));
  return shape;
}

}  // namespace

QVTNPowerpointTracker::QVTNPowerpointTracker(IQVTNContext& context, const QVClock& clock)
    : m_state(std::make_unique<QVStateMachine>(kNotConnected)),
      m_clock(clock),
      m_context(context) {
  QV_LOG("QVTNPowerpointTracker()");
}

QVTNPowerpointTracker::~QVTNPowerpointTracker() { QV_LOG("~QVTNPowerpointTracker()"); }

void QVTNPowerpointTracker::Start() {
  QV_LOG("QVTNPowerpointTracker::Start()");
  // The timer holds a raw pointer to this tracker and the destructor does not stop it, so End has
  // to run before the tracker is destroyed.
  QVCreateUITimer(kPollPeriodMS, &m_timerID, &QVTNPowerpointTracker::TimerCallback, this);
}

void QVTNPowerpointTracker::End() {
  QV_LOG("QVTNPowerpointTracker::End()");
  QVKillUITimer(m_timerID);
}

void QVTNPowerpointTracker::TimerCallback(uint64_t, void* userData) {
  if (userData == nullptr) {
    QV_ASSERT_FAILED("timer userdata is NULL");
    return;
  }
  static_cast<QVTNPowerpointTracker*>(userData)->OnTimer();
}

// Does one step per tick. After a recorded change the state stays connected and the next tick
// looks again; after an unchanged slide, a missing show or an error, one tick goes to
// reconnecting, so a resting slide is looked at every second tick.
void QVTNPowerpointTracker::OnTimer() {
  switch (m_state->Get()) {
    case kNotConnected:
      if (ConnectToPowerpoint() == kQVErrSuccess) m_state->Set(kConnected);
      return;
    case kConnected: {
      QVString presentationName;
      uint64_t offset = 0;
      // An unchanged slide also ends here: the next tick connects afresh.
      if (FetchActiveSlideShow(presentationName, offset) != kQVErrSuccess) {
        m_state->Set(kNotConnected);
        return;
      }
      // What is shown now was not yet the active show's slide when the tracker last looked.
      const uint64_t lookedBefore = m_lookedAtTicks;
      m_lookedAtTicks = m_clock.GetClockTime();
      // With nothing recorded yet, -1 stands in for the last slide, so that the first slide found
      // counts as a change.
      int32_t slideId = m_changes.empty() ? -1 : m_changes.rbegin()->slideId;
      QVString title;
      QV_LOG("QVTNPowerpointTracker::FetchActiveSlideIfChanged()...");
      if (FetchActiveSlideIfChanged(slideId, title) != kQVErrSuccess) {
        m_state->Set(kNotConnected);
        return;
      }
      QV_LOG("QVTNPowerpointTracker::MaintainTimedInfo()...");
      MaintainTimedInfo(slideId, presentationName, title,
                        ShowChangeTime(m_clock.GetClockTime() + offset, lookedBefore));
      return;
    }
    default:
      QV_ASSERT_FAILED("Unknown state in QVTNPowerpointTracker::OnTimer()");
      return;
  }
}

// The show changed the slide up to two poll periods before this tick saw it (an unchanged
// slide costs a reconnecting tick). The change is dated back by the time the slide has been
// on screen, but never before the last tick that looked at the show (the slide was not the
// active one then; 0 before the first look, so that a slide shown from before the recording
// starts it) nor to or before the change recorded last, which the set would drop. Without an
// answer from the show the tick's own time stands.
uint64_t QVTNPowerpointTracker::ShowChangeTime(uint64_t now, uint64_t lookedBefore) {
  // With now at 50,000,000 ticks and a slide shown for 1.5 s, shownAt is 35,000,000. If the last
  // look was at 30,000,000 that time stands; if it was at 40,000,000 the change is dated
  // 40,000,000.
  uint64_t shownFor = 0;
  if (FetchActiveSlideElapsedTime(shownFor) != kQVErrSuccess) shownFor = 0;
  uint64_t notBefore = lookedBefore;
  if (!m_changes.empty()) {
    // The first tick of the millisecond after the last change: a change at 3000 ms gives 3001 *
    // 10,000 = 30,010,000. Widening before the addition keeps the arithmetic in 64 bits.
    const uint64_t afterLast =
        (static_cast<uint64_t>(m_changes.rbegin()->time) + 1) * kTicksPerMS;
    notBefore = std::max(notBefore, afterLast);
  }
  // Both inner minimums matter: this one stops the unsigned subtraction from wrapping, and the one
  // below keeps the result from lying after now.
  const uint64_t shownAt = now - std::min(shownFor, now);
  return std::max(shownAt, std::min(notBefore, now));
}

void QVTNPowerpointTracker::MaintainTimedInfo(int32_t slideId, const QVString& presentationName,
                                              const QVString& title, uint64_t ticks) {
  QVTNPptSlideChange change;
  change.slideId = slideId;
  // A slide without title text is called "Start" if it is the first change and "Chapter"
  // otherwise, so this has to be decided before the insert below.
  change.title = !title.IsEmpty() ? title : m_changes.empty() ? QVString("Start") : QVString("Chapter");
  change.time = QVTNUtils::CalculateTimeInMSecs(ticks);
  // The receiver is optional. It is told before the change enters the set, and so also hears of a
  // change that the set then drops.
  if (m_receiver != nullptr) {
    QV_LOG("ChapterChanged - Tm:%llu:: %s:%s", static_cast<unsigned long long>(ticks),
           presentationName.GetUTF8String().c_str(), title.GetUTF8String().c_str());
    m_receiver->ChapterChanged(ticks, change);
  }
  m_changes.insert(change);  // a change of an ms value already recorded is dropped
}

WQVTNPowerpointTracker::WQVTNPowerpointTracker(IQVTNContext& context, const QVClock& clock)
    : QVTNPowerpointTracker(context, clock),
      m_application(std::make_unique<COleDispatchDriver>()),
      m_view(std::make_unique<COleDispatchDriver>()) {
  QV_LOG("WQVTNPowerpointTracker()");
  // S_FALSE, meaning COM was already initialized on this thread, also counts as success and needs
  // its own CoUninitialize. Construction and destruction therefore belong on the same thread.
  m_comInitialized = SUCCEEDED(CoInitialize(nullptr));
}

WQVTNPowerpointTracker::~WQVTNPowerpointTracker() {
  QV_LOG("~WQVTNPowerpointTracker()");
  // The interface pointers are let go here and not by the member destructors, which would run
  // after CoUninitialize.
  m_view.reset();
  m_application.reset();
  // Only a thread whose COM use this tracker started is handed back.
  if (m_comInitialized) CoUninitialize();
}

QVErrorCodeEnum WQVTNPowerpointTracker::ConnectToPowerpoint() {
  // Creating the dispatch would start the application if it were not running, so polling first
  // makes sure that its process exists.
  if (!QVProcessUtil::IsProcessRunning(QVString("POWERPNT.EXE"))) return kQVErrFailed;
  // Reconnecting is routine here, so the driver drops the previous connection before it is given a
  // new one.
  m_application->ReleaseDispatch();
  try {
    if (!m_application->CreateDispatch(QVString("Powerpoint.Application"))) {
      QV_LOG("CreateDispatch returned error");
      return kQVErrFailed;
    }
    return kQVErrSuccess;
  } catch (const COleException&) {
    QV_LOG("CreateDispatch threw COleException");
  } catch (...) {
    QV_LOG("CreateDispatch threw exception ...");
  }
  return kQVErrFailed;
}

QVErrorCodeEnum WQVTNPowerpointTracker::FetchActiveSlideShow(QVString& presentationName,
                                                             uint64_t& offset) {
  // Success here means that the windows could be read, not that a show is active; this flag
  // carries the latter. Clearing it first keeps a view from an earlier tick from being taken for
  // the current one.
  m_foundActiveShow = false;
  try {
    COleDispatchDriver windows(GetObjectProperty(*m_application, kApplicationSlideShowWindows));
    const int32_t count = GetIntProperty(windows, kWindowsCount);
    for (int32_t i = 1; i <= count; ++i) {
      LPDISPATCH item;
      windows.InvokeHelper(kWindowsItem, DISPATCH_METHOD, VT_DISPATCH, &item, VTS_I4, i);
      COleDispatchDriver window(item);
      if (GetIntProperty(window, kWindowActive) == 0) continue;
      // The view outlives this function in the member, and attaching the new one releases the one
      // held before. The first active window wins.
      m_view->AttachDispatch(GetObjectProperty(window, kWindowView));
      offset = 0;
      COleDispatchDriver presentation(GetObjectProperty(window, kWindowPresentation));
      presentation.GetProperty(kPresentationName, VT_BSTR, &presentationName);
      m_foundActiveShow = true;
      break;
    }
    return kQVErrSuccess;
  } catch (const COleException&) {
    QV_LOG("FetchActiveSlideShow threw COleException");
  } catch (...) {
    QV_LOG("FetchActiveSlideShow threw exception");
  }
  return kQVErrFailed;
}

// slideId brings in the last recorded id and takes out the new one. An unchanged slide and an
// error give the same result, which OnTimer answers by reconnecting.
QVErrorCodeEnum WQVTNPowerpointTracker::FetchActiveSlideIfChanged(int32_t& slideId,
                                                                  QVString& title) {
  if (!m_foundActiveShow) return kQVErrFailed;
  try {
    COleDispatchDriver slide(GetObjectProperty(*m_view, kViewSlide));
    const int32_t id = GetIntProperty(slide, kSlideId);
    if (id == slideId) return kQVErrFailed;  // unchanged
    QV_LOG("FetchActiveSlideIfChanged: %d", static_cast<int>(id));
    // If reading the title throws after this, the caller discards its copy of the id, so the same
    // slide is still new at the next look.
    slideId = id;
    COleDispatchDriver shapes(GetObjectProperty(slide, kSlideShapes));
    if (GetIntProperty(shapes, kShapesHasTitle) != 0) {
      title = ShapeText(GetObjectProperty(shapes, kShapesTitle));
    } else {
      // Without a title shape, the first shape that has a text frame supplies the title, even if
      // its text is empty; MaintainTimedInfo then puts in a default.
      const int32_t count = GetIntProperty(shapes, kShapesCount);
      for (int32_t i = 1; i <= count; ++i) {
        LPDISPATCH shape = ShapeAt(shapes, i);
        // FALSE keeps this driver from releasing the shape, because ShapeText takes over that
        // reference; two releasing drivers would release it twice.
        COleDispatchDriver shapeDriver(shape, FALSE);
        if (GetIntProperty(shapeDriver, kShapeHasTextFrame) != 0) {
          title = ShapeText(shape);
          break;
        }
      }
    }
    return kQVErrSuccess;
  } catch (const COleException&) {
    QV_LOG("FetchActiveSlideIfChanged threw COleException");
  } catch (...) {
    QV_LOG("FetchActiveSlideIfChanged threw exception");
  }
  return kQVErrFailed;
}

QVErrorCodeEnum WQVTNPowerpointTracker::FetchActiveSlideElapsedTime(uint64_t& ticks) {
  try {
    float seconds = 0.0f;
    // The answer comes in seconds as a float: 2.5 becomes 25,000,000 ticks.
    m_view->GetProperty(kViewSlideElapsedTime, VT_R4, &seconds);
    // A negative or not-a-number answer means "just now"; a huge one is held in range.
    ticks = seconds > 0.0f
                ? static_cast<uint64_t>(std::llround(
                      std::min(static_cast<double>(seconds), kLongestShownS) * kTicksPerSecond))
                : 0;
    return kQVErrSuccess;
  } catch (const COleException&) {
    QV_LOG("FetchActiveSlideElapsedTime threw COleException");
  } catch (...) {
    QV_LOG("FetchActiveSlideElapsedTime threw exception");
  }
  return kQVErrFailed;
}

// Reads the view attached by the last successful window search. The title is usually also one of
// the shapes, and the set folds equal texts into one. If a call throws midway, the texts gathered
// so far stay in the set.
void WQVTNPowerpointTracker::FetchActiveSlideTexts(std::set<QVString>& texts) {
  try {
    COleDispatchDriver slide(GetObjectProperty(*m_view, kViewSlide));
    COleDispatchDriver shapes(GetObjectProperty(slide, kSlideShapes));
    if (GetIntProperty(shapes, kShapesHasTitle) != 0) {
      texts.insert(ShapeText(GetObjectProperty(shapes, kShapesTitle)));
    }
    const int32_t count = GetIntProperty(shapes, kShapesCount);
    for (int32_t i = 1; i <= count; ++i) {
      LPDISPATCH shape = ShapeAt(shapes, i);
      COleDispatchDriver shapeDriver(shape, FALSE);
      if (GetIntProperty(shapeDriver, kShapeHasTextFrame) != 0) texts.insert(ShapeText(shape));
    }
  } catch (const COleException&) {
    QV_LOG("FetchActiveSlideTexts threw COleException");
  } catch (...) {
    QV_LOG("FetchActiveSlideTexts threw exception");
  }
}
