// The context's device lists as the device layer fills them, the camera mode chosen for a
// recording, and the correction of audio device names from DirectSound's descriptions.
#include "../QVTNContextFixture.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"

#include "QVDShowDevices.h"

#include "QVPublicUtils.h"

#include <map>

namespace qvtest {
namespace {

using Cap = QVCameraDeviceCapability;

// Puts every mode on one pin, and that pin carries the capture category. The order of modes is
// kept as given, which the sorting test relies on.
QVDShowDeviceDescription Camera(const std::u16string& name, std::vector<QVDShowMediaTypeValue> modes) {
  QVDShowDeviceDescription camera;
  camera.friendlyName = name;
  QVDShowPinDescription pin;
  pin.category = PIN_CATEGORY_CAPTURE;
  for (auto& mode : modes) {
    QVDShowCapabilityEntry entry;
    entry.type = mode;
    pin.capabilities.push_back(entry);
  }
  camera.pins.push_back(pin);
  return camera;
}

// The last argument is the time per frame in DirectShow's 100 ns units, so 30 fps gives 10000000 /
// 30 = 333333 and 15 fps gives 666666. The division drops the remainder, yet the tests expect
// whole rates of 30 and 15 back. An fps of 0 would divide by zero.
QVDShowMediaTypeValue Mode(const GUID& subtype, int width, int height, int fps) {
  return QVDShowMediaTypeValue::Video(subtype, width, height, 24, 10000000 / fps);
}

// The description may be empty; the tests below then expect the friendly name to serve as the
// description.
QVDShowDeviceDescription Microphone(const std::u16string& name, const std::u16string& description) {
  QVDShowDeviceDescription mic;
  mic.friendlyName = name;
  mic.description = description;
  return mic;
}

class DeviceListsTest : public ContextTest {
 protected:
  // The list must be in place before a test calls MakeContext, so it is set here and each test
  // makes its own context afterwards. Two cameras share the name "Cam" on purpose, with no mode in
  // common.
  void SetUp() override {
    ContextTest::SetUp();
    // Listed as: 1280x720@30, 1280x720@15 (YUY2), 1280x720@15 (RGB24), 640x480@30.
    QVDShowDevices::SetDevicesForTesting(
        CLSID_VideoInputDeviceCategory,
        {Camera(u"Cam", {Mode(MEDIASUBTYPE_YUY2, 640, 480, 30), Mode(MEDIASUBTYPE_YUY2, 1280, 720, 15),
                         Mode(MEDIASUBTYPE_RGB24, 1280, 720, 15), Mode(MEDIASUBTYPE_YUY2, 1280, 720, 30)}),
         Camera(u"Other", {Mode(MEDIASUBTYPE_RGB24, 320, 240, 30)}),
         Camera(u"Cam", {Mode(MEDIASUBTYPE_RGB24, 320, 240, 30)})});
  }
};

// The modes go in as 640x480@30, 1280x720@15 YUY2, 1280x720@15 RGB24, 1280x720@30 and must come
// out with the larger size first, then the faster rate. The subtype plays no part in the order.
// The second "Cam" is kept as an entry of its own, hence three cameras.
TEST_F(DeviceListsTest, CamerasComeFromTheDeviceLayerWithTheirModesSortedStably) {
  const auto context = MakeContext();
  const auto& cameras = context->GetCameraDevices();
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0].m_name.GetUTF8String(), "Cam");
  EXPECT_EQ(cameras[1].m_name.GetUTF8String(), "Other");
  const auto& caps = cameras[0].m_capabilities;
  ASSERT_EQ(caps.size(), 4u);
  EXPECT_EQ(caps[0], (Cap{Cap::kYUY2, 1280, 720, 30}));
  EXPECT_EQ(caps[1], (Cap{Cap::kYUY2, 1280, 720, 15}));  // equal modes keep their order
  EXPECT_EQ(caps[2], (Cap{Cap::kRGB24, 1280, 720, 15}));
  EXPECT_EQ(caps[3], (Cap{Cap::kYUY2, 640, 480, 30}));
}

// One request and its outcome: width and height are the largest size wanted, and expect is read
// only when expectName is set.
struct ModeCase {
  const char* name;
  const char* camera;
  unsigned width, height, minFPS, maxFPS;
  const char* expectName;  // null: no mode fits
  Cap expect;
};

// The first listed mode that fits wins. With a maximum of 20, 1280x720@30 is still taken and its
// rate lowered to 20. A limit of 1000x600 passes over the three 1280x720 modes and lands on
// 640x480. A minimum of 31 rules out all modes, as none exceeds 30. 320x240 exists only on the
// second "Cam", which is not searched, so that request fails.
const ModeCase kModeCases[] = {
    {"empty_name_takes_the_first_camera", "", 1280, 720, 10, 30, "Cam", {Cap::kYUY2, 1280, 720, 30}},
    {"faster_than_the_maximum_is_capped", "Cam", 1280, 720, 10, 20, "Cam", {Cap::kYUY2, 1280, 720, 20}},
    {"smaller_size_skips_the_larger_modes", "Cam", 1000, 600, 10, 30, "Cam", {Cap::kYUY2, 640, 480, 30}},
    {"minimum_rate_skips_slow_modes", "Cam", 1280, 720, 31, 60, nullptr, {}},
    {"only_the_first_camera_of_a_name", "Cam", 320, 240, 10, 30, nullptr, {}},
    {"named_camera", "Other", 640, 480, 10, 30, "Other", {Cap::kRGB24, 320, 240, 30}},
    {"unknown_camera", "Nobody", 1280, 720, 10, 30, nullptr, {}},
};

