/*
 * Hosts one movie in a stage window and relays text calls between the application and that movie.
 * Loading takes a movie from the registry or, failing that, from the web host, and starts it later
 * through the message loop. Calls into the movie go straight to its OnCall; calls out of it are
 * parsed and given to the registered receiver, or looked up by name in the host objects. Queued
 * steps share a liveness flag with the player, so they can outlast it. A process-wide set of
 * players lets Terminate drop the host objects of each one.
 */
#include "QVSWFPlayer.h"

#include "QVGQInvokeText.h"
#include "QVSWFMovie.h"
#include "detail/QVAnimationState.h"
#include "detail/QVSWFWebHost.h"

#include "QVAssert.h"
#include "QVLogger.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr const WCHAR* kStageClassName = u"QVSWFPlayerStage";

// The players of the process, so that Terminate can take their host objects.
std::set<QVSWFPlayer*>& Players() {
  // Holds plain pointers without owning them: the constructor inserts and the destructor erases.
  // There is no lock, because those two and Terminate assert the user-interface thread.
  static std::set<QVSWFPlayer*> players;
  return players;
}

LRESULT StageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registers the stage's class when the window layer does not know it (first use, or after
// the layer was reset); a second registration of the name simply fails.
void RegisterStageClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = StageProc;
  windowClass.lpszClassName = kStageClassName;
  RegisterClassExW(&windowClass);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double value) { return static_cast<int>(std::lround(value)); }

// The call's name for logs: never the values, which may carry a password.
std::string CallName(const QVString& invokeText) {
  const std::string text = invokeText.GetUTF8String();
  const size_t start = text.find("name=\"");
  if (start == std::string::npos) {
    return "?";
  }
  const size_t end = text.find('"', start + 6);
  return end == std::string::npos ? "?" : text.substr(start + 6, end - start - 6);
}

}  // namespace

IQVExtInterfaceCallable::~IQVExtInterfaceCallable() = default;

// The reserved byte, the engine and the flag change nothing in this player.
QVSWFPlayer::QVSWFPlayer(const QVRect& rect, HWND parent, unsigned char, int, bool)
    : m_alive(std::make_shared<bool>(true)) {
  qvanimation::AssertUIThread("QVSWFPlayer");
  RegisterStageClass();
  // Neither style includes WS_VISIBLE, so the stage stays hidden until Show. A child's position is
  // relative to its parent, a popup's to the screen.
  const DWORD style = parent ? WS_CHILD : WS_POPUP;
  m_stage = CreateWindowExW(0, kStageClassName, u"", style, Round(rect.left), Round(rect.top),
                            Round(rect.Width()), Round(rect.bottom - rect.top), parent, nullptr,
                            nullptr, nullptr);
  // A failed window creation is only logged here; callers learn of it when Show or Move returns
  // kQVErrFailed.
  qvanimation::LogCall(std::string("QVSWFPlayer -> ") + (m_stage ? "stage" : "no stage"));
  Players().insert(this);
}

// The order matters: the flag is cleared first so that queued steps do nothing from here on, and
// the movie goes while the host objects and the stage still exist.
QVSWFPlayer::~QVSWFPlayer() {
  qvanimation::AssertUIThread("~QVSWFPlayer");
  *m_alive = false;
  Players().erase(this);
  m_movie.reset();
  m_hostObjects.reset();
  // Destroying a parent window destroys its children too, so the stage may already be gone
  // although the handle is still set.
  if (m_stage && IsWindow(m_stage)) {
    DestroyWindow(m_stage);
  }
}

QVErrorCodeEnum QVSWFPlayer::Terminate() {
  qvanimation::AssertUIThread("QVSWFPlayer::Terminate");
  // The loaded movies stay with their players; a web movie destroyed later compares its host with
  // the running one before it removes its page. m_hostObjectsAsked also stays set, so these
  // players do not ask for host objects again.
  qvanimation::StopWebHost();
  for (QVSWFPlayer* player : Players()) {
    player->m_hostObjects.reset();
  }
  qvanimation::LogCall("Terminate");
  return kQVErrSuccess;
}

