// The atom table and the hot-key table, each under one leaf lock: no other lock of the
// layer is taken while it is held, and a press posts its message after releasing it.
// When there is an X display, a hot key is also grabbed there (detail/QVWin32DisplayHotKeys.h),
// and a press of it on the display's keyboard posts the message as a test's press does.
#include "QVWin32HotKeys.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include "detail/QVWin32DisplayHotKeys.h"
#include "detail/QVWin32State.h"
#include "detail/QVWin32Text.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr size_t kMaxAtomName = 255;
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

struct AtomEntry {
  std::u16string name;
  int references;
};

struct HotKey {
  HWND hwnd;
  int id;
  UINT modifiers;
  UINT virtualKey;
  uint64_t displayGrab;  // 0: not grabbed on a display
};

struct Tables {
  std::mutex mutex;
  std::vector<std::pair<ATOM, AtomEntry>> atoms;
  std::vector<HotKey> hotKeys;  // registration order
  std::set<std::pair<UINT, UINT>> takenElsewhere;
};

Tables& GetTables() {
  static Tables* tables = new Tables;
  return *tables;
}

bool IsIntegerAtom(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// An integer atom names itself when it is below the string atoms.
ATOM IntegerAtom(LPCWSTR name) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return atom < kFirstStringAtom ? atom : 0;
}

// The caller holds the mutex.
std::pair<ATOM, AtomEntry>* FindAtomLocked(Tables& tables, const std::u16string& name) {
  for (auto& entry : tables.atoms) {
    if (qvwin32::SameNameIgnoringCase(entry.second.name, name)) {
      return &entry;
    }
  }
  return nullptr;
}

std::string HotKeyForLog(int id, UINT modifiers, UINT virtualKey) {
  return qvwin32::HexForLog(static_cast<uintptr_t>(static_cast<unsigned>(id))) + ", mods " +
         qvwin32::HexForLog(modifiers) + ", vk " + qvwin32::HexForLog(virtualKey);
}

// Whether a hot key already holds the combination; the caller holds the mutex.
bool IsTakenLocked(const Tables& tables, UINT combination, UINT virtualKey) {
  return tables.takenElsewhere.count({combination, virtualKey}) > 0 ||
         std::any_of(tables.hotKeys.begin(), tables.hotKeys.end(), [&](const HotKey& key) {
           return key.modifiers == combination && key.virtualKey == virtualKey;
         });
}

// The X keysym name of the keys a hot key may use here; empty for any other.
std::string KeysymName(UINT virtualKey) {
  if (virtualKey == VK_END) {
    return "End";
  }
  if (virtualKey == VK_PAUSE) {
    return "Pause";
  }
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    return std::string(1, static_cast<char>(virtualKey - 'A' + 'a'));
  }
  if (virtualKey >= '0' && virtualKey <= '9') {
    return std::string(1, static_cast<char>(virtualKey));
  }
  return std::string();
}

// The window that holds the combination gets WM_HOTKEY with its id; FALSE when none does.
BOOL PostHotKeyPress(UINT combination, UINT virtualKey) {
  HotKey target{};
  {
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    const auto it = std::find_if(tables.hotKeys.begin(), tables.hotKeys.end(), [&](const HotKey& key) {
      return key.modifiers == combination && key.virtualKey == virtualKey;
    });
    if (it == tables.hotKeys.end()) {
      return FALSE;
    }
    target = *it;
  }
  return PostMessageW(target.hwnd, WM_HOTKEY, static_cast<WPARAM>(target.id),
                      MAKELPARAM(static_cast<WORD>(combination), static_cast<WORD>(virtualKey)));
}

// Grabs the combination on the X display when there is one: false when another client of
// the display holds it. Without a display, or for a key the display's keyboard lacks, the
// hot key lives in the table alone. Called without the table's lock, which a press takes.
bool GrabOnDisplay(UINT combination, UINT virtualKey, uint64_t* grab) {
  *grab = 0;
  qvwin32::DisplayKeyCombination keys;
  keys.shift = (combination & MOD_SHIFT) != 0;
  keys.control = (combination & MOD_CONTROL) != 0;
  keys.alt = (combination & MOD_ALT) != 0;
  keys.super = (combination & MOD_WIN) != 0;
  keys.keyName = KeysymName(virtualKey);
  if (keys.keyName.empty()) {
    return true;
  }
  const auto result = qvwin32::DisplayGrabHotKey(
      keys, [combination, virtualKey] { PostHotKeyPress(combination, virtualKey); }, grab);
  return result != qvwin32::DisplayGrabResult::kTaken;
}

}  // namespace

