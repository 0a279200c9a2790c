// Device, pin, profile and connection helpers.
#include "QVDShowUtils.h"

#include "DShowFixture.h"
#include "ExpectKey.h"
#include "NamedCases.h"

#include <cstring>

namespace {

// Exercises the DirectShow helpers against synthetic devices: choosing a capture filter and mode,
// finding pins, connecting them, choosing audio formats and setting up the ASF writer. A test
// first describes its devices with SetCameras or SetMicrophones, then calls a helper by device
// name and checks the result code, the returned interfaces and the recorded calls or log.
// PickVideo and Picked carry the video choices and own the media type that comes back. Helpers
// report some problems by result code and others by raising kQVErrorInternal, and the tests pin
// down which is which.
class QVDShowUtilsTest : public qvtest::DShowFixture {
 protected:
  // Holds the outputs of one selection and frees the media type record when it goes out of scope.
  // Use a new one for each call, because the destructor frees just the record that type points to
  // at the end.
  struct Picked {
    HRESULT result = E_FAIL;
    QVComPtr<IBaseFilter> filter;
    AM_MEDIA_TYPE* type = nullptr;
    QVComPtr<IPin> pin;
    ~Picked() { DeleteMediaTypeRecord(type); }
    // Needs a selection that succeeded: type is null after a refusal, so callers assert the result
    // before they read the header.
    const VIDEOINFOHEADER* Info() const { return reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat); }
  };

  static void PickVideo(const char* name, QVCameraDeviceCapability::VideoFormat format, int width,
                        int height, int fps, Picked* picked) {
    QVCameraDeviceCapability capability;
    capability.m_type = format;
    capability.m_width = width;
    capability.m_height = height;
    capability.m_fps = fps;
    picked->result = QVDShowUtils::GetVideoCaptureFilter(name, capability, &picked->filter,
                                                         &picked->type, &picked->pin);
  }
};

TEST_F(QVDShowUtilsTest, VideoModeBelowTheWantedRateIsRefusedAFasterOneIsSlowedDown) {
  // 666,667 units of 100 ns are about 15 frames a second, half of the 30 asked for below, so the
  // size and subtype match but the rate does not.
  SetCameras({Device(u"slow", {CapturePin({Mode(MEDIASUBTYPE_RGB24, 640, 480, 666667)})}),
              Device(u"fast", {CapturePin({Mode(MEDIASUBTYPE_YUY2, 640, 480, 333333),
                                           Mode(MEDIASUBTYPE_RGB24, 640, 480, 333333)})})});
  Picked slow;
  PickVideo("slow", QVCameraDeviceCapability::kRGB24, 640, 480, 30, &slow);
  EXPECT_EQ(E_FAIL, slow.result);
  EXPECT_EQ(nullptr, slow.type);

  Picked fast;
  PickVideo("fast", QVCameraDeviceCapability::kRGB24, 640, 480, 15, &fast);
  ASSERT_EQ(S_OK, fast.result);
  ASSERT_TRUE(fast.filter && fast.pin && fast.type);
  EXPECT_EQ(MEDIASUBTYPE_RGB24, fast.type->subtype);
  // The mode itself says 333,333, but 15 frames a second were asked for, so the returned type
  // carries 10,000,000 / 15 = 666,666, truncated.
  EXPECT_EQ(666666, fast.Info()->AvgTimePerFrame);

  Picked exact;
  PickVideo("fast", QVCameraDeviceCapability::kYUY2, 640, 480, 30, &exact);
  ASSERT_EQ(S_OK, exact.result);
  EXPECT_EQ(333333, exact.Info()->AvgTimePerFrame);  // the mode's own duration

  Picked wrongSize;
  PickVideo("fast", QVCameraDeviceCapability::kYUY2, 640, 360, 30, &wrongSize);
  EXPECT_EQ(E_FAIL, wrongSize.result);
}

