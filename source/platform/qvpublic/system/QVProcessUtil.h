// Whether another program runs, asked by its executable name ("POWERPNT.EXE") before the
// system drives it. An in-process stand-in of such a program registers the name while it
// runs, so that it looks running to the code that asks.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <functional>
#include <optional>
#include <string>
#include <thread>

// One run of a program per user: an exclusive lock (flock) on "<program>.lock" in the user's
// runtime folder, taken by the constructor and held while the object lives. Other users'
// runs, and other programs of the same name, never hold it; a run that ends, however it
// ends, gives it back. Without a private runtime folder there is no lock to take: the run
// goes on, logged. The holder may answer requests to show itself, which a later start of
// the same user sends instead of a second run (a socket "<program>.show" beside the lock);
// the lock file says whether it will ("show" or "none"), so that a later start knows whether
// to wait for a holder that is still starting.
class QVPUBLIC_EXPORT QVInstanceLock {
 public:
  // `answersShowRequests`: should this run take the lock, it will answer requests to show
  // itself (AnswerShowRequests) once started.
  explicit QVInstanceLock(const QVString& programName, bool answersShowRequests = false);
  ~QVInstanceLock();
  QVInstanceLock(const QVInstanceLock&) = delete;
  QVInstanceLock& operator=(const QVInstanceLock&) = delete;

  // True when another run of this user holds the lock.
  bool IsHeldByAnotherRun() const { return m_heldByAnother; }

  // For the run that holds the lock: `onRequest` runs, on a thread of the lock's own, each
  // time another start asks this run to show itself; until the lock is given back. False,
  // logged, when requests cannot be received.
  bool AnswerShowRequests(std::function<void()> onRequest);
  // For a start that found the lock held: asks the holder to show itself. A holder that
  // will answer but does not listen yet (it is starting) is waited for, up to 30 s; false
  // when it answers no such requests, does not listen by then, or does not answer within
  // 5 s. A holder that gives the lock back meanwhile leaves it to this start
  // (IsHeldByAnotherRun() is false then). `onWaiting` runs once when the wait begins.
  bool AskHolderToShow(const std::function<void()>& onWaiting = nullptr);

 private:
  std::string ShowSocketPath() const;
  void StopAnswering();
  // Takes the lock on the open lock file (m_fd) and says there what this run answers; on
  // failure closes it and says whether another run holds it.
  void TakeLock(bool answersShowRequests);
  // What the holder said it answers: "show", "none", or empty before it said anything.
  std::string HolderAnswers() const;
  // Connects to the holder's socket, sends the request and waits for the answer: 1 shown,
  // 0 not shown, -1 nobody listens.
  int RequestShow() const;

  std::string m_path;  // the lock file's
  int m_fd = -1;
  bool m_heldByAnother = false;
  bool m_answersShowRequests = false;
  int m_showSocket = -1;
  int m_stop[2] = {-1, -1};
  std::thread m_answerer;
};

class QVPUBLIC_EXPORT QVProcessUtil {
 public:
  // True when a process of the user's system has this executable name (its kernel name,
  // the file name of its executable or of its first argument) or a stand-in registered it.
  // Names compare without regard to ASCII case and with or without a final ".exe", so
  // "POWERPNT.EXE" matches "powerpnt".
  static bool IsProcessRunning(const QVString& name);

  // Counted, from any thread: the name stays running until every registration is undone.
  // Undoing a name that is not registered does nothing.
  static void RegisterStandInProcess(const QVString& name);
  static void UnregisterStandInProcess(const QVString& name);

  // The main window of another process started from this executable path. Windows of other
  // processes cannot be reached here, so this is null unless a test set a window; the last
  // argument (top-level windows only) is accepted for the callers' sake.
  static void* GetProcessWidnowUsingProcessImagePath(const QVString& imagePath,
                                                     const QVString& windowClass,
                                                     bool topLevelOnly);

  static void SetAnotherMeWindowForTesting(void* window);

  // Forgets every registration and the test's window.
  static void ResetForTesting();
};