ATOM GlobalAddAtomW(LPCWSTR name) {
  if (!name) {
    return 0;
  }
  if (IsIntegerAtom(name)) {
    return IntegerAtom(name);
  }
  const std::u16string text(name);
  ATOM atom = 0;
  if (!qvwin32::ShouldFail("GlobalAddAtomW") && !text.empty() && text.size() <= kMaxAtomName) {
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    if (auto* existing = FindAtomLocked(tables, text)) {
      ++existing->second.references;
      atom = existing->first;
    } else {
      // The lowest free atom, so that freed atoms are used again.
      for (ATOM candidate = kFirstStringAtom; candidate != 0; ++candidate) {
        const bool used = std::any_of(tables.atoms.begin(), tables.atoms.end(),
                                      [&](const auto& entry) { return entry.first == candidate; });
        if (!used) {
          tables.atoms.push_back({candidate, AtomEntry{text, 1}});
          atom = candidate;
          break;
        }
      }
    }
  }
  qvwin32::LogCall("GlobalAddAtomW(" + qvwin32::ToUTF8(text) + ") -> " +
                   qvwin32::HexForLog(atom));
  return atom;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < kFirstStringAtom) {
    return 0;
  }
  Tables& tables = GetTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  const auto it = std::find_if(tables.atoms.begin(), tables.atoms.end(),
                               [&](const auto& entry) { return entry.first == atom; });
  if (it == tables.atoms.end()) {
    return atom;
  }
  if (--it->second.references == 0) {
    tables.atoms.erase(it);
  }
  return 0;
}

ATOM GlobalFindAtomW(LPCWSTR name) {
  if (!name) {
    return 0;
  }
  if (IsIntegerAtom(name)) {
    return IntegerAtom(name);
  }
  Tables& tables = GetTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  const auto* entry = FindAtomLocked(tables, name);
  return entry ? entry->first : 0;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
  const std::string call = "RegisterHotKey(" + HotKeyForLog(id, modifiers, virtualKey) + ") -> ";
  const UINT combination = modifiers & kModifierMask;
  BOOL result = FALSE;
  // Windows only lets a thread register hot keys for its own windows.
  const bool ownWindow = hwnd && qvwin32::WindowThread(hwnd) == GetCurrentThreadId();
  Tables& tables = GetTables();
  bool available = false;
  if (ownWindow && !qvwin32::ShouldFail("RegisterHotKey")) {
    std::lock_guard<std::mutex> lock(tables.mutex);
    available = !IsTakenLocked(tables, combination, virtualKey);
  }
  uint64_t grab = 0;
  if (available && GrabOnDisplay(combination, virtualKey, &grab)) {
    std::unique_lock<std::mutex> lock(tables.mutex);
    // Another thread may have taken it while the display was asked.
    if (!IsTakenLocked(tables, combination, virtualKey)) {
      tables.hotKeys.push_back(HotKey{hwnd, id, combination, virtualKey, grab});
      result = TRUE;
    } else if (grab != 0) {
      lock.unlock();
      qvwin32::DisplayUngrabHotKey(grab);
    }
  }
  qvwin32::LogCall(call + std::to_string(result));
  return result;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  BOOL result = FALSE;
  uint64_t grab = 0;
  {
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    const auto it = std::find_if(tables.hotKeys.begin(), tables.hotKeys.end(),
                                 [&](const HotKey& key) { return key.hwnd == hwnd && key.id == id; });
    if (it != tables.hotKeys.end()) {
      grab = it->displayGrab;
      tables.hotKeys.erase(it);
      result = TRUE;
    }
  }
  if (grab != 0) {
    qvwin32::DisplayUngrabHotKey(grab);
  }
  qvwin32::LogCall("UnregisterHotKey(" +
                   qvwin32::HexForLog(static_cast<uintptr_t>(static_cast<unsigned>(id))) +
                   ") -> " + std::to_string(result));
  return result;
}

void QVWin32SetHotKeyTakenForTesting(UINT modifiers, UINT virtualKey) {
  Tables& tables = GetTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.takenElsewhere.insert({modifiers & kModifierMask, virtualKey});
}

BOOL QVWin32PressHotKeyForTesting(UINT modifiers, UINT virtualKey) {
  return PostHotKeyPress(modifiers & kModifierMask, virtualKey);
}

namespace qvwin32 {

void ResetAtomsAndHotKeys() {
  {
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.atoms.clear();
    tables.hotKeys.clear();
    tables.takenElsewhere.clear();
  }
  DisplayUngrabAllHotKeys();
}

}  // namespace qvwin32