TEST_F(QVDShowUtilsTest, BuiltInISightKeepsItsFrameDurationAndAnyModeTakesTheFirst) {
  SetCameras({Device(u"Built-in iSight", {CapturePin({Mode(MEDIASUBTYPE_MJPG, 640, 480, 333667)})})});
  Picked mjpg;
  PickVideo("Built-in iSight", QVCameraDeviceCapability::kMJPG, 640, 480, 15, &mjpg);
  ASSERT_EQ(S_OK, mjpg.result);
  // Another camera would get 666,666 for a request of 15 frames a second, as in the test above.
  // Under this device name the 333,667 of the mode has to survive.
  EXPECT_EQ(333667, mjpg.Info()->AvgTimePerFrame);

  Picked any;
  // kUnknown asks for any mode, so the zero size and rate do not rule out the 640x480 mode.
  PickVideo("Built-in iSight", QVCameraDeviceCapability::kUnknown, 0, 0, 0, &any);
  ASSERT_EQ(S_OK, any.result);
  EXPECT_TRUE(any.filter);
  EXPECT_FALSE(any.pin);  // not set for "any mode"
  EXPECT_EQ(MEDIASUBTYPE_MJPG, any.type->subtype);
}

TEST_F(QVDShowUtilsTest, EmptyCategoryAndNullArgumentsFail) {
  SetCameras({});
  Picked none;
  PickVideo("x", QVCameraDeviceCapability::kRGB24, 640, 480, 30, &none);
  // A category without devices has its own code, VFW_E_NOT_FOUND, while a device whose modes do
  // not fit gives E_FAIL.
  EXPECT_EQ(VFW_E_NOT_FOUND, none.result);
  QVComPtr<IBaseFilter> filter;
  EXPECT_EQ(E_FAIL, QVDShowUtils::GetVideoCaptureFilter("x", QVCameraDeviceCapability(), &filter, nullptr, nullptr));
  SetMicrophones({});
  AM_MEDIA_TYPE* type = nullptr;
  EXPECT_EQ(VFW_E_NOT_FOUND, QVDShowUtils::GetAudioCaptureFilter("x", &filter, &type, nullptr));
}

// One microphone mode and the result expected for it. Each failing row differs from the 44100 Hz,
// 16-bit stereo row in a single property, so a failure points at that property.
struct AudioCase {
  const char* name;
  DWORD rate;
  WORD bits;
  WORD channels;
  HRESULT expect;
};
QV_PRINT_CASE_NAME(AudioCase)

const AudioCase kAudioCases[] = {
    {"cd_quality_stereo", 44100, 16, 2, S_OK},
    {"only_48000", 48000, 16, 2, E_FAIL},
    {"only_mono", 44100, 16, 1, E_FAIL},
    {"only_8_bit", 44100, 8, 2, E_FAIL},
};

class QVDShowUtilsAudioTest : public QVDShowUtilsTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(QVDShowUtilsAudioTest, AudioDeviceIsFoundByItsFirst31CharactersWithItsPcmMode) {
  const AudioCase& c = GetParam();
  // DirectShow shortens the device's name to 31 characters.
  const std::string longName = "Microphone Array (Realtek High Definition Audio)";
  // The registered name ends just after "High ", while the lookup below passes the full name, so
  // the two match only if the lookup allows for the shortening.
  SetMicrophones({Device(QVString(longName.substr(0, 31)).GetUTF16String(),
                         {CapturePin({AudioMode(c.rate, c.bits, c.channels)})})});
  QVComPtr<IBaseFilter> filter;
  AM_MEDIA_TYPE* type = nullptr;
  QVComPtr<IPin> pin;
  EXPECT_EQ(c.expect, QVDShowUtils::GetAudioCaptureFilter(longName, &filter, &type, &pin));
  // The type and the pin have to stay null when no mode fits, and the cleanup at the end then
  // receives a null record.
  EXPECT_EQ(c.expect == S_OK, type != nullptr);
  EXPECT_EQ(c.expect == S_OK, static_cast<bool>(pin));
  DeleteMediaTypeRecord(type);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVDShowUtilsAudioTest, ::testing::ValuesIn(kAudioCases), qvtest::CaseName());

