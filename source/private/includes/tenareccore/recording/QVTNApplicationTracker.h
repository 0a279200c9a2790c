// Watches which top-level window the user works in while a recording runs. Each time the
// foreground window changes to one with a title, the change (title, recording time) is
// recorded and handed to the receiver at once, which marks a chapter; the controller reads
// the recorded changes when the recording ends. Polls on a 1000 ms user-interface timer;
// everything runs on the user-interface thread.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

#include <cstdint>
#include <set>

class IQVTNContext;
class QVClock;
struct HWND__;

// One recorded change of the foreground application.
struct TENARECCORE_EXPORT QVTNApplicationChange {
  QVString title;      // the root window's title; never empty
  QVString thumbnail;  // empty; the receiver writes the thumbnail it chose during the notice
  int32_t time = 0;    // ms of the recording clock

  bool operator<(const QVTNApplicationChange& other) const { return time < other.time; }
};

class IApplicationChangeNotificationReceiver {
 public:
  virtual ~IApplicationChangeNotificationReceiver() = default;
  // `ticks` is the recording clock's time in 100-ns units; the receiver may fill the
  // change's thumbnail, and the change is stored as it leaves it.
  virtual void ApplicationChanged(uint64_t ticks, QVTNApplicationChange& change) = 0;
};

class TENARECCORE_EXPORT QVTNApplicationTracker {
 public:
  QVTNApplicationTracker(IQVTNContext& context, const QVClock& clock);
  QVTNApplicationTracker(const QVTNApplicationTracker&) = default;
  QVTNApplicationTracker& operator=(const QVTNApplicationTracker&) = delete;
  virtual ~QVTNApplicationTracker();

  virtual bool IsActiveWindowChanged() = 0;
  virtual QVString GetActiveWindowTitle() = 0;

  // Arms (and kills) the repeating 1000 ms timer whose ticks call OnTimer.
  void Start();
  void End();
  const std::set<QVTNApplicationChange>& GetAppChanges() const { return m_changes; }
  void SetApplicationChangeNotificationReceiver(IApplicationChangeNotificationReceiver* receiver) {
    m_receiver = receiver;
  }

  void OnTimer();
  static void TimerCallback(uint64_t timerID, void* userData);

 protected:
  void MaintainTimedInfo(const QVString& title, uint64_t ticks);

 private:
  uint64_t m_timerID = 0;
  std::set<QVTNApplicationChange> m_changes;
  const QVClock& m_clock;
  [[maybe_unused]] IQVTNContext& m_context;  // kept for the callers that pass it; unused yet
  IApplicationChangeNotificationReceiver* m_receiver = nullptr;
};

// The tracker over the window system's foreground window.
class TENARECCORE_EXPORT WQVTNApplicationTracker : public QVTNApplicationTracker {
 public:
  WQVTNApplicationTracker(IQVTNContext& context, const QVClock& clock);
  WQVTNApplicationTracker(const WQVTNApplicationTracker&) = default;
  ~WQVTNApplicationTracker() override;

  // True when the foreground window differs from the last one seen (no window counts).
  bool IsActiveWindowChanged() override;
  // The title of the last window's top-level ancestor; empty without one.
  QVString GetActiveWindowTitle() override;

 private:
  HWND__* m_lastWindow = nullptr;
};
