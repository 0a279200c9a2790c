// What plays in a player: a movie. Movies are found by the path a player loads: first in
// the registry (the scripted movies of tests), then as the installed web interface
// (<resources>/ui/<movie>/index.html, served to the desktop's browser). Everything here
// runs on the user-interface thread.
#pragma once

#include "QVAnimationUtilsExport.h"
#include "QVString.h"

#include <functional>
#include <memory>
#include <string>

class QVSWFPlayer;

class QVANIMATIONUTILS_EXPORT QVSWFMovie {
 public:
  virtual ~QVSWFMovie();
  // The movie's first steps, run from the message loop after the load returned.
  virtual void Start(QVSWFPlayer& player);
  // A call of the application into the movie; the reply goes back unchanged.
  virtual QVString OnCall(QVSWFPlayer& player, const QVString& invokeText) = 0;
  // Whether someone can see the movie and answer it: false for a web page whose browser
  // tab is not (or no longer) connected.
  virtual bool IsSeen() const { return true; }
  // Shows the movie to the user again: a second start of the application asks for it.
  virtual void ShowAgain(QVSWFPlayer&) {}
};

// Removes the web pages' launcher files (they hold the run's token) at once, from any
// thread: for a process that ends without its normal close (a second stop signal).
QVANIMATIONUTILS_EXPORT void QVSWFRemoveLauncherPages();

using QVSWFMovieFactory = std::function<std::unique_ptr<QVSWFMovie>()>;

class QVANIMATIONUTILS_EXPORT QVSWFMovieRegistry {
 public:
  // A load of a path that ends with `name` at a folder boundary ("\" reads as "/") plays a
  // movie the factory makes. A later registration of the same name replaces the earlier.
  static void Register(const std::string& name, QVSWFMovieFactory factory);
  static void Unregister(const std::string& name);
  // The factory for a loaded path; empty when no name matches.
  static QVSWFMovieFactory Find(const std::string& path);
  static void Clear();
};