TEST_F(QVDShowUtilsTest, PinByCategorySkipsNotFoundAndStartsAfterThePreviousPin) {
  QVDShowPinDescription notFound = CapturePin({}, u"Unknown");
  // This pin comes first on the device, so a search that stopped at a "not found" category would
  // never reach pin A.
  notFound.categoryResult = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  QVDShowPinDescription preview = CapturePin({}, u"Preview");
  // The preview pin lies between A and B, so the search that starts after A must still compare
  // categories and not just take the next pin.
  preview.category = PIN_CATEGORY_PREVIEW;
  SetCameras({Device(u"cam", {notFound, CapturePin({}, u"A"), preview, CapturePin({}, u"B")})});
  QVComPtr<IBaseFilter> filter = BindDevice(CLSID_VideoInputDeviceCategory);
  ASSERT_TRUE(filter);

  QVComPtr<IPin> a = QVDShowUtils::GetPinByCategory(filter, PIN_CATEGORY_CAPTURE, nullptr);
  ASSERT_TRUE(a);
  PIN_INFO info{};
  a->QueryPinInfo(&info);
  EXPECT_EQ(u"A", info.achName);
  QVComPtr<IPin> b = QVDShowUtils::GetPinByCategory(filter, PIN_CATEGORY_CAPTURE, a);
  ASSERT_TRUE(b);
  b->QueryPinInfo(&info);
  EXPECT_EQ(u"B", info.achName);
  // B is the last capture pin, so a search after it yields a null pointer. A null filter gives the
  // same result and raises nothing.
  EXPECT_FALSE(QVDShowUtils::GetPinByCategory(filter, PIN_CATEGORY_CAPTURE, b));
  EXPECT_FALSE(QVDShowUtils::GetPinByCategory(nullptr, PIN_CATEGORY_CAPTURE, nullptr));

  // Pin names match regardless of case: "b" finds the pin called "B".
  EXPECT_EQ(b, QVDShowUtils::GetFirstPinByName(filter, u"b"));
  EXPECT_FALSE(QVDShowUtils::GetFirstPinByName(filter, u"C"));
}

TEST_F(QVDShowUtilsTest, PinWithoutPropertySetOrWithAFailingQueryThrows) {
  QVDShowPinDescription bare = CapturePin({}, u"Bare");
  bare.hasPropertySet = false;
  QVDShowPinDescription failing = CapturePin({}, u"Failing");
  failing.categoryResult = E_UNEXPECTED;
  // Both pins must raise an error, unlike the pin with ERROR_NOT_FOUND in the test above, which is
  // skipped.
  for (const QVDShowPinDescription& pin : {bare, failing}) {
    SetCameras({Device(u"cam", {pin})});
    QVComPtr<IBaseFilter> filter = BindDevice(CLSID_VideoInputDeviceCategory);
    ASSERT_TRUE(filter);
    QV_EXPECT_KEY(QVDShowUtils::GetPinByCategory(filter, PIN_CATEGORY_CAPTURE, nullptr), "kQVErrorInternal");
  }
  EXPECT_TRUE(Logged("directshow error: 0x8000ffff"));
}

TEST_F(QVDShowUtilsTest, ConnectDirectElseConnectFallsBackToAnUntypedConnection) {
  QVComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &graph));
  SetCameras({QVDShowDevices::SyntheticCamera()});
  Picked camera;
  PickVideo("a synthetic camera", QVCameraDeviceCapability::kRGB24, 640, 480, 30, &camera);
  ASSERT_EQ(S_OK, camera.result);
  QVComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, &renderer));
  graph->AddFilter(camera.filter, u"Video input filter");
  graph->AddFilter(renderer, u"Null renderer");
  QVComPtr<IPin> in = QVDShowUtils::GetFirstPinByName(renderer, u"In");

  QVDShowMediaTypeValue refused = QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, 100, 100, 24, 333333);
  // The 100x100 type does not fit the 640x480 camera. False means that the typed connection was
  // refused and the untyped one was used, while a complete failure raises an error, as the end of
  // this test shows.
  EXPECT_FALSE(QVDShowUtils::ConnectDirectElseConnect(graph, camera.pin, in, &refused.type));
  EXPECT_TRUE(Logged("WQVDShowUtils::ConnectDirectElseConnect, ConnectDirect failed with -2147220950."));
  // Disconnect on a filter graph releases only the pin it is given, so both ends have to be
  // disconnected before the next attempt.
  graph->Disconnect(camera.pin);
  graph->Disconnect(in);
  EXPECT_TRUE(QVDShowUtils::ConnectDirectElseConnect(graph, camera.pin, in, camera.type));
  graph->Disconnect(camera.pin);
  graph->Disconnect(in);

  // Two failures use up both the typed attempt and the untyped one that follows, which leaves
  // nothing to fall back on.
  QVDShowTesting::FailCallForTesting("ConnectDirect", E_UNEXPECTED, 2);
  QV_EXPECT_KEY(QVDShowUtils::ConnectDirectElseConnect(graph, camera.pin, in, camera.type), "kQVErrorInternal");
}

