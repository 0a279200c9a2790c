// The atom table and the hot-key table, each under one leaf lock: no other lock of the
// layer is taken while it is held, and a press posts its message after releasing it.
#include "QVWin32HotKeys.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"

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
  if (ownWindow && !qvwin32::ShouldFail("RegisterHotKey")) {
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    const bool taken =
        tables.takenElsewhere.count({combination, virtualKey}) > 0 ||
        std::any_of(tables.hotKeys.begin(), tables.hotKeys.end(), [&](const HotKey& key) {
          return key.modifiers == combination && key.virtualKey == virtualKey;
        });
    if (!taken) {
      tables.hotKeys.push_back(HotKey{hwnd, id, combination, virtualKey});
      result = TRUE;
    }
  }
  qvwin32::LogCall(call + std::to_string(result));
  return result;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  BOOL result = FALSE;
  {
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    const auto it = std::find_if(tables.hotKeys.begin(), tables.hotKeys.end(),
                                 [&](const HotKey& key) { return key.hwnd == hwnd && key.id == id; });
    if (it != tables.hotKeys.end()) {
      tables.hotKeys.erase(it);
      result = TRUE;
    }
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
  const UINT combination = modifiers & kModifierMask;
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

namespace qvwin32 {

void ResetAtomsAndHotKeys() {
  Tables& tables = GetTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.atoms.clear();
  tables.hotKeys.clear();
  tables.takenElsewhere.clear();
}

}  // namespace qvwin32
