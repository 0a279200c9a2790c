/*
 * Checks two constructor values, then makes the player, which lives as long as the wrapper; the
 * other operations add no checks or state, so error codes and refusals reach the caller as the
 * player gave them.
 */
#include "QVSWFPlayerWrapper.h"

#include "QVAssert.h"

namespace {

// An enum variable can hold a number that has no enumerator through a cast: 7, for example, is
// reported and becomes kEngine0.
int CheckedEngine(QVSWFPlayerWrapper::tQVSwfGlintPlayerEngine engine) {
  if (engine != QVSWFPlayerWrapper::kEngine0 && engine != QVSWFPlayerWrapper::kEngine1) {
    QV_ASSERT_FAILED("Unsupported glint player engine");
    return QVSWFPlayerWrapper::kEngine0;
  }
  return engine;
}

unsigned char CheckedReserved(unsigned char reserved) {
  if (reserved != 0) {
    QV_ASSERT_FAILED("Not yet implemented!");
  }
  return reserved;
}

}  // namespace

// Both checks run while the player's arguments are evaluated, so a bad value is reported before
// the player is constructed.
QVSWFPlayerWrapper::QVSWFPlayerWrapper(const QVRect& rect, HWND parent, unsigned char reserved,
                                       tQVSwfGlintPlayerEngine engine, bool flag)
    : m_player(new QVSWFPlayer(rect, parent, CheckedReserved(reserved), CheckedEngine(engine),
                               flag)) {}

// A pointer taken from GetSwfPlayer() must not be used after this.
QVSWFPlayerWrapper::~QVSWFPlayerWrapper() { delete m_player; }

// Goes to the player class and not to m_player, so it can be called without a wrapper.
QVErrorCodeEnum QVSWFPlayerWrapper::Terminate() { return QVSWFPlayer::Terminate(); }

QVErrorCodeEnum QVSWFPlayerWrapper::Show(unsigned char visible) { return m_player->Show(visible); }

QVErrorCodeEnum QVSWFPlayerWrapper::Move(const QVRect& rect, unsigned char repaint) {
  return m_player->Move(rect, repaint);
}

QVErrorCodeEnum QVSWFPlayerWrapper::LoadSWFAndPlay(const QVFile& file) {
  return m_player->LoadSWFAndPlay(file);
}

QVErrorCodeEnum QVSWFPlayerWrapper::LoadSWFAndPlay(IQVStream* stream) {
  return m_player->LoadSWFAndPlay(stream);
}

QVErrorCodeEnum QVSWFPlayerWrapper::LoadPYXComponent(const QVFile& file) {
  return m_player->LoadPYXComponent(file);
}

QVString QVSWFPlayerWrapper::CallGlintscriptFunction(const QVString& invokeText) {
  return m_player->CallGlintscriptFunction(invokeText);
}

unsigned char QVSWFPlayerWrapper::RegisterForEICall(IQVExtInterfaceCallable* receiver) {
  return m_player->RegisterForEICall(receiver);
}

unsigned char QVSWFPlayerWrapper::RegisterEscapeKeyHandler(
    IQVSWFPlayerKeyboardEventHandler* handler) {
  return m_player->RegisterEscapeKeyHandler(handler);
}

void QVSWFPlayerWrapper::SetKeyboardFocus() { m_player->SetKeyboardFocus(); }

HWND QVSWFPlayerWrapper::GetStage() { return m_player->GetStage(); }

// Can be const because only the pointer is const here; the player behind it may still change.
void QVSWFPlayerWrapper::CreateAndOpenHostObjectConnection(
    IQVMiniDomHostObjectCreator& creator) const {
  m_player->CreateAndOpenHostObjectConnection(creator);
}