TEST_F(QVDShowUtilsTest, PropertyDialogsShowTheDevicePagesOrReportAMissingDevice) {
  SetCameras({QVDShowDevices::SyntheticCamera()});
  SetMicrophones({QVDShowDevices::SyntheticMicrophone()});
  EXPECT_EQ(S_OK, QVDShowUtils::ShowCameraDevicePropertiesDialog(nullptr, "a synthetic camera"));
  EXPECT_EQ(S_OK, QVDShowUtils::ShowAudioDevicePropertiesDialog(nullptr, "a synthetic microphone"));
  const auto calls = QVDShowTesting::CallsForTesting();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("OleCreatePropertyFrame a synthetic camera 1", calls[0]);
  EXPECT_EQ("OleCreatePropertyFrame a synthetic microphone 1", calls[1]);

  EXPECT_EQ(E_FAIL, QVDShowUtils::ShowCameraDevicePropertiesDialog(nullptr, "nobody"));
  EXPECT_TRUE(Logged("directshow error: 0x80004005"));
}

TEST_F(QVDShowUtilsTest, DeviceDescriptionOfTheImagingClass) {
  QVDShowDeviceDescription camera = QVDShowDevices::SyntheticCamera();
  SetCameras({camera});
  // The initial text shows that a successful lookup replaces what the string held.
  QVString description = "stale";
  EXPECT_EQ(S_OK, QVDShowUtils::GetDeviceDescription("a synthetic camera", description));
  EXPECT_EQ(QVString(camera.description), description);
  // The device name is compared with regard to case, so a capital "A" finds nothing. The result is
  // S_FALSE, which SUCCEEDED accepts, so callers have to compare with S_OK. The old description
  // must also be cleared.
  EXPECT_EQ(S_FALSE, QVDShowUtils::GetDeviceDescription("A synthetic camera", description));
  EXPECT_TRUE(description.IsEmpty());
}

TEST_F(QVDShowUtilsTest, RunningObjectTableRegistration) {
  QVComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &graph));
  DWORD registration = 0;
  ASSERT_EQ(S_OK, QVDShowUtils::AddToRot(graph, &registration));
  const auto calls = QVDShowTesting::CallsForTesting();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0u, calls[0].find("RotRegister FilterGraph "));
  EXPECT_NE(std::string::npos, calls[0].find(" pid "));
  // The length checks that both numbers are padded to eight digits: 12 + 12 + 8 + 5 + 8 = 45.
  EXPECT_EQ(45u, calls[0].size());  // "RotRegister " + "FilterGraph %08x pid %08x"
  QVDShowUtils::RemoveFromRot(registration);
  QVDShowTesting::SetRotAvailableForTesting(false);
  EXPECT_EQ(E_FAIL, QVDShowUtils::AddToRot(graph, &registration));
}

TEST_F(QVDShowUtilsTest, FindAudioFormatTakesTheHighestBitRateAllowed) {
  WAVEFORMATEX wanted{};
  wanted.nChannels = 2;
  wanted.wBitsPerSample = 16;
  wanted.nSamplesPerSec = 44100;
  // Asks for the size first and then for the data. The size is rounded up to whole 64-bit words to
  // keep the structure aligned, for example 90 bytes to 12 words. pbFormat points into this
  // buffer, so the rate is read before the buffer is released.
  auto bitRateOf = [](const QVComPtr<IWMStreamConfig>& config) {
    auto props = QueryInterface<IWMMediaProps>(config);
    DWORD size = 0;
    props->GetMediaType(nullptr, &size);
    std::vector<uint64_t> buffer((size + 7) / 8);
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
    props->GetMediaType(type, &size);
    return reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat)->nAvgBytesPerSec * 8;
  };
  QVComPtr<IWMStreamConfig> config;
  ASSERT_EQ(S_OK, QVDShowUtils::FindAudioFormat(WMMEDIASUBTYPE_WMAudioV8, &wanted, 170000, false, &config));
  EXPECT_EQ(160000u, bitRateOf(config));
  // With audio-video synchronisation, 160 kbit/s has too few blocks a second.
  ASSERT_EQ(S_OK, QVDShowUtils::FindAudioFormat(WMMEDIASUBTYPE_WMAudioV8, &wanted, 170000, true, &config));
  EXPECT_EQ(128000u, bitRateOf(config));
  wanted.nSamplesPerSec = 11025;
  EXPECT_EQ(E_INVALIDARG, QVDShowUtils::FindAudioFormat(WMMEDIASUBTYPE_WMAudioV8, &wanted, 170000, false, &config));
  // The valid rate is restored so that the next refusal can come only from the unknown subtype.
  wanted.nSamplesPerSec = 44100;
  EXPECT_EQ(E_INVALIDARG, QVDShowUtils::FindAudioFormat(FourCCSubtype("XXXX"), &wanted, 170000, false, &config));
}

