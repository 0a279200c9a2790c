/*
 * Swaps the application window for a tray icon and global hot keys, and back again. Initialize
 * must come first: it stores the window that every other operation checks for, and fills the one
 * icon record that ShowTrayIcon and HideTrayIcon both pass to the shell. RegisterHotKeys builds a
 * TNHotKey per table entry, and the Is...HotKey methods compare an incoming id with the atoms of
 * those records. BringOutOfTray undoes the tray state in one go.
 */
#include "TNSystemTrayHelper.h"

#include "TNHotKey.h"
#include "TenarecUICoreInitTerminate.h"

#include "QVShortCut.h"
#include "QVString.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr WORD kTrayIconResource = 101;
constexpr char16_t kTrayTip[] = u"Orvane Dolvera Reelmaker";

struct HotKeyDefinition {
  const char16_t* name;
  uint32_t modifiers;  // QVShortCut's modifier bits
  uint32_t key;        // QVShortCut's key value
};

constexpr uint32_t kControlAlt = QVShortCut::kModifierControl | QVShortCut::kModifierAlt;
// In position order: end (Shift+End), pause (Pause), second end (Ctrl+Alt+X), second pause
// (Ctrl+Alt+P).
constexpr HotKeyDefinition kHotKeys[] = {
    {u"EndRecording", QVShortCut::kModifierShift, QVShortCut::kKeyEnd},
    {u"PauseRecording", 0, QVShortCut::kKeyPause},
    {u"EndRecording", kControlAlt, 'X'},
    {u"PauseRecording", kControlAlt, 'P'},
};

}  // namespace

TNSystemTrayHelper::TNSystemTrayHelper() : m_window(nullptr), m_inTray(false), m_trayIcon{} {}

TNSystemTrayHelper::TNSystemTrayHelper(TNSystemTrayHelper& other)
    : m_window(other.m_window), m_inTray(other.m_inTray), m_trayIcon(other.m_trayIcon) {
  for (int i = 0; i < kHotKeyCount; ++i) {
    m_hotKeys[i] = std::move(other.m_hotKeys[i]);
  }
}

TNSystemTrayHelper& TNSystemTrayHelper::operator=(TNSystemTrayHelper& other) {
  if (this == &other) {
    return *this;
  }
  DestroyHotKeys();
  m_window = other.m_window;
  m_inTray = other.m_inTray;
  m_trayIcon = other.m_trayIcon;
  for (int i = 0; i < kHotKeyCount; ++i) {
    m_hotKeys[i] = std::move(other.m_hotKeys[i]);
  }
  return *this;
}

TNSystemTrayHelper::~TNSystemTrayHelper() { DestroyHotKeys(); }

void TNSystemTrayHelper::DestroyHotKeys() {
  for (int i = kHotKeyCount - 1; i >= 0; --i) {
    m_hotKeys[i].reset();
  }
}

bool TNSystemTrayHelper::Initialize(HWND window) {
  m_window = window;
  if (!m_window) {
    return false;
  }
  std::memset(&m_trayIcon, 0, sizeof(m_trayIcon));
  m_trayIcon.cbSize = sizeof(NOTIFYICONDATAW);
  m_trayIcon.hWnd = m_window;
  // The shell knows an icon by its window and this id together, so NIM_DELETE finds the icon that
  // NIM_ADD made only while both stay unchanged in m_trayIcon.
  m_trayIcon.uID = kTrayIconId;
  m_trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_trayIcon.uCallbackMessage = kTrayIconMessage;
  // The icon is a resource of this library, hence the library's own handle and not that of the
  // executable.
  m_trayIcon.hIcon = LoadIconW(GetUICoreModuleInstance(), MAKEINTRESOURCEW(kTrayIconResource));
  // The range includes the terminating null, 25 units for this text. Nothing checks the length, so
  // a longer tip must still fit szTip.
  std::copy(std::begin(kTrayTip), std::end(kTrayTip), m_trayIcon.szTip);
  return true;
}

bool TNSystemTrayHelper::ShowTrayIcon() {
  if (!m_window) {
    return false;
  }
  Shell_NotifyIconW(NIM_ADD, &m_trayIcon);
  m_inTray = true;
  return true;
}

bool TNSystemTrayHelper::HideTrayIcon() {
  if (!m_window) {
    return false;
  }
  Shell_NotifyIconW(NIM_DELETE, &m_trayIcon);
  m_inTray = false;
  return true;
}

bool TNSystemTrayHelper::HideApplication() {
  if (!m_window) {
    return false;
  }
  ShowWindow(m_window, SW_HIDE);
  return true;
}

bool TNSystemTrayHelper::ShowApplication() {
  if (!m_window) {
    return false;
  }
  ShowWindow(m_window, SW_SHOW);
  return true;
}

void TNSystemTrayHelper::RegisterHotKeys() {
  if (!m_window) {
    return;
  }
  for (int i = 0; i < kHotKeyCount; ++i) {
    const HotKeyDefinition& definition = kHotKeys[i];
    // The new record is made before the old one goes, so a name's atom stays the same.
    m_hotKeys[i] = std::make_unique<TNHotKey>(m_window, QVString(definition.name),
                                              QVShortCut(definition.modifiers, definition.key));
  }
}

void TNSystemTrayHelper::UnregisterHotKeys() {
  if (!m_window) {
    return;
  }
  // The records keep their atoms, so an id that arrives after this is still recognised by
  // MatchesHotKey.
  for (auto& hotKey : m_hotKeys) {
    if (hotKey) {
      hotKey->Unregister();
    }
  }
}

bool TNSystemTrayHelper::MatchesHotKey(int id, int first, int second) const {
  if (!m_window) {
    return false;
  }
  // One record is enough to compare with: both positions use the same name, and adding an equal
  // name yields the same global atom. The second counts only when the first position is empty.
  const TNHotKey* hotKey = m_hotKeys[first] ? m_hotKeys[first].get() : m_hotKeys[second].get();
  return hotKey && id == static_cast<int>(hotKey->GetAtom());
}

// Positions 0 and 2 of kHotKeys carry the name "EndRecording", 1 and 3 "PauseRecording";
// reordering the table means changing these pairs too.
bool TNSystemTrayHelper::IsEndCaptureHotKey(int id) const { return MatchesHotKey(id, 0, 2); }

bool TNSystemTrayHelper::IsPauseCaptureHotKey(int id) const { return MatchesHotKey(id, 1, 3); }

void TNSystemTrayHelper::BringOutOfTray() {
  // HideTrayIcon clears m_inTray, so a second call stops here and does not pull the window to the
  // front again.
  if (!m_inTray || !m_window) {
    return;
  }
  ShowApplication();
  HideTrayIcon();
  UnregisterHotKeys();
  SetForegroundWindow(m_window);
}
