// The filter graph, its states and events, the built-in devices, and the WAV chain.
#include "DShowFixture.h"
#include "dshow.h"

#include "QVFaultInjection.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Drives an in-process filter graph made fresh for each test and checks its states, completion
// codes, pin connections and the WAV bytes that reach the disk. The control and event pointers are
// two more interfaces of that one graph, so a call on either acts on the filters added through the
// graph pointer. Tests that stream bind a device, add the filters, connect pins by name from
// source to sink, and only then run. Both WAV tests share one recording helper and differ in
// whether a write fault is installed before it.
class QVDShowGraphTest : public qvtest::DShowFixture {
 protected:
  void SetUp() override {
    DShowFixture::SetUp();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &m_graph));
    m_control = QueryInterface<IMediaControl>(m_graph);
    m_events = QueryInterface<IMediaEventEx>(m_graph);
  }

  OAFilterState State() {
    // -1 is no valid state, so a GetState call that leaves the output unwritten cannot pass for
    // State_Stopped, which is 0.
    OAFilterState state = -1;
    m_control->GetState(0, &state);
    return state;
  }

  // One second of the synthetic microphone through WavDest into `path`, run until the
  // graph completes (`code`: how); the graph is left running.
  void RecordMicrophone(const std::string& path, long* code) {
    QVDShowDeviceDescription microphone = QVDShowDevices::SyntheticMicrophone();
    // The limit also ends the stream, which the wait without a timeout at the end of this helper
    // depends on.
    microphone.frameLimit = 10;  // ten blocks of 1/10 s
    // Has to come before BindDevice, which looks the device up by category.
    SetMicrophones({microphone});
    QVDShowTesting::SetUnpacedStreamingForTesting(true);
    QVComPtr<IBaseFilter> source = BindDevice(CLSID_AudioInputDeviceCategory);
    QVComPtr<IBaseFilter> wavDest;
    QVComPtr<IBaseFilter> fileWriter;
    // A failed ASSERT here returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavDest, &wavDest));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, &fileWriter));
    ASSERT_EQ(S_OK, QueryInterface<IFileSinkFilter>(fileWriter)->SetFileName(QVString(path).GetBuffer(), nullptr));
    m_graph->AddFilter(source, u"Audio input filter");
    m_graph->AddFilter(wavDest, u"WAV Dest");
    m_graph->AddFilter(fileWriter, u"Audio File Writer");
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(wavDest, u"In"), nullptr));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(wavDest, u"Out"), PinNamed(fileWriter, u"in"), nullptr));
    ASSERT_EQ(S_OK, m_control->Run());
    ASSERT_EQ(S_OK, m_events->WaitForCompletion(-1, code));
  }

  QVComPtr<IGraphBuilder> m_graph;
  QVComPtr<IMediaControl> m_control;
  QVComPtr<IMediaEventEx> m_events;
};

TEST_F(QVDShowGraphTest, BuiltInDevicesAreThereWithoutHardware) {
  const auto cameras = QVDShowDevices::Devices(CLSID_VideoInputDeviceCategory);
  ASSERT_FALSE(cameras.empty());
  // The synthetic device is last in its list, and devices of the machine may come before it, so
  // back() is used rather than front().
  const QVDShowDeviceDescription& camera = cameras.back();
  EXPECT_EQ(u"a synthetic camera", *camera.friendlyName);
  ASSERT_EQ(1u, camera.pins.size());
  ASSERT_EQ(2u, camera.pins[0].capabilities.size());
  const auto* hd = reinterpret_cast<const VIDEOINFOHEADER*>(camera.pins[0].capabilities[0].type.type.pbFormat);
  EXPECT_EQ(1280, hd->bmiHeader.biWidth);
  EXPECT_EQ(720, hd->bmiHeader.biHeight);
  // In units of 100 ns: 10,000,000 / 333,333 is about 30 frames a second.
  EXPECT_EQ(333333, hd->AvgTimePerFrame);
  EXPECT_EQ(MEDIASUBTYPE_RGB24, camera.pins[0].capabilities[1].type.type.subtype);

  const auto microphones = QVDShowDevices::Devices(CLSID_AudioInputDeviceCategory);
  ASSERT_FALSE(microphones.empty());
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(
      microphones.back().pins[0].capabilities[0].type.type.pbFormat);
  EXPECT_EQ(u"a synthetic microphone", *microphones.back().friendlyName);
  EXPECT_EQ(44100u, wave->nSamplesPerSec);
  EXPECT_EQ(16, wave->wBitsPerSample);
  EXPECT_EQ(2, wave->nChannels);
}

TEST_F(QVDShowGraphTest, EmptyCategoryAnswersFalseWithoutEnumerator) {
  SetCameras({});
  QVComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, &devices));
  QVComPtr<IEnumMoniker> monikers;
  // S_FALSE passes a SUCCEEDED check, so callers have to test the enumerator pointer or compare
  // with S_OK before using it.
  EXPECT_EQ(S_FALSE, devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0));
  EXPECT_FALSE(monikers);
}