TEST_F(QVDShowUtilsTest, AudioWriterProfileHasOnePcmStream) {
  QVComPtr<IBaseFilter> writer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfWriter, &writer));
  ASSERT_EQ(S_OK, QVDShowUtils::ConfigAudioASFWriter(writer, false));
  EXPECT_TRUE(QVDShowUtils::GetFirstPinByName(writer, u"Audio Input 01"));
  EXPECT_FALSE(QVDShowUtils::GetFirstPinByName(writer, u"Video Input 01"));
  // Starts as TRUE so that the check proves GetIndexMode wrote the FALSE passed to
  // ConfigAudioASFWriter.
  BOOL index = TRUE;
  QueryInterface<IConfigAsfWriter>(writer)->GetIndexMode(&index);
  EXPECT_FALSE(index);

  QVComPtr<IWMProfileManager> manager;
  ASSERT_EQ(S_OK, WMCreateProfileManager(&manager));
  QVComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, &profile));
  ASSERT_EQ(S_OK, QVDShowUtils::ConfigASFProfilePCMAudioStream(profile));
  QVComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(S_OK, profile->GetStream(0, &stream));
  DWORD size = 0;
  auto props = QueryInterface<IWMMediaProps>(stream);
  props->GetMediaType(nullptr, &size);
  // The format block follows the media type directly, and 18 bytes is a WAVEFORMATEX without extra
  // data.
  ASSERT_EQ(sizeof(WM_MEDIA_TYPE) + 18, size);
  std::vector<uint64_t> buffer((size + 7) / 8);
  auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  ASSERT_EQ(S_OK, props->GetMediaType(type, &size));
  EXPECT_EQ(MEDIASUBTYPE_PCM, type->subtype);
  EXPECT_EQ(2u, type->lSampleSize);
  WAVEFORMATEX wave;
  std::memcpy(&wave, type->pbFormat, sizeof(wave));
  // 176,400 bytes a second in blocks of 4 bytes make 44,100 blocks a second, which is 16-bit
  // stereo.
  EXPECT_EQ(176400u, wave.nAvgBytesPerSec);
  EXPECT_EQ(4, wave.nBlockAlign);

  // A filter that is not an ASF writer leaves the profile unapplied.
  QVComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, &renderer));
  // S_FALSE also passes a SUCCEEDED test, so only a comparison with S_OK tells a caller that the
  // profile was applied.
  EXPECT_EQ(S_FALSE, QVDShowUtils::ConfigAudioASFWriter(renderer, true));
}

TEST_F(QVDShowUtilsTest, GraphFilesAreNeverLoaded) {
  QVComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &graph));
  const auto path = qvtest::TempPath("saved.grf");
  // The file really exists, so the E_FAIL below is not caused by a wrong path.
  qvtest::WriteFileBytes(path, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_EQ(E_FAIL, QVDShowUtils::LoadGraphFile(graph, QVString(path.string()).GetBuffer()));
  std::vector<QVComPtr<IBaseFilter>> filters;
  graph->EnumFilters(&filters);
  EXPECT_TRUE(filters.empty());
}

TEST_F(QVDShowUtilsTest, DeleteMediaTypeFreesTheFormatAndKeepsTheRecord) {
  AM_MEDIA_TYPE type;
  MakeVideoInfoMediaType(&type, MEDIASUBTYPE_RGB24, 2, 2, 24, 333333);
  // The record itself lives on the stack, so only its format block may be freed. The pointer and
  // the size are cleared together, so a second call would find nothing to free.
  QVDShowUtils::DeleteMediaType(&type);
  EXPECT_EQ(nullptr, type.pbFormat);
  EXPECT_EQ(0u, type.cbFormat);
  EXPECT_EQ(MEDIATYPE_Video, type.majortype);
  // A null pointer has to be accepted; returning from the call is the whole check.
  QVDShowUtils::DeleteMediaType(nullptr);
}

}  // namespace
