/*
 * Two tests, one for each end of the device list. The first builds an imitation sysfs tree under a
 * temporary folder, has it scanned, turns each device found into one line of text and compares the
 * lines in order. The second skips the scan: it hands over two made-up devices and reads one of
 * them back through the SetupDi and registry calls, checking sizes, types and error codes. The
 * fixture resets the state before and after each test, because the devices set by hand belong to
 * no test object.
 */
#include "devguid.h"
#include "setupapi.h"

#include "QVSetupApiDevices.h"

#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Text(const std::optional<std::u16string>& text) {
  return text ? std::string(text->begin(), text->end()) : std::string("<none>");
}

// One line per device: class, then each property or <none>.
std::string Describe(const QVSetupApiDevice& device) {
  // Any class other than image or media reads as "display", so a wrong class id would show under
  // that word too.
  const char* kind = device.classGuid == GUID_DEVCLASS_IMAGE   ? "image"
                     : device.classGuid == GUID_DEVCLASS_MEDIA ? "media"
                                                               : "display";
  // The date adds just a mark that it is there; its value is compared in the protocol test.
  return std::string(kind) + " | " + Text(device.friendlyName) + " | " +
         Text(device.description) + " | " + Text(device.manufacturer) + " | " +
         Text(device.driver) + " | " + Text(device.driverVersion) + " | " +
         Text(device.driverDesc) + " | " + Text(device.providerName) +
         (device.driverDate ? " | dated" : "");
}