QVErrorCodeEnum QVSWFPlayer::Show(unsigned char visible) {
  qvanimation::AssertUIThread("Show");
  const bool failed = qvanimation::ShouldFail("Show") || !m_stage;
  qvanimation::LogCall(std::string("Show(") + (visible ? "1" : "0") + ") -> " +
                       (failed ? "1" : "0"));
  if (failed) {
    return kQVErrFailed;
  }
  // ShowWindow returns the earlier visibility, not success, so its result is not an error code.
  ShowWindow(m_stage, visible ? SW_SHOW : SW_HIDE);
  return kQVErrSuccess;
}

QVErrorCodeEnum QVSWFPlayer::Move(const QVRect& rect, unsigned char repaint) {
  qvanimation::AssertUIThread("Move");
  // Position and size are rounded separately: left 0.5 and width 10.4 give a window from 1 to 11.
  if (!m_stage || !MoveWindow(m_stage, Round(rect.left), Round(rect.top), Round(rect.Width()),
                              Round(rect.bottom - rect.top), repaint)) {
    return kQVErrFailed;
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVSWFPlayer::LoadSWFAndPlay(const QVFile& file) {
  return Load(file.GetPath().GetUTF8Path(), "LoadSWFAndPlay");
}

QVErrorCodeEnum QVSWFPlayer::LoadSWFAndPlay(IQVStream* stream) {
  qvanimation::AssertUIThread("LoadSWFAndPlay");
  // A movie in memory has no path to look up: nothing is registered for it.
  std::fprintf(stderr, "animation player: no movie for a stream (%p)\n",
               static_cast<void*>(stream));
  qvanimation::LogCall("LoadSWFAndPlay(stream) -> 1");
  return kQVErrFailed;
}

QVErrorCodeEnum QVSWFPlayer::LoadPYXComponent(const QVFile& file) {
  return Load(file.GetPath().GetUTF8Path(), "LoadPYXComponent");
}

// The new movie is held in a local until it is known to exist, so a failed load leaves the current
// one playing.
QVErrorCodeEnum QVSWFPlayer::Load(const std::string& path, const char* operation) {
  qvanimation::AssertUIThread(operation);
  const std::string logName = std::string(operation) + "(" + path + ")";
  if (qvanimation::ShouldFail(operation)) {
    qvanimation::LogCall(logName + " -> injected failure");
    return kQVErrFailed;
  }
  std::unique_ptr<QVSWFMovie> movie;
  // A registered factory takes precedence over a web movie of the same path, and if it returns
  // null the web host is not tried.
  if (const QVSWFMovieFactory factory = QVSWFMovieRegistry::Find(path)) {
    movie = factory();
  } else {
    movie = qvanimation::MakeWebMovie(path);
  }
  if (!movie) {
    std::fprintf(stderr, "animation player: no movie for '%s'\n", path.c_str());
    QV_LOG("animation player: no movie for '%s'", path.c_str());
    qvanimation::LogCall(logName + " -> 1");
    return kQVErrFailed;
  }
  m_movie = std::move(movie);
  qvanimation::LogCall(logName + " -> 0");
  // The movie's first frame runs once the application is back in its loop.
  QVSWFMovie* started = m_movie.get();
  // A later load may have destroyed this movie before the step runs, so the pointer is compared
  // with m_movie before it is used. Success is returned before Start has run.
  Post([this, started] {
    if (m_movie.get() == started) {
      started->Start(*this);
    }
  });
  return kQVErrSuccess;
}

bool QVSWFPlayer::IsMovieSeen() const { return m_movie && m_movie->IsSeen(); }

void QVSWFPlayer::ShowMovieAgain() {
  qvanimation::AssertUIThread("ShowMovieAgain");
  if (m_movie) m_movie->ShowAgain(*this);
}

QVString QVSWFPlayer::CallGlintscriptFunction(const QVString& invokeText) {
  qvanimation::AssertUIThread("CallGlintscriptFunction");
  qvanimation::LogCall("CallGlintscriptFunction(" + CallName(invokeText) + ")");
  // A web movie only queues the text for its page and returns an empty string, so an empty reply
  // does not show that the call was handled.
  return m_movie ? m_movie->OnCall(*this, invokeText) : QVString();
}

unsigned char QVSWFPlayer::RegisterForEICall(IQVExtInterfaceCallable* receiver) {
  qvanimation::AssertUIThread("RegisterForEICall");
  const bool failed = qvanimation::ShouldFail("RegisterForEICall") || !receiver;
  qvanimation::LogCall(std::string("RegisterForEICall -> ") + (failed ? "0" : "1"));
  if (failed) {
    return 0;
  }
  // The receiver is not owned and must outlive its use here. A new one replaces the last, while a
  // refused null leaves the last in place.
  m_receiver = receiver;
  return 1;
}

unsigned char QVSWFPlayer::RegisterEscapeKeyHandler(IQVSWFPlayerKeyboardEventHandler* handler) {
  qvanimation::AssertUIThread("RegisterEscapeKeyHandler");
  qvanimation::LogCall("RegisterEscapeKeyHandler");
  // Unlike the receiver, a null handler is stored: it removes the current one and returns 0.
  m_escapeHandler = handler;
  return handler ? 1 : 0;
}

void QVSWFPlayer::SetKeyboardFocus() {
  qvanimation::AssertUIThread("SetKeyboardFocus");
  qvanimation::LogCall("SetKeyboardFocus");
}

void QVSWFPlayer::CreateAndOpenHostObjectConnection(IQVMiniDomHostObjectCreator& creator) {
  qvanimation::AssertUIThread("CreateAndOpenHostObjectConnection");
  if (m_hostObjectsAsked) {
    return;
  }
  // Set before the creator runs, so neither a nested call nor a null result leads to a second
  // request.
  m_hostObjectsAsked = true;
  m_hostObjects.reset(creator.CreateHostObject(this));
  qvanimation::LogCall(std::string("CreateAndOpenHostObjectConnection -> ") +
                       (m_hostObjects ? "object class" : "none"));
}

QVString QVSWFPlayer::CallCore(const QVString& name, const std::vector<QVVariant>& values) {
  if (values.empty()) {
    return CallCoreText(QVGQWriteInvoke(name, {}));
  }
  // Two values become one argument, an array with members "0" and "1", not two arguments.
  QVVariant::AssocArray members;
  for (size_t i = 0; i < values.size(); ++i) {
    QVString index;
    index.AppendNumber(static_cast<int32_t>(i));
    members[index] = values[i];
  }
  return CallCoreText(QVGQWriteInvoke(name, {QVVariant(members)}));
}

// The web host's /invoke requests arrive here too, after being posted to this thread.
QVString QVSWFPlayer::CallCoreText(const QVString& invokeText) {
  qvanimation::AssertUIThread("CallCoreText");
  const std::string name = CallName(invokeText);
  const QVGQFunctionArgumentList call(invokeText);
  if (!call.IsValid() || !m_receiver) {
    qvanimation::LogCall("CallCore(" + name + ") -> " + (m_receiver ? "malformed" : "no receiver"));
    if (!m_receiver) {
      std::fprintf(stderr, "animation player: no receiver for the movie's call '%s'\n",
                   name.c_str());
    }
    return QVString(kFailureReply);
  }
  qvanimation::LogCall("CallCore(" + name + ")");
  QVString reply;
  // The receiver's bool result is not used; if it writes nothing, the movie gets an empty reply.
  m_receiver->Call(call, reply);
  return reply;
}

MiniDOM::Atom QVSWFPlayer::CallHostFunction(const std::string& name,
                                            const std::vector<MiniDOM::Atom>& args) {
  qvanimation::AssertUIThread("CallHostFunction");
  const MiniDOM::Handler handler = m_hostObjects ? m_hostObjects->Find(name) : nullptr;
  qvanimation::LogCall("CallHostFunction(" + name + ")" + (handler ? "" : " -> undefined"));
  if (!handler) {
    return MiniDOM::Object::undefined();
  }
  // With no arguments the count is 0 and data() may be null, so a handler must check the count
  // before reading.
  return handler(m_hostObjects.get(), static_cast<int>(args.size()), args.data());
}

void QVSWFPlayer::Post(std::function<void()> step) {
  // The closure holds the flag weakly and does not capture the player. During the destructor the
  // flag still exists but is false; afterwards lock() yields null. Either way the step is skipped.
  std::weak_ptr<bool> alive = m_alive;
  QVWin32PostClosure(m_stage, [alive, step = std::move(step)] {
    if (const auto flag = alive.lock(); flag && *flag) {
      step();
    }
  });
}

void QVSWFPlayer::PressEscapeKeyForTesting() {
  if (m_escapeHandler) {
    m_escapeHandler->OnEscapeKey();
  }
}
