/*
 * Lets a test stand in for a movie and for host objects. A registered factory makes one proxy per
 * load, and each proxy forwards the player's calls to the ScriptedMovie it shares with the test,
 * where Receive records them, runs the reaction and gives the reply. In the other direction
 * CallCore and CallHost go through the player the proxy last stored. A small host object class and
 * window and message helpers complete the set.
 */
#include "ScriptedMovie.h"

#include "QVAnimationTesting.h"
#include "TestEnvironment.h"

#include "QVWin32User.h"

namespace qvtest {
namespace {

QV_TEST_STATE_RESET([] { QVAnimationResetForTesting(); });

// Separate from the script so that the test can still read the recorded calls after the movie is
// destroyed. Its destructor clears the player, which makes later CallCore and CallHost calls fail
// softly.
class ScriptedMovieProxy final : public QVSWFMovie {
 public:
  explicit ScriptedMovieProxy(std::shared_ptr<ScriptedMovie> script) : m_script(std::move(script)) {}
  ~ScriptedMovieProxy() override { m_script->player = nullptr; }

  void Start(QVSWFPlayer& player) override {
    // Set before the start callback runs, so that the callback can already use CallCore and
    // CallHost.
    m_script->player = &player;
    m_script->started = true;
    if (m_script->start) {
      m_script->start(player);
    }
  }

  bool IsSeen() const override { return m_script->seen; }
  void ShowAgain(QVSWFPlayer&) override { ++m_script->shownAgain; }

  QVString OnCall(QVSWFPlayer& player, const QVString& invokeText) override {
    // Loads share one script, so its own calls go to whichever player called last.
    m_script->player = &player;
    return m_script->Receive(player, invokeText);
  }

 private:
  std::shared_ptr<ScriptedMovie> m_script;
};

// Keeps a reference to its TestHostObjects, which must outlive it because the destructor still
// counts there.
class TestObjectClass final : public MiniDOM::ObjectClass {
 public:
  TestObjectClass(MiniDOM::Extension* extension, TestHostObjects& owner)
      : MiniDOM::ObjectClass(extension, kFunctions), m_owner(owner) {}
  ~TestObjectClass() override { ++m_owner.deleted; }

 private:
  static MiniDOM::Atom GetBytes(MiniDOM::ObjectClass* self, int, const MiniDOM::Atom*) {
    const auto& owner = static_cast<TestObjectClass*>(self)->m_owner;
    MiniDOM::Atom array;
    const int status = PYXByteArrayCreate(self->GetExtension()->GetPlayer(), owner.bytes.data(),
                                          static_cast<int>(owner.bytes.size()), &array);
    return status == 0 ? array : MiniDOM::Object::undefined();
  }
  // With two arguments, "echo" gives undefined and "count" gives 2.
  static constexpr MiniDOM::FnDecl kFunctions[] = {
      {"getVal", [](MiniDOM::ObjectClass*, int, const MiniDOM::Atom*) {
         return MiniDOM::Object::int2atom(1);
       }},
      {"echo", [](MiniDOM::ObjectClass*, int argc, const MiniDOM::Atom* argv) {
         return argc == 1 ? argv[0] : MiniDOM::Object::undefined();
       }},
      {"count", [](MiniDOM::ObjectClass*, int argc, const MiniDOM::Atom*) {
         return MiniDOM::Object::int2atom(argc);
       }},
      {"getBytes", &TestObjectClass::GetBytes},
      {nullptr, nullptr},
  };

  TestHostObjects& m_owner;
};

}  // namespace

MiniDOM::ObjectClass* TestHostObjects::CreateHostObject(QVSWFPlayer* player) {
  ++asked;
  // Held in a member because GetBytes reaches the player through it long after this call returns.
  m_extension = std::make_unique<MiniDOM::Extension>(player, "com.example.tests", false);
  return new TestObjectClass(m_extension.get(), *this);
}

std::vector<std::string> ScriptedMovie::Names() const {
  std::vector<std::string> names;
  for (const QVString& call : calls) {
    names.push_back(QVGQFunctionArgumentList(call).GetFunctionName().GetUTF8String());
  }
  return names;
}

QVString ScriptedMovie::CallCore(const QVString& name, const std::vector<QVVariant>& values) {
  return player ? player->CallCore(name, values) : QVString(QVSWFPlayer::kFailureReply);
}

MiniDOM::Atom ScriptedMovie::CallHost(const std::string& name,
                                      const std::vector<MiniDOM::Atom>& args) {
  return player ? player->CallHostFunction(name, args) : MiniDOM::Object::undefined();
}

// The call is recorded before its reaction runs, so a reaction already finds it last in calls. The
// reply is computed afterwards and can depend on what the reaction changed.
QVString ScriptedMovie::Receive(QVSWFPlayer& playing, const QVString& invokeText) {
  calls.push_back(invokeText);
  const QVGQFunctionArgumentList call(invokeText);
  const auto reaction = m_reactions.find(call.GetFunctionName().GetUTF8String());
  if (reaction != m_reactions.end()) {
    reaction->second(playing, call);
  }
  return answer ? answer(invokeText) : QVString();
}

std::shared_ptr<ScriptedMovie> RegisterScriptedMovie(const std::string& name) {
  auto script = std::make_shared<ScriptedMovie>();
  // The factory holds a shared pointer, so the script lives as long as the registration even if
  // the test drops its own.
  QVSWFMovieRegistry::Register(
      name, [script] { return std::make_unique<ScriptedMovieProxy>(script); });
  return script;
}

HWND CreateMovieParentWindow() {
  static const char16_t kClass[] = u"ScriptedMovieParent";
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kClass;
  RegisterClassExW(&windowClass);  // already registered in this test: fine
  return CreateWindowExW(0, kClass, u"main", WS_POPUP, 0, 0, 1280, 720, nullptr, nullptr,
                         nullptr, nullptr);
}

// Returns once the queue is empty instead of waiting; messages posted by a handler meanwhile are
// dispatched in the same call.
void PumpMessages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace qvtest
