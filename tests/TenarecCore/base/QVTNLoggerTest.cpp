// The extended device log written from a device table: sections, blocks and lines in order,
// UTF-8 names, and the file replaced at every start.
#include "tenareccore/base/QVTNLogger.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVSetupApiDevices.h"
#include "devguid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A FILETIME counts steps of 100 ns from 1 January 1601, which is 864000000000 per day; this value
// is exactly 148094 days, hence midnight.
constexpr uint64_t k21June2006 = 127953216000000000ULL;  // FILETIME, midnight UTC

// Fields that a case leaves unset produce no line in the log, so each case sets just what it wants
// to see.
QVSetupApiDevice Device(const GUID& classGuid) {
  QVSetupApiDevice device;
  device.classGuid = classGuid;
  return device;
}

struct LogCase {
  const char* name;
  std::vector<QVSetupApiDevice> devices;
  // Must not be null, since the test reads its first character to tell whether a call is to fail.
  const char* failing;  // a setup layer call made to fail once, or ""
  std::string expected;
};
QV_PRINT_CASE_NAME(LogCase)

const std::string kEmptySections =
    "TYPE: GUID_DEVCLASS_IMAGE\nTYPE: GUID_DEVCLASS_MEDIA\nTYPE: GUID_DEVCLASS_DISPLAY\n";

std::vector<LogCase> LogCases() {
  // Without a friendly name the block starts at the description line.
  QVSetupApiDevice camera = Device(GUID_DEVCLASS_IMAGE);  // no friendly name
  camera.description = u"USB Video Device";
  camera.manufacturer = u"Chicony";
  camera.driver = u"uvcvideo";
  camera.driverVersion = u"1.1.1";
  camera.driverDesc = u"uvcvideo";
  camera.providerName = u"Linux";
  camera.driverDate = k21June2006;
  QVSetupApiDevice card = Device(GUID_DEVCLASS_MEDIA);
  card.friendlyName = u"PCH";
  card.driver = u"snd_hda_intel";
  QVSetupApiDevice usbSound = Device(GUID_DEVCLASS_MEDIA);
  usbSound.friendlyName = u"Headset";
  QVSetupApiDevice gpu = Device(GUID_DEVCLASS_DISPLAY);
  gpu.driver = u"i915";
  // Non-ASCII names and a text beyond the basic plane.
  QVSetupApiDevice named = Device(GUID_DEVCLASS_IMAGE);
  // The camera sign is beyond the basic plane: it takes two UTF-16 units here and must come out as
  // the four bytes F0 9F 93 B7.
  named.friendlyName = u"Kamera Ä für Büro \U0001F4F7";
  named.manufacturer = u"日本カメラ";
  // A second device shows that writing goes on after the non-ASCII names.
  QVSetupApiDevice after = Device(GUID_DEVCLASS_IMAGE);
  after.friendlyName = u"Second";

  // Sections come in the fixed order image, media, display, whatever the order of the devices: in
  // the first case the display device is given first and logged last. Within a section the order
  // of the table is kept, and each block ends with two empty lines. A class list that fails leaves
  // just its heading, while a single failure to open a driver key must not cost any driver line.
  return {
      {"every_line_in_order", {gpu, card, camera, usbSound}, "",
       "TYPE: GUID_DEVCLASS_IMAGE\n"
       "description: USB Video Device\nmanufacturer: Chicony\ndriver: uvcvideo\n"
       "driver version: 1.1.1\ndriver desc: uvcvideo\ndriver provider: Linux\n"
       "driver date: 21-06-2006 00:00:00Z\n\n\n"
       "TYPE: GUID_DEVCLASS_MEDIA\n"
       "friendly name: PCH\ndriver: snd_hda_intel\n\n\n"
       "friendly name: Headset\n\n\n"
       "TYPE: GUID_DEVCLASS_DISPLAY\n"
       "driver: i915\n\n\n"},
      {"no_display_devices", {card}, "",
       "TYPE: GUID_DEVCLASS_IMAGE\nTYPE: GUID_DEVCLASS_MEDIA\nfriendly name: PCH\n"
       "driver: snd_hda_intel\n\n\nTYPE: GUID_DEVCLASS_DISPLAY\n"},
      {"no_devices", {}, "", kEmptySections},
      {"non_ascii_names_as_utf8_and_lines_after_them", {named, after}, "",
       "TYPE: GUID_DEVCLASS_IMAGE\n"
       "friendly name: Kamera \xC3\x84 f\xC3\xBCr B\xC3\xBCro \xF0\x9F\x93\xB7\n"
       "manufacturer: \xE6\x97\xA5\xE6\x9C\xAC\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9\n\n\n"
       "friendly name: Second\n\n\n"
       "TYPE: GUID_DEVCLASS_MEDIA\nTYPE: GUID_DEVCLASS_DISPLAY\n"},
      {"class_list_unavailable", {camera}, "SetupDiGetClassDevsW",
       "TYPE: GUID_DEVCLASS_IMAGE\nTYPE: GUID_DEVCLASS_MEDIA\nTYPE: GUID_DEVCLASS_DISPLAY\n"},
      {"driver_key_unavailable_once", {gpu, card}, "SetupDiOpenDevRegKey",
       "TYPE: GUID_DEVCLASS_IMAGE\nTYPE: GUID_DEVCLASS_MEDIA\n"
       "friendly name: PCH\ndriver: snd_hda_intel\n\n\n"
       "TYPE: GUID_DEVCLASS_DISPLAY\ndriver: i915\n\n\n"},
  };
}