TEST_F(QVDShowGraphTest, StatesFollowRunPauseStopAndSignalTheEventHandle) {
  HANDLE handle = nullptr;
  ASSERT_EQ(S_OK, m_events->GetEventHandle(&handle));
  // A timeout of 0 polls without blocking: nothing is signalled until the graph has run.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(handle, 0));
  EXPECT_EQ(State_Stopped, State());
  ASSERT_EQ(S_OK, m_control->Run());
  EXPECT_EQ(State_Running, State());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handle, 0));
  ASSERT_EQ(S_OK, m_control->Pause());
  EXPECT_EQ(State_Paused, State());
  ASSERT_EQ(S_OK, m_control->Stop());
  EXPECT_EQ(State_Stopped, State());
}

TEST_F(QVDShowGraphTest, HeldTransitionStaysIntermediate) {
  QVDShowTesting::HoldStateTransitionsForTesting(true);
  EXPECT_EQ(S_FALSE, m_control->Run());
  OAFilterState state = -1;
  // The wait ends after 100 ms with a success code that is not S_OK, and the state reported is
  // still the one before Run.
  EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, m_control->GetState(100, &state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(QVDShowGraphTest, ConnectionRefusesAModeTheCameraDoesNotOffer) {
  QVComPtr<IBaseFilter> camera = BindDevice(CLSID_VideoInputDeviceCategory);
  QVComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, &renderer));
  m_graph->AddFilter(camera, u"camera");
  m_graph->AddFilter(renderer, u"Null renderer");
  QVDShowMediaTypeValue odd = QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, 320, 200, 24, 333333);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED,
            m_graph->ConnectDirect(PinNamed(camera, u"Capture"), PinNamed(renderer, u"In"), &odd.type));
  // The same two pins connect now, so the refusal above must have left both unconnected. With no
  // type given, the camera's first capability is chosen, hence the width of 1280 below.
  EXPECT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(camera, u"Capture"), PinNamed(renderer, u"In"), nullptr));
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(S_OK, PinNamed(renderer, u"In")->ConnectionMediaType(&connected));
  EXPECT_EQ(1280, reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader.biWidth);
  // ConnectionMediaType hands the caller its own format block, which has to be freed here.
  FreeMediaType(connected);
}

TEST_F(QVDShowGraphTest, MicrophoneThroughWavDestWritesAPatchedRiffFile) {
  const std::string path = qvtest::TempPath("voice.wav").string();
  long code = 0;
  ASSERT_NO_FATAL_FAILURE(RecordMicrophone(path, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  // The file is read only after the stop, once the sizes in its header are final and it has its
  // own name.
  ASSERT_EQ(S_OK, m_control->Stop());

  const std::string bytes = qvtest::ReadFileBytes(path);
  // A 44-byte header, then one second of sound: 44100 samples x 2 channels x 2 bytes = 176400.
  ASSERT_EQ(44u + 176400u, bytes.size());
  uint32_t riffSize = 0;
  uint32_t dataSize = 0;
  std::memcpy(&riffSize, bytes.data() + 4, 4);
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  EXPECT_EQ(0, bytes.compare(0, 4, "RIFF"));
  EXPECT_EQ(0, bytes.compare(36, 4, "data"));
  EXPECT_EQ(176400u, dataSize);
  // The RIFF size leaves out its own first 8 bytes: 44 + 176400 - 8 = 36 + 176400.
  EXPECT_EQ(36u + 176400u, riffSize);
}

// A disk that fills up during a recording: the stop fails, but what reached the disk stays
// under the working name, its header as the recording began it.
TEST_F(QVDShowGraphTest, AFullDiskKeepsTheSoundWrittenBeforeIt) {
  const std::string path = qvtest::TempPath("voice.wav").string();
  // The budget covers the header and 70000 bytes of sound. At 17640 bytes a block, three blocks
  // end at 52920 and four at 70560, so the fault falls inside the fourth and the size check below
  // shows that even a part of a block is kept.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 44 + 70000,
                                             "voice.wav");
  long code = 0;
  ASSERT_NO_FATAL_FAILURE(RecordMicrophone(path, &code));
  // The wait itself still succeeds inside the helper; only the event code tells an abort from a
  // normal end.
  EXPECT_EQ(EC_ERRORABORT, code);
  EXPECT_TRUE(FAILED(m_control->Stop()));
  EXPECT_TRUE(Logged("No space left on device"));
  EXPECT_TRUE(Logged("what was written stays in '" + path + ".partial'"));
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::string bytes = qvtest::ReadFileBytes(path + ".partial");
  ASSERT_EQ(44u + 70000u, bytes.size());
  // Starts at 1 so that the 0 expected below can only have come from the file.
  uint32_t dataSize = 1;
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  EXPECT_EQ(0u, dataSize) << "the sizes a recording starts with";
}

TEST_F(QVDShowGraphTest, WriterFailureKeepsTheGraphStopped) {
  QVComPtr<IBaseFilter> writer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, &writer));
  m_graph->AddFilter(writer, u"file writer");
  // Setting the name succeeds even though the folder is missing, because the file is opened only
  // when the graph runs.
  ASSERT_EQ(S_OK, QueryInterface<IFileSinkFilter>(writer)->SetFileName(u"/nonexistent/folder/x.wav", nullptr));
  EXPECT_TRUE(FAILED(m_control->Run()));
  EXPECT_EQ(State_Stopped, State());
  EXPECT_TRUE(Logged("file writer: open '/nonexistent/folder/x.wav.partial'"));
}

}  // namespace
