// The device source over sysfs (what QVSetupApiDevices.h says is read, and from where).
#include "QVSetupApiDevices.h"

#include "devguid.h"

#include "QVString.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// A folder entry's name cut before its trailing digits: "card10" becomes the prefix "card" and the
// number 10.
struct ClassEntry {
  std::string prefix;
  long number;
  fs::path path;
};

// A file that cannot be opened and one that holds only blanks, newlines or zeros give the same
// result, nullopt, so callers need not tell a missing attribute from an empty one.
std::optional<std::u16string> Attribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) {
    text.pop_back();
  }
  if (text.empty()) {
    return std::nullopt;
  }
  return QVString(text).GetUTF16String();
}

// For a USB interface the attributes sit on the USB device one level up, so exactly one parent is
// tried.
std::optional<std::u16string> OwnOrAbove(const fs::path& device, const char* name) {
  if (auto value = Attribute(device / name)) {
    return value;
  }
  return Attribute(device.parent_path() / name);
}

// Reads the link's text without following it: a target ending in "drivers/uvcvideo" gives
// "uvcvideo". Empty when the link is missing or unreadable.
std::string LinkName(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.filename().string();
}

// The entries of one class folder, split into a name and a trailing number, in number order;
// only names that `keep` accepts.
template <class Keep>
std::vector<ClassEntry> ClassEntries(const fs::path& folder, Keep keep) {
  std::vector<ClassEntry> entries;
  std::error_code error;
  // The error_code forms do not throw. A class folder that does not exist gives an empty list, and
  // an error midway ends the walk with the entries found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') {
      --digits;
    }
    // Names without a trailing number are skipped. At most nine digits are let through, which
    // keeps std::stol within even a 32-bit long, so it cannot throw.
    if (digits == name.size() || name.size() - digits > 9) {
      continue;
    }
    ClassEntry entry{name.substr(0, digits), std::stol(name.substr(digits)), it->path()};
    if (keep(entry)) {
      entries.push_back(std::move(entry));
    }
  }
  // Compares numbers as numbers within a prefix, where sorting by name would put "video10" before
  // "video2".
  std::sort(entries.begin(), entries.end(), [](const ClassEntry& a, const ClassEntry& b) {
    return std::tie(a.prefix, a.number) < std::tie(b.prefix, b.number);
  });
  return entries;
}

// The parent device's description, manufacturer, driver and driver key.
QVSetupApiDevice DescribeParent(const fs::path& root, const GUID& classGuid,
                                const fs::path& parent) {
  QVSetupApiDevice device;
  device.classGuid = classGuid;
  device.description = OwnOrAbove(parent, "product");
  device.manufacturer = OwnOrAbove(parent, "manufacturer");
  const std::string driver = LinkName(parent / "driver");
  if (!driver.empty()) {
    device.driver = QVString(driver).GetUTF16String();
    std::string module = LinkName(parent / "driver" / "module");
    // A driver built into the kernel may have no module link; the device then keeps its driver
    // name but has neither driver key value.
    if (!module.empty()) {
      device.driverDesc = QVString(module).GetUTF16String();
      device.driverVersion = Attribute(root / "module" / module / "version");
    }
  }
  return device;
}

// Resolving all links gives nodes of the same hardware an identical path, which the camera loop
// uses as its key. An entry without a "device" link, such as a virtual one, gives nullopt and is
// left out by the callers.
std::optional<fs::path> ParentOf(const fs::path& entry) {
  std::error_code error;
  const fs::path parent = fs::canonical(entry / "device", error);
  if (error) {
    return std::nullopt;
  }
  return parent;
}

}  // namespace

// Cameras come first, then sound cards, then display cards. Each class is read independently, so a
// missing folder costs only that class's devices.
std::vector<QVSetupApiDevice> QVSetupApiListSysfsDevices(const std::string& sysfsRoot) {
  const fs::path root(sysfsRoot);
  std::vector<QVSetupApiDevice> devices;

  // Cameras: one device per parent, named after its first node.
  std::map<fs::path, size_t> cameraByParent;
  for (const ClassEntry& node :
       ClassEntries(root / "class" / "video4linux", [](const ClassEntry&) { return true; })) {
    const std::optional<fs::path> parent = ParentOf(node.path);
    // Entries arrive sorted, so the lowest-numbered node of a prefix is seen first and names the
    // device; later nodes with the same parent are dropped.
    if (!parent || cameraByParent.count(*parent)) {
      continue;
    }
    cameraByParent[*parent] = devices.size();
    QVSetupApiDevice device = DescribeParent(root, GUID_DEVCLASS_IMAGE, *parent);
    device.friendlyName = Attribute(node.path / "name");
    devices.push_back(std::move(device));
  }

  // Also turns away connectors: "card0-HDMI-A-1" splits into "card0-HDMI-A-" and 1, so its prefix
  // is not "card".
  const auto isCard = [](const ClassEntry& entry) { return entry.prefix == "card"; };
  for (const ClassEntry& card : ClassEntries(root / "class" / "sound", isCard)) {
    if (const std::optional<fs::path> parent = ParentOf(card.path)) {
      QVSetupApiDevice device = DescribeParent(root, GUID_DEVCLASS_MEDIA, *parent);
      device.friendlyName = Attribute(card.path / "id");
      devices.push_back(std::move(device));
    }
  }
  for (const ClassEntry& card : ClassEntries(root / "class" / "drm", isCard)) {
    if (const std::optional<fs::path> parent = ParentOf(card.path)) {
      devices.push_back(DescribeParent(root, GUID_DEVCLASS_DISPLAY, *parent));
    }
  }
  return devices;
}
