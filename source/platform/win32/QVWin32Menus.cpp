// Popup menus as data: items and a default item, kept per handle until DestroyMenu. What
// the user picks is what a test scripted.
#include "QVWin32Menus.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "detail/QVWin32State.h"

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One menu's items in display order. defaultIndex is -1 or a valid index into items: no function
// here removes a single item, and InsertMenuW moves the index along when it inserts at or before
// it.
struct Menu {
  std::vector<QVWin32TestMenuItem> items;
  int defaultIndex = -1;
};

// State shared by the menu calls, guarded by mutex. answers is a queue that TrackPopupMenu
// consumes from the front; last means something only once tracked is true.
struct Menus {
  std::mutex mutex;
  std::map<uintptr_t, Menu> menus;
  uintptr_t next = 0x20000;
  std::deque<UINT> answers;
  QVWin32TestPopupMenu last;
  bool tracked = false;
  POINT cursor{0, 0};
};

// Allocated once and never destroyed, so calls made during static destruction still find it.
Menus& GetMenus() {
  static Menus* menus = new Menus;
  return *menus;
}

// The caller holds menus.mutex and keeps it for as long as it uses the pointer, since DestroyMenu
// erases the entry.
Menu* FindLocked(Menus& menus, HMENU handle) {
  const auto found = menus.menus.find(reinterpret_cast<uintptr_t>(handle));
  return found == menus.menus.end() ? nullptr : &found->second;
}

QVWin32TestMenuItem MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
  QVWin32TestMenuItem item;
  item.id = id;
  item.flags = flags;
  item.separator = (flags & MF_SEPARATOR) != 0;
  // A separator's text is ignored, and a null text leaves the item's text empty.
  if (!item.separator && text) item.text = text;
  return item;
}

}  // namespace

HMENU CreatePopupMenu() {
  if (qvwin32::ShouldFail("CreatePopupMenu")) {
    qvwin32::LogCall("CreatePopupMenu() -> 0x0");
    return nullptr;
  }
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  // The counter only goes up, and ResetMenus leaves it alone, so a destroyed menu's handle is not
  // given out again.
  const uintptr_t handle = menus.next++;
  menus.menus[handle] = Menu();
  return reinterpret_cast<HMENU>(handle);
}

BOOL DestroyMenu(HMENU menu) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  return menus.menus.erase(reinterpret_cast<uintptr_t>(menu)) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* found = FindLocked(menus, menu);
  if (!found) return FALSE;
  found->items.push_back(MakeItem(flags, id, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* found = FindLocked(menus, menu);
  if (!found) return FALSE;
  // By position, anything at or past the end keeps this value and so appends.
  size_t at = found->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < found->items.size()) at = position;
  } else {
    // One past the append position marks "no item has this id": with 3 items the marker is 4,
    // which the check below refuses, while a match gives 0 to 2.
    at = found->items.size() + 1;
    for (size_t i = 0; i < found->items.size(); ++i) {
      if (found->items[i].id == position) {
        at = i;
        break;
      }
    }
    if (at > found->items.size()) return FALSE;
  }
  found->items.insert(found->items.begin() + static_cast<std::ptrdiff_t>(at),
                      MakeItem(flags & ~MF_BYPOSITION, id, text));
  // Keeps the default on the same item. With the default at 1, inserting at 0 moves it to 2, while
  // inserting at 2 leaves it at 1.
  if (found->defaultIndex >= static_cast<int>(at)) ++found->defaultIndex;
  return TRUE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* found = FindLocked(menus, menu);
  if (!found) return FALSE;
  // Tested before byPosition, so -1 clears the default in both modes.
  if (item == static_cast<UINT>(-1)) {
    found->defaultIndex = -1;
    return TRUE;
  }
  if (byPosition) {
    if (item >= found->items.size()) return FALSE;
    found->defaultIndex = static_cast<int>(item);
    return TRUE;
  }
  for (size_t i = 0; i < found->items.size(); ++i) {
    if (found->items[i].id == item) {
      found->defaultIndex = static_cast<int>(i);
      return TRUE;
    }
  }
  return FALSE;
}

int GetMenuItemCount(HMENU menu) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  const Menu* found = FindLocked(menus, menu);
  return found ? static_cast<int>(found->items.size()) : -1;
}

// Takes the next scripted answer and records the menu under the lock, then logs and posts with the
// lock released.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menus& menus = GetMenus();
  UINT command = 0;
  {
    std::lock_guard<std::mutex> lock(menus.mutex);
    const Menu* found = FindLocked(menus, menu);
    if (!found) return FALSE;
    // An unknown menu has already returned, so it uses up no answer. The command is not checked
    // against the menu's items.
    if (!menus.answers.empty()) {
      command = menus.answers.front();
      menus.answers.pop_front();
    }
    // A copy, so a test can still inspect the menu after DestroyMenu.
    menus.last.items = found->items;
    menus.last.defaultId = found->defaultIndex >= 0
                               ? static_cast<int64_t>(found->items[found->defaultIndex].id)
                               : -1;
    menus.last.flags = flags;
    menus.last.x = x;
    menus.last.y = y;
    menus.last.owner = owner;
    menus.tracked = true;
  }
  char flagText[16];
  std::snprintf(flagText, sizeof flagText, "0x%04X", static_cast<unsigned>(flags));
  qvwin32::LogCall("TrackPopupMenu(" + std::string(flagText) + ") -> " + std::to_string(command));
  // The command itself is the result here, so nothing is posted even when there is an owner.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  if (command == 0) return FALSE;
  if (!(flags & TPM_NONOTIFY) && owner) PostMessageW(owner, WM_COMMAND, command, 0);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  *point = menus.cursor;
  return TRUE;
}

void QVWin32ScriptPopupMenuAnswerForTesting(UINT command) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  menus.answers.push_back(command);
}

bool QVWin32LastPopupMenuForTesting(QVWin32TestPopupMenu* menu) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  // Leaves *menu untouched until a menu has been tracked.
  if (!menus.tracked) return false;
  *menu = menus.last;
  return true;
}

int QVWin32OpenMenuCountForTesting() {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  return static_cast<int>(menus.menus.size());
}

void QVWin32SetCursorPosForTesting(int x, int y) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  menus.cursor = POINT{x, y};
}

namespace qvwin32 {

// Drops menus, scripted answers, the last record and the cursor position together, so nothing of
// them carries over to the next test.
void ResetMenus() {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  menus.menus.clear();
  menus.answers.clear();
  menus.last = QVWin32TestPopupMenu();
  menus.tracked = false;
  menus.cursor = POINT{0, 0};
}

}  // namespace qvwin32
