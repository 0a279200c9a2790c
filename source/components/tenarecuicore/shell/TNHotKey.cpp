/*
 * Ties one system hot key to an object's lifetime, with a global atom serving as the hot key's id.
 */
#include "TNHotKey.h"

#include "QVShortCut.h"
#include "QVString.h"

TNHotKey::TNHotKey(HWND window, const QVString& name, const QVShortCut& shortCut)
    : m_window(window), m_atom(0), m_modifiers(0), m_virtualKey(0), m_registered(false) {
  shortCut.GetPlatformShortCut(m_modifiers, m_virtualKey);
  m_atom = GlobalAddAtomW(name.GetBuffer());
  if (m_atom != 0) {
    m_registered = RegisterHotKey(m_window, m_atom, m_modifiers, m_virtualKey) != FALSE;
  }
}

TNHotKey::~TNHotKey() {
  Unregister();
  if (m_atom != 0) {
    GlobalDeleteAtom(m_atom);
  }
}

void TNHotKey::Unregister() {
  // The flag falls only when the system confirms, so after a refusal the destructor tries once
  // more.
  if (m_registered && UnregisterHotKey(m_window, m_atom)) {
    m_registered = false;
  }
}