class CameraModeTest : public DeviceListsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CameraModeTest, ModeIsChosenOrRefused) {
  const ModeCase& c = GetParam();
  const auto context = MakeContext();
  // A marker value: a refused request must leave it alone, while a successful one must replace it,
  // even when the requested name is empty.
  context->SetSelectedCameraDeviceName("before");
  QVTNRecordingParams params;
  params.m_cameraName = c.camera;
  params.m_presenterCaptureSize = QVUINTSize(c.width, c.height);
  params.m_presenterMinFPS = c.minFPS;
  params.m_presenterMaxFPS = c.maxFPS;
  // Created before the call so that it is there to record the assertion a refusal raises.
  AssertRecorder asserts;
  if (c.expectName == nullptr) {
    QV_EXPECT_KEY(context->ValidateRecordingParams(params), "kQVTNExceptionSuitableCameraNotFound");
    EXPECT_TRUE(asserts.Saw("Unable to find suitable camera/configuration"));
    // A refusal clears the mode but keeps the selected name, so the two are checked separately.
    EXPECT_EQ(context->GetSelectedCameraDeviceCap(), (Cap{Cap::kUnknown, 0, 0, 0}));
    EXPECT_EQ(context->GetSelectedCameraDeviceName().GetUTF8String(), "before");
    return;
  }
  context->ValidateRecordingParams(params);
  EXPECT_EQ(context->GetSelectedCameraDeviceName().GetUTF8String(), c.expectName);
  EXPECT_EQ(context->GetSelectedCameraDeviceCap(), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraModeTest, ::testing::ValuesIn(kModeCases), CaseName());

TEST_F(DeviceListsTest, NothingCapturedIsAnInternalError) {
  const auto context = MakeContext();
  QVTNRecordingParams params;
  params.m_presentationCapture = false;
  params.m_presenterCapture = false;
  AssertRecorder asserts;
  // With both captures off the request is rejected as an internal error, not as a missing camera.
  QV_EXPECT_KEY(context->ValidateRecordingParams(params), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("! recordingParams.m_presentationCapture && ! recordingParams.m_presenterCapture"));
  // Screen only: no camera mode is needed, and none is kept.
  params.m_presentationCapture = true;
  // The same params now pass: presenter capture is still off, so the camera search must not run or
  // fail.
  context->ValidateRecordingParams(params);
  EXPECT_EQ(context->GetSelectedCameraDeviceCap().m_type, Cap::kUnknown);
}

TEST_F(DeviceListsTest, AudioDevicesTakeTheLongDescriptionThatContainsTheirName) {
  QVDShowDevices::SetDevicesForTesting(
      CLSID_AudioInputDeviceCategory,
      {Microphone(u"USB Mic", u"Headset and USB Mic (hw:1,0)"), Microphone(u"Line", u"Line"),
       Microphone(u"Mic", u"")});
  const auto context = MakeContext();
  // The ids used below, 0 to 2, follow the order of the list set above.
  const auto& devices = context->GetAudioDevices();
  ASSERT_EQ(devices.size(), 3u);
  // "USB Mic" (id 0) takes its description; the description of "Mic" is its own name, and
  // "Mic" is listed after "USB Mic", which had already changed.
  EXPECT_EQ(devices.at(0).GetUTF8String(), "Headset and USB Mic (hw:1,0)");
  EXPECT_EQ(devices.at(1).GetUTF8String(), "Line");
  EXPECT_EQ(devices.at(2).GetUTF8String(), "Mic");
  EXPECT_TRUE(context->GetSelectedAudioDeviceName().IsEmpty());  // -1
  // Selecting by id yields the corrected name, not the short one the device layer supplied.
  context->SetSelectedAudioDeviceID(0);
  EXPECT_EQ(context->GetSelectedAudioDeviceName().GetUTF8String(), "Headset and USB Mic (hw:1,0)");
}

TEST_F(DeviceListsTest, ADescriptionHoldingTwoNamesChangesOnlyTheFirst) {
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                       {Microphone(u"Desk Mic Array", u"")});
  // Ids need not be contiguous. The map is corrected in place and ordered by id, so "Mic" at 2
  // comes before "Array" at 5.
  std::map<int, QVString> devices{{2, "Mic"}, {5, "Array"}};
  QVTNUtils::CorrectAudioDeviceNames(devices);
  // "Desk Mic Array" contains both names, but once id 2 has taken it, id 5 keeps its short name.
  // Otherwise two entries would read the same.
  EXPECT_EQ(devices.at(2).GetUTF8String(), "Desk Mic Array");
  EXPECT_EQ(devices.at(5).GetUTF8String(), "Array");
  // Compared with the other function's result instead of a fixed number, so no screen size is
  // assumed; only the widths are checked.
  EXPECT_EQ(QVTNUtils::GetScreenResolutionToUse().width, QVPublicUtils::GetNewProjectSize(true).width);
}

}  // namespace
}  // namespace qvtest
