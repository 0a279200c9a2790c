// One system-wide hot key of the application window, registered under the global atom of
// its name so that two combinations of one meaning arrive with one id.
#pragma once

#include "TenarecUICoreExport.h"

#include "windows.h"

class QVShortCut;
class QVString;

class TENARECUICORE_EXPORT TNHotKey {
 public:
  // Adds the name's atom and, when there is one, registers the combination under it. A
  // combination the system refuses stays unregistered without a word.
  TNHotKey(HWND window, const QVString& name, const QVShortCut& shortCut);
  // Unregisters, then releases the atom.
  ~TNHotKey();
  TNHotKey(const TNHotKey&) = delete;
  TNHotKey& operator=(const TNHotKey&) = delete;

  void Unregister();

  ATOM GetAtom() const { return m_atom; }
  bool IsRegistered() const { return m_registered; }

 private:
  HWND m_window;
  ATOM m_atom;
  UINT m_modifiers;
  UINT m_virtualKey;
  bool m_registered;
};
