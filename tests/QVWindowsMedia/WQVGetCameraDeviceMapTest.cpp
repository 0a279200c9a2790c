// The camera list: keys, names, modes and the lines logged for what is left out.
#include "WQVGetCameraDeviceMap.h"

#include "DShowFixture.h"
#include "NamedCases.h"
#include "QVDShowUtils.h"

namespace {

using Format = QVCameraDeviceCapability::VideoFormat;

// Each test installs fake cameras with SetCameras, runs WQVGetCameraDeviceMap over them, then
// checks both the resulting map and the log text, since a skipped device or pin shows up only as a
// log line. SetCameras has to come before the listing call. Keys count up from 1 in device order.
class WQVGetCameraDeviceMapTest : public qvtest::DShowFixture {
 protected:
  // Starts from an empty map, so its size is exactly the number of cameras listed. Tests about
  // entries that already exist call WQVGetCameraDeviceMap directly instead.
  std::map<int, QVCameraDevice> List() {
    std::map<int, QVCameraDevice> devices;
    WQVGetCameraDeviceMap(devices);
    return devices;
  }
};

// A four-character subtype carries its code in the first GUID field, low byte first: 'Y' 'U' 'Y'
// '2' is 59 55 59 32, printed as 32595559. RGB24 has a GUID of its own that does not follow this
// pattern, so both kinds are checked.
TEST(QVCameraDeviceCapabilityTest, FourCharacterCodeSubtypePrintsInRegistryForm) {
  QVCameraDeviceCapability yuy2;
  yuy2.m_type = QVCameraDeviceCapability::kYUY2;
  EXPECT_EQ("{32595559-0000-0010-8000-00AA00389B71}", GuidToRegistryText(yuy2.GetMediaSubtype()));
  QVCameraDeviceCapability rgb24;
  rgb24.m_type = QVCameraDeviceCapability::kRGB24;
  EXPECT_EQ("{E436EB7D-524F-11CE-9F53-0020AF0BA770}", GuidToRegistryText(rgb24.GetMediaSubtype()));
}

TEST(QVCameraDeviceCapabilityTest, SubtypeTableReadsBothWays) {
  // Round trip from code to GUID and back; two codes sharing a GUID, or one missing from either
  // direction, would fail here with the code printed.
  for (int code = 2; code <= 15; ++code) {
    QVCameraDeviceCapability capability;
    capability.m_type = static_cast<Format>(code);
    EXPECT_EQ(code, QVDShowUtils::GetDeviceCapability(capability.GetMediaSubtype())) << code;
  }
  // Codes without a subtype give GUID_NULL, and GUID_NULL reads back as kUnknown, so code 1 cannot
  // survive a round trip and stays out of the loop above.
  QVCameraDeviceCapability unknown;
  unknown.m_type = QVCameraDeviceCapability::kUnknown;
  EXPECT_EQ(GUID_NULL, unknown.GetMediaSubtype());
  unknown.m_type = static_cast<Format>(1);
  EXPECT_EQ(GUID_NULL, unknown.GetMediaSubtype());
  EXPECT_EQ(QVCameraDeviceCapability::kUnknown, QVDShowUtils::GetDeviceCapability(FourCCSubtype("H264")));
  EXPECT_EQ(QVCameraDeviceCapability::kUnknown, QVDShowUtils::GetDeviceCapability(GUID_NULL));
}

TEST_F(WQVGetCameraDeviceMapTest, NoCameraLeavesTheMapAndLogsTheEmptyCategory) {
  SetCameras({});
  std::map<int, QVCameraDevice> devices;
  // An entry placed beforehand shows that the map is not cleared when there is nothing to list.
  // The 1 in the log line is S_FALSE, which CreateClassEnumerator returns for an empty category: a
  // success code that still yields no enumerator.
  devices[1].m_name = "kept";
  WQVGetCameraDeviceMap(devices);
  ASSERT_EQ(1u, devices.size());
  EXPECT_EQ(QVString("kept"), devices[1].m_name);
  EXPECT_TRUE(Logged("WQVGetCameraDeviceMap::CreateClassEnumerator - CLSID_VideoInputDeviceCategory failed:1"));
}

// Of four devices, the first and third are dropped without using up a key, so "first" gets 1 and
// "unbound" gets 2. The logged -2147467259 is E_FAIL as a signed decimal.
TEST_F(WQVGetCameraDeviceMapTest, UnreadableDevicesAreLeftOutAndTheNextTakesTheirKey) {
  QVDShowDeviceDescription noBag = Device(u"no bag", {});
  noBag.bindStorageResult = E_FAIL;
  QVDShowDeviceDescription noName = Device(u"", {});
  noName.friendlyName.reset();
  // Its name can be read although the filter cannot be bound, so it stays in the list; the mode
  // given here must not appear.
  QVDShowDeviceDescription unbound = Device(u"unbound", {CapturePin({Mode(MEDIASUBTYPE_RGB24, 640, 480, 333333)})});
  unbound.bindObjectResult = E_FAIL;
  SetCameras({noBag, Device(u"first", {}), noName, unbound});

  const auto devices = List();
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ(QVString("first"), devices.at(1).m_name);
  EXPECT_EQ(QVString("unbound"), devices.at(2).m_name);
  EXPECT_TRUE(devices.at(2).m_capabilities.empty());
  EXPECT_TRUE(Logged("WQVGetCameraDeviceMap::BindToStorage failed:-2147467259"));
  EXPECT_TRUE(Logged("WQVGetCameraDeviceMap::pPropertyBag->Read failed:-2147467259"));
}

struct ModeCase {
  const char* name;
  const char* deviceName;
  GUID subtype;
  // In units of 100 ns, so the rate is 10,000,000 divided by this. 666667 gives 14.99999, which
  // has to come out as 15 where truncation would give 14; zero must give 0 rather than a division
  // by zero.
  REFERENCE_TIME frameDuration;
  Format expectType;
  int expectFps;
  const char* expectLine;  // "" for none
};
QV_PRINT_CASE_NAME(ModeCase)

const ModeCase kModeCases[] = {
    {"rgb24_at_30", "cam", MEDIASUBTYPE_RGB24, 333333, QVCameraDeviceCapability::kRGB24, 30, ""},
    {"yuy2_at_15", "cam", MEDIASUBTYPE_YUY2, 666667, QVCameraDeviceCapability::kYUY2, 15, ""},
    {"zero_duration_is_0_fps", "cam", MEDIASUBTYPE_I420, 0, QVCameraDeviceCapability::kI420, 0, ""},
    {"mjpg_on_an_ordinary_camera", "cam", MEDIASUBTYPE_MJPG, 333333, QVCameraDeviceCapability::kUnknown,
     30, "found MJPG, ignoring since not built-in iSight"},
    {"mjpg_on_the_built_in_isight", "Built-in iSight", MEDIASUBTYPE_MJPG, 333333,
     QVCameraDeviceCapability::kMJPG, 30, ""},
    {"unknown_subtype", "cam", FourCCSubtype("H264"), 333333, QVCameraDeviceCapability::kUnknown, 30,
     "found unknown capability: {34363248-0000-0010-8000-00AA00389B71}"},
};

class WQVGetCameraDeviceMapModeTest : public WQVGetCameraDeviceMapTest,
                                      public ::testing::WithParamInterface<ModeCase> {};

// A mode of unknown type is still listed, with its size and rate intact and kUnknown as its type.
// For MJPG the device name decides between kMJPG and kUnknown.
TEST_P(WQVGetCameraDeviceMapModeTest, ListsTheMode) {
  const ModeCase& c = GetParam();
  SetCameras({Device(QVString(c.deviceName).GetUTF16String(),
                     {CapturePin({Mode(c.subtype, 640, 480, c.frameDuration)})})});
  const auto devices = List();
  ASSERT_EQ(1u, devices.size());
  ASSERT_EQ(1u, devices.at(1).m_capabilities.size());
  const QVCameraDeviceCapability& mode = devices.at(1).m_capabilities[0];
  EXPECT_EQ(c.expectType, mode.m_type);
  EXPECT_EQ(c.expectFps, mode.m_fps);
  EXPECT_EQ(640, mode.m_width);
  EXPECT_EQ(480, mode.m_height);
  // An empty expectLine skips the check; it does not assert that nothing was logged.
  if (*c.expectLine != 0) {
    EXPECT_TRUE(Logged(c.expectLine)) << LogText();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WQVGetCameraDeviceMapModeTest, ::testing::ValuesIn(kModeCases),
                         qvtest::CaseName());

TEST_F(WQVGetCameraDeviceMapTest, PinsAndModesKeepTheirOrderAndFailuresSkipOnlyTheirEntry) {
  QVDShowPinDescription first = CapturePin({Mode(MEDIASUBTYPE_RGB24, 1280, 720, 333333),
                                     Mode(MEDIASUBTYPE_RGB24, 1280, 720, 333333)});
  QVDShowCapabilityEntry failing;
  failing.result = E_FAIL;
  // Placed between the two good modes, so the second is found only if the loop goes on after a
  // failure.
  first.capabilities.insert(first.capabilities.begin() + 1, failing);
  QVDShowCapabilityEntry audio = AudioMode(44100, 16, 2);  // not a video-info format
  first.capabilities.push_back(audio);
  // The 1x1 size would stand out if a preview pin's mode got into the list.
  QVDShowPinDescription preview = CapturePin({Mode(MEDIASUBTYPE_RGB24, 1, 1, 333333)}, u"Preview");
  preview.category = PIN_CATEGORY_PREVIEW;
  QVDShowPinDescription notAPin = CapturePin({}, u"Other");
  // The category query fails here, yet later pins are still read.
  notAPin.categoryResult = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  QVDShowPinDescription noConfig = CapturePin({}, u"No config");
  noConfig.hasStreamConfig = false;
  QVDShowPinDescription noCount = CapturePin({}, u"No count");
  noCount.countResult = E_UNEXPECTED;
  // Comes after all the failing pins, so its mode in the result proves that none of them ended the
  // walk. The total is two modes from the first pin plus this one.
  QVDShowPinDescription second = CapturePin({Mode(MEDIASUBTYPE_YUY2, 320, 240, 666667)}, u"Capture 2");
  SetCameras({Device(u"two pins", {first, preview, notAPin, noConfig, noCount, second})});

  const auto devices = List();
  ASSERT_EQ(1u, devices.size());
  const auto& modes = devices.at(1).m_capabilities;
  ASSERT_EQ(3u, modes.size());  // duplicates stay
  EXPECT_EQ(1280, modes[0].m_width);
  EXPECT_EQ(modes[0], modes[1]);
  EXPECT_EQ(QVCameraDeviceCapability::kYUY2, modes[2].m_type);
  EXPECT_EQ(15, modes[2].m_fps);
  EXPECT_TRUE(Logged("WQVGetCameraDeviceMap::GetStreamCaps failed:-2147467259"));
  EXPECT_TRUE(Logged("WQVGetCameraDeviceMap::pCapturePin->QueryInterface failed:"));
  EXPECT_TRUE(Logged("WQVGetCameraDeviceMap::GetNumberOfCapabilities failed:-2147418113"));
}

// Numbering starts at 1 even when the map already has entries: key 1 is overwritten, key 7 is left
// alone, and the size stays 2.
TEST_F(WQVGetCameraDeviceMapTest, AnEntryWithATakenKeyIsReplaced) {
  std::map<int, QVCameraDevice> devices;
  devices[1].m_name = "old";
  devices[7].m_name = "other";
  SetCameras({QVDShowDevices::SyntheticCamera()});
  WQVGetCameraDeviceMap(devices);
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ(QVString("a synthetic camera"), devices[1].m_name);
  ASSERT_EQ(2u, devices[1].m_capabilities.size());
  EXPECT_EQ(QVCameraDeviceCapability::kRGB24, devices[1].m_capabilities[0].m_type);
  EXPECT_EQ(30, devices[1].m_capabilities[0].m_fps);
}

}  // namespace

namespace {

TEST_F(WQVGetCameraDeviceMapTest, APinWithoutCategoryEndsTheWalkAndKeepsTheDevice) {
  QVDShowPinDescription bare = CapturePin({Mode(MEDIASUBTYPE_RGB24, 320, 240, 333333)}, u"Bare");
  // Without a property set the pin cannot be asked for its category at all, unlike a pin whose
  // query returns an error. It stands second so that the 640x480 mode collected before it must
  // survive, while its own 320x240 mode must not appear.
  bare.hasPropertySet = false;
  SetCameras({Device(u"cam", {CapturePin({Mode(MEDIASUBTYPE_RGB24, 640, 480, 333333)}), bare}),
              Device(u"next", {})});
  const auto devices = List();
  ASSERT_EQ(2u, devices.size());
  ASSERT_EQ(1u, devices.at(1).m_capabilities.size());
  EXPECT_EQ(640, devices.at(1).m_capabilities[0].m_width);
  EXPECT_EQ(QVString("next"), devices.at(2).m_name);
}

}  // namespace
