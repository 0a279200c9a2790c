// A movie played by a test in place of the interface: it records every call of the
// application in order, answers them (by default ""), reacts to names, and calls the
// application or a host function by name, as the interface would.
//
//   auto movie = qvtest::RegisterScriptedMovie("MainUI");
//   movie->On("requestAppCloseConditional", [](QVSWFPlayer& player, auto&) {
//     player.CallCore("OnClose", {QVVariant(0)});
//   });
#pragma once

#include "QVGQFunctionArgumentList.h"
#include "QVSWFMovie.h"
#include "QVSWFPlayer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class ScriptedMovie {
 public:
  using Reaction = std::function<void(QVSWFPlayer&, const QVGQFunctionArgumentList&)>;

  // The application's calls, exactly as received, in order.
  std::vector<QVString> calls;
  // Their names, in order.
  std::vector<std::string> Names() const;
  // The reply to every call (default "").
  std::function<QVString(const QVString& invokeText)> answer;
  // The first steps, run from the loop after the load.
  std::function<void(QVSWFPlayer&)> start;
  bool started = false;
  // The player the movie plays in, once loaded; null after it is gone.
  QVSWFPlayer* player = nullptr;
  // Whether someone sees it (false: as a web page whose tab is closed); how often the
  // application asked to show it again.
  bool seen = true;
  int shownAgain = 0;

  void On(const std::string& name, Reaction reaction) { m_reactions[name] = std::move(reaction); }

  // The movie's calls.
  QVString CallCore(const QVString& name, const std::vector<QVVariant>& values = {});
  MiniDOM::Atom CallHost(const std::string& name, const std::vector<MiniDOM::Atom>& args = {});

  // For the player's side of the movie.
  QVString Receive(QVSWFPlayer& player, const QVString& invokeText);

 private:
  std::map<std::string, Reaction> m_reactions;
};

// Registers a scripted movie for loads of paths ending in `name` ("MainUI",
// "TNCountdownDialog/TNCountdownDialog.swf"); every load plays the same script.
std::shared_ptr<ScriptedMovie> RegisterScriptedMovie(const std::string& name);

// Host objects for tests: "getVal" answers 1, "echo" its one argument (else undefined),
// "count" how many arguments it got, "getBytes" a byte array made from `bytes`. Counts how
// often it was asked for the class and how many classes were deleted.
class TestHostObjects : public IQVMiniDomHostObjectCreator {
 public:
  MiniDOM::ObjectClass* CreateHostObject(QVSWFPlayer* player) override;
  std::vector<uint8_t> bytes;
  int asked = 0;
  int deleted = 0;

 private:
  std::unique_ptr<MiniDOM::Extension> m_extension;
};

// A top-level 1280 x 720 window of the calling thread for players and dialogs to sit in.
HWND CreateMovieParentWindow();

// Dispatches every message waiting for the calling thread, as the application's loop does.
void PumpMessages();

}  // namespace qvtest