// Paths and link targets are both given from the root of the tree, so the set-up below reads like
// paths under /sys.
class SysfsTree {
 public:
  explicit SysfsTree(fs::path root) : root_(std::move(root)) {}
  void File(const std::string& path, const std::string& text) {
    // The newline is added as sysfs attributes end with one; the expected lines have none, so the
    // scan has to strip it.
    qvtest::WriteFileBytes(root_ / path, text + "\n");
  }
  void Link(const std::string& path, const std::string& target) {
    // A symlink cannot be made in a folder that does not exist, so the link's parents come first.
    fs::create_directories((root_ / path).parent_path());
    fs::create_directory_symlink(root_ / target, root_ / path);
  }
  void Folder(const std::string& path) { fs::create_directories(root_ / path); }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

class QVSetupApiTest : public qvtest::TestHome {
 protected:
  void SetUp() override { QVSetupApiResetForTesting(); }
  void TearDown() override { QVSetupApiResetForTesting(); }
};

TEST_F(QVSetupApiTest, SysfsGivesCamerasByParentSoundCardsAndDisplayCards) {
  SysfsTree sys(TempDir() / "sys");
  // A USB camera: two video nodes on one interface, names on the USB device above it.
  const std::string usb = "devices/pci0000:00/usb1/1-1";
  sys.File(usb + "/product", "Integrated Camera");
  sys.File(usb + "/manufacturer", "Chicony Electronics");
  sys.Folder(usb + "/1-1:1.0");
  sys.Folder("bus/usb/drivers/uvcvideo");
  sys.Folder("module/uvcvideo");
  sys.File("module/uvcvideo/version", "1.1.1");
  sys.Link("bus/usb/drivers/uvcvideo/module", "module/uvcvideo");
  sys.Link(usb + "/1-1:1.0/driver", "bus/usb/drivers/uvcvideo");
  // Both nodes lead to the same interface, and the expected list holds one camera, named after
  // video0. The friendly name comes from the node's own file, the description and manufacturer
  // from the USB device one level above the interface.
  for (const char* node : {"video0", "video1"}) {
    sys.File(usb + "/1-1:1.0/video4linux/" + node + "/name",
             std::string("Integrated Camera: ") + node);
    sys.Link(usb + "/1-1:1.0/video4linux/" + node + "/device", usb + "/1-1:1.0");
    sys.Link(std::string("class/video4linux/") + node, usb + "/1-1:1.0/video4linux/" + node);
  }
  // A sound card on PCI, its module without a version; cards 2 and 10 in number order.
  const std::string pci = "devices/pci0000:00/0000:00:1f.3";
  sys.Folder("bus/pci/drivers/snd_hda_intel");
  sys.Folder("module/snd_hda_intel");
  sys.Link("bus/pci/drivers/snd_hda_intel/module", "module/snd_hda_intel");
  sys.Link(pci + "/driver", "bus/pci/drivers/snd_hda_intel");
  // card10 is made first and also sorts before card2 as text, so the expected order of 2 before 10
  // can come from comparing the numbers alone.
  for (const char* card : {"card10", "card2"}) {
    sys.File(pci + "/sound/" + card + "/id", std::string("PCH") + card);
    sys.Link(pci + "/sound/" + card + "/device", pci);
    sys.Link(std::string("class/sound/") + card, pci + "/sound/" + card);
  }
  // A PCM entry sits in the same class folder as the cards and must give no line.
  sys.Folder(pci + "/sound/pcmC0D0p");
  sys.Link("class/sound/pcmC0D0p", pci + "/sound/pcmC0D0p");
  // A display card without a driver bound, and its connector, which is no device.
  const std::string gpu = "devices/pci0000:00/0000:00:02.0";
  sys.Folder(gpu + "/drm/card0");
  sys.Link(gpu + "/drm/card0/device", gpu);
  sys.Link("class/drm/card0", gpu + "/drm/card0");
  sys.Folder(gpu + "/drm/card0/card0-HDMI-A-1");
  sys.Link("class/drm/card0-HDMI-A-1", gpu + "/drm/card0/card0-HDMI-A-1");

  std::vector<std::string> lines;
  for (const QVSetupApiDevice& device : QVSetupApiListSysfsDevices(sys.Root().string())) {
    lines.push_back(Describe(device));
  }
  EXPECT_EQ((std::vector<std::string>{
                "image | Integrated Camera: video0 | Integrated Camera | Chicony Electronics | "
                "uvcvideo | 1.1.1 | uvcvideo | <none>",
                "media | PCHcard2 | <none> | <none> | snd_hda_intel | <none> | snd_hda_intel | "
                "<none>",
                "media | PCHcard10 | <none> | <none> | snd_hda_intel | <none> | snd_hda_intel | "
                "<none>",
                "display | <none> | <none> | <none> | <none> | <none> | <none> | <none>",
            }),
            lines);
  // A root that does not exist gives an empty list.
  EXPECT_TRUE(QVSetupApiListSysfsDevices((TempDir() / "nothing").string()).empty());
}

TEST_F(QVSetupApiTest, PropertiesAndDriverKeysFollowTheWindowsProtocol) {
  QVSetupApiDevice camera;
  camera.classGuid = GUID_DEVCLASS_IMAGE;
  camera.description = u"USB Camera";
  camera.driverVersion = u"2.0";
  camera.driverDate = 0x01C694D2A4F6C000ULL;
  QVSetupApiDevice speaker;
  speaker.classGuid = GUID_DEVCLASS_MEDIA;
  // The speaker stands first, so finding the camera at index 0 of the image set shows that the set
  // is filtered by class before it is numbered.
  QVSetupApiSetDevicesForTesting({speaker, camera});

  const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_IMAGE, nullptr, nullptr, DIGCF_PRESENT);
  ASSERT_NE(INVALID_HANDLE_VALUE, set);
  SP_DEVINFO_DATA device{};
  // The caller states the structure's size before the first call, as SetupAPI requires.
  device.cbSize = sizeof device;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));
  EXPECT_EQ(GUID_DEVCLASS_IMAGE, device.ClassGuid);
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, &device));
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, GetLastError());
  // Fetched again so that the calls below do not rest on what the failed call left in the
  // structure.
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));

  // First call: no buffer, error 122 and the size in bytes with the zero.
  DWORD size = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, nullptr,
                                                 nullptr, 0, &size));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  // "USB Camera" has 10 characters; with the zero that is 11 units of 2 bytes, 22 in all.
  EXPECT_EQ(22u, size);
  // The x filling makes the comparison below depend on the call writing its own terminating zero.
  std::vector<char16_t> text(size / 2, u'x');
  DWORD type = 0;
  EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, &type,
                                                reinterpret_cast<BYTE*>(text.data()), size,
                                                nullptr));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(std::u16string(u"USB Camera"), std::u16string(text.data()));
  // The camera was given no friendly name: a missing property is reported as invalid data, not as
  // a buffer that is too small.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                 nullptr, 0, &size));
  EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());

  // The driver key: only with the global scope, profile 0, the driver kind, read access.
  EXPECT_EQ(INVALID_HANDLE_VALUE, SetupDiOpenDevRegKey(set, &device, 1, 0, DIREG_DEV, KEY_READ));
  // Each refused call differs from the accepted one below in one respect: the kind of key, then
  // the access asked for.
  EXPECT_EQ(INVALID_HANDLE_VALUE, SetupDiOpenDevRegKey(set, &device, 1, 0, 2, KEY_ALL_ACCESS));
  const HKEY key = SetupDiOpenDevRegKey(set, &device, 1, 0, 2, 0x20019);
  ASSERT_NE(INVALID_HANDLE_VALUE, key);
  // Unlike the property call above, a registry query without a buffer succeeds and reports the
  // size.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"DriverVersion", nullptr, &type, nullptr, &size));
  EXPECT_EQ(8u, size);  // "2.0" and its zero
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegQueryValueExW(key, u"ProviderName", nullptr, nullptr, nullptr, &size));
  uint64_t date = 0;
  // The size goes both ways: it must hold the buffer's capacity before the call.
  size = sizeof date;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"DriverDateData", nullptr, &type,
                                            reinterpret_cast<BYTE*>(&date), &size));
  EXPECT_EQ(REG_BINARY, type);
  EXPECT_EQ(camera.driverDate, date);
  const DWORD one = 1;
  // The key was opened for reading, so a write is denied.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(key, u"DriverVersion", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE*>(&one), 4));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // A second close fails because the first one ended the handle; the device set behaves the same
  // way below.
  EXPECT_EQ(static_cast<LSTATUS>(ERROR_INVALID_HANDLE), RegCloseKey(key));

  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &device));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

}  // namespace