class QVTNLoggerTest : public qvtest::TestHome {
 protected:
  // The device table is shared by the whole process, so it is reset before and after each test.
  void SetUp() override { QVSetupApiResetForTesting(); }
  void TearDown() override { QVSetupApiResetForTesting(); }

  std::filesystem::path LogFile() const {
    return Folders().state / "tenarec" / "dumps" / "qvtn_logex.txt";
  }
  // The logger is destroyed on return, so callers read the file after it is gone.
  void LogOnce() {
    std::unique_ptr<QVTNLogger> logger(QVTNLoggerCreate());
    logger->LogDeviceInfo();
  }
};

class QVTNLoggerCaseTest : public QVTNLoggerTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(QVTNLoggerCaseTest, WritesTheDeviceSections) {
  const LogCase& row = GetParam();
  QVSetupApiSetDevicesForTesting(row.devices);
  // Set up right before logging, so that the failure hits the first matching call of the logger.
  if (*row.failing) {
    QVSetupApiFailNextCallsForTesting(row.failing, 1);
  }
  LogOnce();
  EXPECT_EQ(row.expected, qvtest::ReadFileBytes(LogFile()));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVTNLoggerCaseTest, ::testing::ValuesIn(LogCases()),
                         qvtest::CaseName());

TEST_F(QVTNLoggerTest, ASecondStartRewritesTheFile) {
  // The old content is far longer than the 80 bytes of the three headings, so a file that was
  // overwritten but not cut short would show leftover characters.
  qvtest::WriteFileBytes(LogFile(), std::string(5000, 'x'));
  QVSetupApiSetDevicesForTesting({});
  LogOnce();
  // The headings must appear once and not twice, so the second start may not append.
  LogOnce();
  EXPECT_EQ(kEmptySections, qvtest::ReadFileBytes(LogFile()));
}

TEST_F(QVTNLoggerTest, ACopyTakesTheFileAndTheSourceWritesNothing) {
  QVSetupApiSetDevicesForTesting({});
  std::unique_ptr<QVTNLogger> source(QVTNLoggerCreate());
  std::unique_ptr<QVTNLogger> other(QVTNLoggerCreate());
  *other = *source;
  // After the assignment the file belongs to the other logger, so this call must leave it empty.
  source->LogDeviceInfo();
  EXPECT_EQ("", qvtest::ReadFileBytes(LogFile()));
  other->LogDeviceInfo();
  // Both loggers still exist here, so the text must have reached the file by the time
  // LogDeviceInfo returns.
  EXPECT_EQ(kEmptySections, qvtest::ReadFileBytes(LogFile()));
}

}  // namespace
