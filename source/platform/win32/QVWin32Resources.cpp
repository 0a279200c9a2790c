// Icons, cursors and stock objects as opaque handles. Nothing draws them, so a handle only
// has to be stable: the same (instance, resource) gives the same handle until the reset.
#include "QVWin32User.h"

#include "detail/QVWin32State.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

enum class Kind { kIcon, kCursor };

struct Table {
  std::mutex mutex;
  std::map<std::tuple<Kind, uintptr_t, WORD>, uintptr_t> handles;
  uintptr_t next = 0;
};

Table& GetTable() {
  static Table* table = new Table;
  return *table;
}

bool IsSystemResource(Kind kind, WORD id) {
  if (kind == Kind::kIcon) {
    return id >= 32512 && id <= 32518;  // IDI_APPLICATION ... IDI_SHIELD
  }
  return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651) || id == 32671 ||
         id == 32672;  // IDC_ARROW ... IDC_HELP
}

uintptr_t LoadHandle(Kind kind, HINSTANCE instance, LPCWSTR name) {
  if (!IS_INTRESOURCE(name) || name == nullptr) {
    return 0;
  }
  const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  if (!instance && !IsSystemResource(kind, id)) {
    return 0;
  }
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto& handle = table.handles[{kind, reinterpret_cast<uintptr_t>(instance), id}];
  if (!handle) {
    // Apart from windows' numbers (0x10000 up, even) and from the stock objects.
    table.next += 2;
    handle = 0x00A00001 + table.next;
  }
  return handle;
}

}  // namespace

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return reinterpret_cast<HICON>(LoadHandle(Kind::kIcon, instance, name));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return reinterpret_cast<HCURSOR>(LoadHandle(Kind::kCursor, instance, name));
}

HGDIOBJ GetStockObject(int object) {
  // 9 is unused in Windows' numbering.
  if (object < WHITE_BRUSH || object > DC_PEN || object == 9) {
    return nullptr;
  }
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x00900010 + object));
}

namespace qvwin32 {

void ResetResources() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.handles.clear();
}

}  // namespace qvwin32
