// The animation player: a stage window (a child of the given parent) in which one movie
// plays. The application calls into the movie with invoke messages and receives the
// movie's calls through its registered receiver. User-interface thread only (asserted).
#pragma once

#include "MiniDOM.h"
#include "QVAnimationUtilsExport.h"
#include "QVGQFunctionArgumentList.h"
#include "QVString.h"
#include "QVVariant.h"

#include "QVErrorCodeEnum.h"
#include "QVFile.h"
#include "QVRect.h"
#include "QVWin32Types.h"

#include <functional>
#include <memory>
#include <vector>

class IQVStream;
class QVSWFMovie;

// The receiver of the movie's calls; the player hands the reply text back to the movie.
class QVANIMATIONUTILS_EXPORT IQVExtInterfaceCallable {
 public:
  virtual bool Call(const QVGQFunctionArgumentList& call, QVString& reply) = 0;
  virtual ~IQVExtInterfaceCallable();
};

class QVANIMATIONUTILS_EXPORT IQVSWFPlayerKeyboardEventHandler {
 public:
  virtual void OnEscapeKey() = 0;

 protected:
  ~IQVSWFPlayerKeyboardEventHandler() = default;
};

class QVANIMATIONUTILS_EXPORT QVSWFPlayer {
 public:
  // The failure reply a movie gets for a malformed call or when nobody receives calls.
  static constexpr const char* kFailureReply = "<string>failure</string>";

  QVSWFPlayer(const QVRect& rect, HWND parent, unsigned char reserved, int engine, bool flag);
  ~QVSWFPlayer();
  QVSWFPlayer(const QVSWFPlayer&) = delete;
  QVSWFPlayer& operator=(const QVSWFPlayer&) = delete;

  // Shuts the engine down: the web host stops and every player's host objects go. A player
  // made afterwards starts the engine again.
  static QVErrorCodeEnum Terminate();

  QVErrorCodeEnum Show(unsigned char visible);
  QVErrorCodeEnum Move(const QVRect& rect, unsigned char repaint);
  // Non-zero, with the path named on standard error, when no movie is found for the path.
  QVErrorCodeEnum LoadSWFAndPlay(const QVFile& file);
  QVErrorCodeEnum LoadSWFAndPlay(IQVStream* stream);
  QVErrorCodeEnum LoadPYXComponent(const QVFile& file);
  // Hands the text to the movie and returns its reply unchanged ("" without a movie).
  QVString CallGlintscriptFunction(const QVString& invokeText);
  unsigned char RegisterForEICall(IQVExtInterfaceCallable* receiver);
  unsigned char RegisterEscapeKeyHandler(IQVSWFPlayerKeyboardEventHandler* handler);
  void SetKeyboardFocus();
  HWND GetStage() const { return m_stage; }
  // Whether someone sees the movie and can answer it (a web page: its tab is connected).
  bool IsMovieSeen() const;
  // Shows the movie to the user again (a web page: opened once more in the browser).
  void ShowMovieAgain();
  // Asks the creator for the host object class once per player.
  void CreateAndOpenHostObjectConnection(IQVMiniDomHostObjectCreator& creator);

  // The movie's side.
  // Writes the call (the values as one array with members "0", "1", ...; no arguments
  // element without values), parses it and gives it to the receiver; the receiver's reply.
  QVString CallCore(const QVString& name, const std::vector<QVVariant>& values = {});
  // The same for a text the movie wrote itself. A text that is not a call, or a call with
  // nobody to receive it, is answered kFailureReply without reaching anyone.
  QVString CallCoreText(const QVString& invokeText);
  // Runs a host function by name; undefined without host objects or such a function.
  MiniDOM::Atom CallHostFunction(const std::string& name, const std::vector<MiniDOM::Atom>& args);
  // Runs `step` later from the message loop, as a frame script or movie timer does; never
  // after the player is gone.
  void Post(std::function<void()> step);
  // Presses the escape key: the registered handler's OnEscapeKey.
  void PressEscapeKeyForTesting();

 private:
  QVErrorCodeEnum Load(const std::string& path, const char* operation);

  HWND m_stage = nullptr;
  IQVExtInterfaceCallable* m_receiver = nullptr;
  IQVSWFPlayerKeyboardEventHandler* m_escapeHandler = nullptr;
  std::unique_ptr<MiniDOM::ObjectClass> m_hostObjects;
  bool m_hostObjectsAsked = false;
  std::unique_ptr<QVSWFMovie> m_movie;
  std::shared_ptr<bool> m_alive;
};

// The one file from the disk the interface may show: the last publish's snapshot (a BMP),
// served to the web movie at GET /publish/snapshot; an empty path serves nothing (404).
QVANIMATIONUTILS_EXPORT void QVSWFSetPublishedSnapshot(const QVString& path);
