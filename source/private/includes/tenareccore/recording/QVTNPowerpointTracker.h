// Watches a slide show in the running presentation application while a recording runs and
// turns every change of the shown slide into a chapter: the change (slide id, time, title) is
// recorded and handed to the receiver at once; the controller reads the recorded changes when
// the recording ends. Polls on a 1000 ms user-interface timer and never starts the
// application; everything runs on the user-interface thread. A change is dated when the show
// made it (the poll time less how long the slide has been on screen), not when a poll saw it.
#pragma once

#include "TenarecCoreExport.h"

#include "QVStateMachine.h"
#include "QVString.h"
#include "QVErrorCodeEnum.h"

#include <cstdint>
#include <memory>
#include <set>

class COleDispatchDriver;
class IQVTNContext;
class QVClock;

// One recorded change of the shown slide.
struct TENARECCORE_EXPORT QVTNPptSlideChange {
  int32_t slideId = 0;
  int32_t time = 0;  // ms of the recording clock at which the show changed the slide
  QVString title;    // the slide's title; "Start" or "Chapter" when it has none
  std::set<QVString> texts;
  QVString thumbnail;  // empty; the receiver writes the thumbnail it chose during the notice

  bool operator<(const QVTNPptSlideChange& other) const { return time < other.time; }
};

class IChapterChangeNotificationReceiver {
 public:
  virtual ~IChapterChangeNotificationReceiver() = default;
  // `ticks` is the recording clock's time in 100-ns units; the receiver may fill the
  // change's thumbnail, and the change is stored as it leaves it.
  virtual void ChapterChanged(uint64_t ticks, QVTNPptSlideChange& change) = 0;
};

class TENARECCORE_EXPORT QVTNPowerpointTracker {
 public:
  enum State { kNotConnected = 0, kConnected = 1 };

  QVTNPowerpointTracker(IQVTNContext& context, const QVClock& clock);
  QVTNPowerpointTracker(const QVTNPowerpointTracker&) = delete;
  QVTNPowerpointTracker& operator=(const QVTNPowerpointTracker&) = delete;
  virtual ~QVTNPowerpointTracker();

  virtual QVErrorCodeEnum ConnectToPowerpoint() = 0;
  virtual QVErrorCodeEnum FetchActiveSlideShow(QVString& presentationName, uint64_t& offset) = 0;
  virtual QVErrorCodeEnum FetchActiveSlideIfChanged(int32_t& slideId, QVString& title) = 0;
  virtual void FetchActiveSlideTexts(std::set<QVString>& texts) = 0;
  // How long the slide the last FetchActiveSlideIfChanged found has been on screen, in
  // 100-ns ticks.
  virtual QVErrorCodeEnum FetchActiveSlideElapsedTime(uint64_t& ticks) = 0;

  // Arms (and kills) the repeating 1000 ms timer whose ticks call OnTimer.
  void Start();
  void End();
  const std::set<QVTNPptSlideChange>& GetPptSlideChanges() const { return m_changes; }
  void SetChapterChangeNotificationReceiver(IChapterChangeNotificationReceiver* receiver) {
    m_receiver = receiver;
  }
  int GetStateForTesting() const { return m_state->Get(); }

  void OnTimer();
  static void TimerCallback(uint64_t timerID, void* userData);

 protected:
  void MaintainTimedInfo(int32_t slideId, const QVString& presentationName,
                         const QVString& title, uint64_t ticks);

 private:
  uint64_t ShowChangeTime(uint64_t now, uint64_t lookedBefore);

  std::unique_ptr<QVStateMachine> m_state;
  uint64_t m_timerID = 0;
  uint64_t m_lookedAtTicks = 0;  // recording clock time of the last tick that saw the show
  std::set<QVTNPptSlideChange> m_changes;
  const QVClock& m_clock;
  [[maybe_unused]] IQVTNContext& m_context;  // kept for the callers that pass it; unused yet
  IChapterChangeNotificationReceiver* m_receiver = nullptr;
};

// The tracker over the presentation application's automation objects.
class TENARECCORE_EXPORT WQVTNPowerpointTracker : public QVTNPowerpointTracker {
 public:
  WQVTNPowerpointTracker(IQVTNContext& context, const QVClock& clock);
  ~WQVTNPowerpointTracker() override;

  QVErrorCodeEnum ConnectToPowerpoint() override;
  QVErrorCodeEnum FetchActiveSlideShow(QVString& presentationName, uint64_t& offset) override;
  QVErrorCodeEnum FetchActiveSlideIfChanged(int32_t& slideId, QVString& title) override;
  void FetchActiveSlideTexts(std::set<QVString>& texts) override;
  QVErrorCodeEnum FetchActiveSlideElapsedTime(uint64_t& ticks) override;

 private:
  std::unique_ptr<COleDispatchDriver> m_application;
  std::unique_ptr<COleDispatchDriver> m_view;
  bool m_foundActiveShow = false;
  // COM use is undone only when this tracker's own initialisation took.
  bool m_comInitialized = false;
};
