// Capture from the machine's own devices, without a camera or a sound card: a microphone
// of ALSA's `file` plugin (a PCM over the `null` slave that reads known sound from a file,
// defined through ALSA_CONFIG_PATH) is listed and recorded from, its sound found in the
// WAV at the clock's length; a camera and a microphone opened through the same code as
// FFmpeg inputs over FIFOs deliver in order and, when the FIFO's writer goes, end with
// the device's error key (a camera that gave no picture with a black one at the stop, in
// each of its formats, whose live view shows its pictures in their colours); devices that
// cannot open give theirs; a V4L2 camera is tried where the machine has one.
#include "AlsaFilePcm.h"
#include "DShowFixture.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "dshow.h"

#include "QVLiveCapture.h"
#include "QVTime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRate = 44100;

uint64_t NowNS100() { return QVGetTickCountSinceAppStartTimeNS100(); }

// Waits until `done` holds, for at most 30 s of the clock.
template <typename Predicate>
bool WaitFor(Predicate done) {
  const uint64_t until = NowNS100() + 300000000ull;
  while (!done()) {
    if (NowNS100() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<int16_t> Tone() { return qvtest::AlsaTestTone(); }

std::vector<int16_t> WavSamples(const std::string& path) {
  const std::string bytes = qvtest::ReadFileBytes(path);
  std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

class MachineDevicesTest : public qvtest::DShowFixture {
 protected:
  void SetUp() override {
    DShowFixture::SetUp();
    QVDShowTakeDeviceError();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &m_graph));
    m_control = QueryInterface<IMediaControl>(m_graph);
  }
  void TearDown() override {
    if (m_control) m_control->Stop();
    if (m_writer.joinable()) m_writer.join();
    unsetenv("ALSA_CONFIG_PATH");
    DShowFixture::TearDown();
  }

  static QVDShowDeviceDescription Machine(QVDShowDeviceSource source, const std::string& path,
                                          const std::string& format, QVDShowCapabilityEntry mode) {
    QVDShowDeviceDescription device = Device(u"a machine device", {CapturePin({std::move(mode)})});
    device.source = source;
    device.devicePath = path;
    device.inputFormat = format;
    return device;
  }

  // The device's capture pin into a file writer (through WavDest for sound).
  void Connect(const QVDShowDeviceDescription& device, const std::string& path) {
    const bool video = device.pins[0].capabilities[0].type.type.majortype == MEDIATYPE_Video;
    const GUID category = video ? CLSID_VideoInputDeviceCategory : CLSID_AudioInputDeviceCategory;
    QVDShowDevices::SetDevicesForTesting(category, {device});
    QVComPtr<IBaseFilter> source = BindDevice(category);
    QVComPtr<IBaseFilter> writer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, &writer));
    ASSERT_EQ(S_OK, QueryInterface<IFileSinkFilter>(writer)->SetFileName(QVString(path).GetBuffer(), nullptr));
    m_graph->AddFilter(source, u"source");
    m_graph->AddFilter(writer, u"writer");
    if (video) {
      ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(writer, u"in"), nullptr));
      return;
    }
    QVComPtr<IBaseFilter> wavDest;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavDest, &wavDest));
    m_graph->AddFilter(wavDest, u"WAV Dest");
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(wavDest, u"In"), nullptr));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(wavDest, u"Out"), PinNamed(writer, u"in"), nullptr));
  }

  // A FIFO whose writer thread hands over `chunks` pieces made by `make`, one every
  // `periodMs` (as a device would), then closes it.
  std::string Fifo(int chunks, int periodMs, std::function<std::vector<BYTE>(int)> make) {
    const std::string path = qvtest::TempPath("device.fifo").string();
    EXPECT_EQ(0, mkfifo(path.c_str(), 0600)) << std::strerror(errno);
    m_writer = std::thread([=] {
      const int fd = open(path.c_str(), O_WRONLY);  // waits for the capture to open it
      for (int i = 0; fd >= 0 && i < chunks; ++i) {
        const std::vector<BYTE> chunk = make(i);
        if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
      }
      if (fd >= 0) close(fd);
    });
    return path;
  }

  QVComPtr<IGraphBuilder> m_graph;
  QVComPtr<IMediaControl> m_control;
  std::thread m_writer;
};

TEST_F(MachineDevicesTest, ListsTheConfiguredCapturePcmBeforeTheSyntheticMicrophone) {
  const std::vector<int16_t> tone = Tone();
  qvtest::DefineAlsaFilePcm(qvtest::TempPath("alsa"), tone);
  const std::vector<QVDShowDeviceDescription> devices =
      QVDShowDevices::Devices(CLSID_AudioInputDeviceCategory);
  auto named = std::find_if(devices.begin(), devices.end(),
                            [](const auto& d) { return d.devicePath == qvtest::kAlsaFilePcm; });
  ASSERT_NE(devices.end(), named) << "the file PCM is listed";
  EXPECT_EQ(QVString(qvtest::kAlsaFilePcmName).GetUTF16String(), named->friendlyName.value_or(u""));
  EXPECT_EQ(QVDShowDeviceSource::kALSA, named->source);
  EXPECT_EQ(u"a synthetic microphone", devices.back().friendlyName.value_or(u""));
  EXPECT_TRUE(std::none_of(devices.begin(), devices.end(),
                           [](const auto& d) { return d.devicePath == "null"; }));
}

// The tone comes out as it went in, then the silence of the device after the file's end,
// and the WAV lasts as long as the capture ran by the clock.
TEST_F(MachineDevicesTest, MicrophoneOfTheAlsaFilePluginRecordsItsSoundAtTheClocksLength) {
  const std::vector<int16_t> tone = Tone();
  qvtest::DefineAlsaFilePcm(qvtest::TempPath("alsa"), tone);
  const std::string wav = qvtest::TempPath("microphone.wav").string();
  QVDShowDeviceDescription microphone = QVDShowDevices::ProbeALSACaptureDevices().back();
  ASSERT_EQ(qvtest::kAlsaFilePcm, microphone.devicePath);
  Connect(microphone, wav);
  const uint64_t before = NowNS100();
  ASSERT_EQ(S_OK, m_control->Run());
  const uint64_t running = NowNS100();
  WaitFor([&] { return NowNS100() >= running + 16000000; });  // 1.6 s
  const uint64_t stopping = NowNS100();
  ASSERT_EQ(S_OK, m_control->Stop());
  const uint64_t after = NowNS100();

  const std::vector<int16_t> samples = WavSamples(wav);
  const double seconds = samples.size() / 2.0 / kRate;
  EXPECT_GE(seconds, (stopping - running) / 1e7 - 0.01);
  EXPECT_LE(seconds, (after - before) / 1e7 + 0.01);
  ASSERT_GE(samples.size(), tone.size());
  // The device's first sound opens the recording, unless the capture fell behind at its
  // start and that time became silence first.
  const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(samples.end(), first);
  const size_t offset = static_cast<size_t>(first - samples.begin()) - 2;  // the tone starts at 0
  ASSERT_LE(offset + tone.size(), samples.size());
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), samples.begin() + static_cast<std::ptrdiff_t>(offset)))
      << "the tone is recorded sample for sample";
  const auto loud = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(offset + tone.size()),
                                samples.end(), [](int16_t s) { return s != 0; });
  EXPECT_EQ(samples.end(), loud) << "silence after the tone, but at " << (loud - samples.begin())
                                 << " of " << samples.size() << " offset " << offset;
  EXPECT_EQ("", QVDShowTakeDeviceError());
}

// A camera through the same opening code as V4L2's, over a FIFO of raw pictures twice as
// fast as the connection wants: the frames come in the device's order, one per period. When
// the FIFO's writer goes the camera is gone: the user's key is left, and its last picture
// comes once more at the stop, so that its track lasts as long as the recording.
TEST_F(MachineDevicesTest, CameraInputDeliversItsFramesInOrderAndItsLastPictureUntilTheStop) {
  constexpr int kWidth = 32, kHeight = 24;
  constexpr size_t kFrameBytes = kWidth * kHeight * 3;
  const std::string fifo = Fifo(40, 25, [](int i) { return std::vector<BYTE>(kFrameBytes, static_cast<BYTE>(i * 6)); });
  const std::string file = qvtest::TempPath("camera.raw").string();
  Connect(Machine(QVDShowDeviceSource::kV4L2, fifo, "rawvideo",
                  Mode(MEDIASUBTYPE_RGB24, kWidth, kHeight, 500000)), file);  // 20 fps
  ASSERT_EQ(S_OK, m_control->Run());
  const uint64_t running = NowNS100();
  ASSERT_TRUE(WaitFor([&] { return QVDShowTakeDeviceError() == "kQVTNNoCamera"; }))
      << "the FIFO's end is the camera's";
  const uint64_t ended = NowNS100();
  WaitFor([&] { return NowNS100() >= ended + 2000000; });  // a few periods later
  ASSERT_EQ(S_OK, m_control->Stop());
  const std::string bytes = qvtest::ReadFileBytes(file);
  ASSERT_EQ(0u, bytes.size() % kFrameBytes);
  const size_t frames = bytes.size() / kFrameBytes;
  ASSERT_GE(frames, 6u) << "what the camera delivered is kept, and its last picture at the stop";
  EXPECT_LE(frames - 1, (ended - running) / 500000 + 1) << "no more than one frame a period";
  for (size_t i = 1; i + 1 < frames; ++i) {
    EXPECT_LT(static_cast<BYTE>(bytes[(i - 1) * kFrameBytes]), static_cast<BYTE>(bytes[i * kFrameBytes]));
  }
  EXPECT_EQ(bytes.substr((frames - 2) * kFrameBytes, kFrameBytes), bytes.substr((frames - 1) * kFrameBytes));
}

struct CameraFormat {
  const char* name;
  GUID subtype;
  int bitCount;
  const char* input;        // FFmpeg's input format of the FIFO
  const char* pixelFormat;  // FFmpeg's name of the picture's format; null for MJPEG
};
QV_PRINT_CASE_NAME(CameraFormat)

const CameraFormat kCameraFormats[] = {
    {"rgb24", MEDIASUBTYPE_RGB24, 24, "rawvideo", "bgr24"},
    {"rgb32", MEDIASUBTYPE_RGB32, 32, "rawvideo", "bgr0"},
    {"yuy2", MEDIASUBTYPE_YUY2, 16, "rawvideo", "yuyv422"},
    {"uyvy", FourCCSubtype("UYVY"), 16, "rawvideo", "uyvy422"},
    {"yvyu", FourCCSubtype("YVYU"), 16, "rawvideo", "yvyu422"},
    {"i420", MEDIASUBTYPE_I420, 12, "rawvideo", "yuv420p"},
    {"nv12", FourCCSubtype("NV12"), 12, "rawvideo", "nv12"},
    {"mjpeg", MEDIASUBTYPE_MJPG, 24, "mjpeg", nullptr},
};

class CameraGoneBeforeItsFirstPictureTest : public MachineDevicesTest,
                                            public ::testing::WithParamInterface<CameraFormat> {};

// A camera whose FIFO closes before it hands over a picture is gone, and at the stop its
// track still gets its one picture, black in the connection's format (a JPEG picture for
// MJPEG), as ffmpeg reads it.
TEST_P(CameraGoneBeforeItsFirstPictureTest, GivesABlackPictureAtTheStop) {
  const CameraFormat& c = GetParam();
  constexpr int kWidth = 32, kHeight = 24;
  const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * c.bitCount / 8;
  const std::string fifo = Fifo(0, 25, [](int) { return std::vector<BYTE>(); });
  const std::string file = qvtest::TempPath("camera.raw").string();
  Connect(Machine(QVDShowDeviceSource::kV4L2, fifo, c.input,
                  Mode(c.subtype, kWidth, kHeight, 500000, c.bitCount)), file);
  ASSERT_EQ(S_OK, m_control->Run());
  ASSERT_TRUE(WaitFor([&] { return QVDShowTakeDeviceError() == "kQVTNNoCamera"; }));
  ASSERT_EQ(S_OK, m_control->Stop());
  const std::string bytes = qvtest::ReadFileBytes(file);
  ASSERT_FALSE(bytes.empty()) << "a picture at the stop";
  if (c.pixelFormat != nullptr) {
    ASSERT_EQ(frameBytes, bytes.size()) << "one picture of the connection's size";
  }
  const std::string input = c.pixelFormat != nullptr
                                ? "-f rawvideo -pix_fmt " + std::string(c.pixelFormat) + " -video_size " +
                                      std::to_string(kWidth) + "x" + std::to_string(kHeight)
                                : std::string("-f mjpeg");
  const std::string rgb = qvtest::RunTool("ffmpeg -v error " + input + " -i " + qvtest::ShellQuoted(file) +
                                          " -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(static_cast<size_t>(kWidth) * kHeight * 3, rgb.size()) << "one picture of the camera's size";
  EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](char v) { return static_cast<uint8_t>(v) <= 2; }))
      << "black";
}

INSTANTIATE_TEST_SUITE_P(Formats, CameraGoneBeforeItsFirstPictureTest, ::testing::ValuesIn(kCameraFormats),
                         qvtest::CaseName());

class CameraLiveViewTest : public MachineDevicesTest, public ::testing::WithParamInterface<CameraFormat> {};

// The live view shows a camera's picture in its colours whatever the camera's format: a
// camera over a FIFO hands over a picture red on its left half and blue on its right (made
// by ffmpeg in the format), and the view's first picture of it shows them so. An MJPEG
// picture is shown as the JPEG it is; ffmpeg reads it back here.
TEST_P(CameraLiveViewTest, ShowsThePictureInItsColours) {
  const CameraFormat& c = GetParam();
  constexpr int kWidth = 32, kHeight = 24;
  const std::string encoding = c.pixelFormat != nullptr
                                   ? "-f rawvideo -pix_fmt " + std::string(c.pixelFormat)
                                   : std::string("-c:v mjpeg -f mjpeg");
  const std::string frame = qvtest::RunTool(
      "ffmpeg -v error -f lavfi -i 'color=c=red:s=16x24[l];color=c=blue:s=16x24[r];[l][r]hstack' "
      "-frames:v 1 " + encoding + " -");
  ASSERT_FALSE(frame.empty());
  QVLivePicture live;
  QVLivePictureAfter(QVLiveSource::kCamera, 0, std::chrono::milliseconds(0), &live);
  const uint64_t before = live.number;
  const std::string fifo = Fifo(20, 25, [&](int) { return std::vector<BYTE>(frame.begin(), frame.end()); });
  Connect(Machine(QVDShowDeviceSource::kV4L2, fifo, c.input,
                  Mode(c.subtype, kWidth, kHeight, 500000, c.bitCount)),
          qvtest::TempPath("camera.raw").string());
  ASSERT_EQ(S_OK, m_control->Run());
  ASSERT_TRUE(QVLivePictureAfter(QVLiveSource::kCamera, before, std::chrono::seconds(30), &live))
      << "the live view shows the camera";
  ASSERT_TRUE(WaitFor([&] { return QVDShowTakeDeviceError() == "kQVTNNoCamera"; }));
  ASSERT_EQ(S_OK, m_control->Stop());

  std::string bgra(live.bgra.begin(), live.bgra.end());
  if (!live.jpeg.empty()) {
    const std::string jpeg = qvtest::TempPath("live.jpg").string();
    std::ofstream(jpeg, std::ios::binary).write(reinterpret_cast<const char*>(live.jpeg.data()),
                                                static_cast<std::streamsize>(live.jpeg.size()));
    bgra = qvtest::RunTool("ffmpeg -v error -i " + qvtest::ShellQuoted(jpeg) + " -f rawvideo -pix_fmt bgra -");
  }
  ASSERT_EQ(static_cast<size_t>(kWidth) * kHeight * 4, bgra.size()) << "a picture of the camera's size";
  // Blue, green, red of a pixel of the middle row, each near full (1) or none (0).
  const auto colour = [&](int x) {
    std::string shown;
    for (int channel = 0; channel < 3; ++channel) {
      const auto value = static_cast<uint8_t>(bgra[(static_cast<size_t>(kHeight / 2) * kWidth + x) * 4 + channel]);
      shown += value >= 200 ? '1' : value <= 55 ? '0' : '?';
    }
    return shown;
  };
  EXPECT_EQ("001", colour(4)) << "red on the left";
  EXPECT_EQ("100", colour(kWidth - 5)) << "blue on the right";
}

INSTANTIATE_TEST_SUITE_P(Formats, CameraLiveViewTest, ::testing::ValuesIn(kCameraFormats), qvtest::CaseName());

// The microphone through the same code, over a FIFO of sound whose writer goes after half a
// second: its sound is kept, the user's key is left, and silence follows up to the stop.
TEST_F(MachineDevicesTest, MicrophoneThatGoesMidRecordingKeepsItsSoundThenSilenceAndSaysSo) {
  const std::vector<int16_t> tone = Tone();
  const std::string fifo = Fifo(5, 100, [&](int i) {
    const BYTE* from = reinterpret_cast<const BYTE*>(tone.data()) + i * 17640;
    return std::vector<BYTE>(from, from + 17640);  // 1/10 s
  });
  const std::string wav = qvtest::TempPath("microphone.wav").string();
  Connect(Machine(QVDShowDeviceSource::kALSA, fifo, "s16le", AudioMode(kRate, 16, 2)), wav);
  ASSERT_EQ(S_OK, m_control->Run());
  const uint64_t running = NowNS100();
  ASSERT_TRUE(WaitFor([&] { return QVDShowTakeDeviceError() == "kQVTNNoMic"; }));
  const uint64_t gone = NowNS100();
  WaitFor([&] { return NowNS100() >= gone + 5000000; });  // half a second of silence
  const uint64_t stopping = NowNS100();
  ASSERT_EQ(S_OK, m_control->Stop());
  const std::vector<int16_t> samples = WavSamples(wav);
  EXPECT_GE(samples.size() / 2.0 / kRate, (stopping - running) / 1e7 - 0.01) << "as long as the clock ran";
  const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
  ASSERT_LE(static_cast<size_t>(first - samples.begin()) + kRate, samples.size());
  const auto from = first - 2;  // the tone starts at 0
  EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + kRate, from)) << "the device's half second";
  EXPECT_TRUE(std::all_of(from + kRate, samples.end(), [](int16_t s) { return s == 0; }))
      << "silence after the device went";
}

struct OpenCase {
  const char* name;
  QVDShowDeviceSource source;
  const char* path;
  const char* format;
  bool video;
  GUID subtype;
  const char* key;
  int openError;  // the open fails with this errno (0: as the device answers)
};
QV_PRINT_CASE_NAME(OpenCase)

const OpenCase kOpenCases[] = {
    {"missing_camera", QVDShowDeviceSource::kV4L2, "/dev/video-none", "", true, MEDIASUBTYPE_RGB24,
     "kQVTNNoCamera", 0},
    {"camera_mode_without_a_pixel_format", QVDShowDeviceSource::kV4L2, "/dev/null", "rawvideo", true,
     FourCCSubtype("YV12"), "kQVTNNoCamera", 0},
    {"camera_another_program_holds", QVDShowDeviceSource::kV4L2, "/dev/video-held", "", true,
     MEDIASUBTYPE_RGB24, "kQVTNCameraUsersByOtherApps", EBUSY},
    {"missing_microphone", QVDShowDeviceSource::kALSA, "tenarec_no_such_pcm", "", false, GUID{},
     "kQVTNNoMic", 0},
    {"microphone_another_program_holds", QVDShowDeviceSource::kALSA, "hw:7,0", "", false, GUID{},
     "kQVTNNoMic", EBUSY},
};

class DeviceThatCannotOpenTest : public MachineDevicesTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DeviceThatCannotOpenTest, FailsTheRunWithItsKey) {
  const OpenCase& c = GetParam();
  if (c.openError != 0) QVDShowTesting::FailDeviceOpenForTesting(c.path, c.openError);
  Connect(Machine(c.source, c.path, c.format,
                  c.video ? Mode(c.subtype, 32, 24, 333333, 12) : AudioMode(kRate, 16, 2)),
          qvtest::TempPath("out.raw").string());
  EXPECT_TRUE(FAILED(m_control->Run()));
  EXPECT_EQ(c.key, QVDShowTakeDeviceError());
  EXPECT_EQ("", QVDShowTakeDeviceError()) << "taken once";
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceThatCannotOpenTest, ::testing::ValuesIn(kOpenCases),
                         qvtest::CaseName());

TEST(DeviceErrorKeyTest, BusyCameraAsksToFreeItAndEveryOtherFailureSaysTheDeviceIsMissing) {
  EXPECT_EQ("kQVTNCameraUsersByOtherApps", QVDShowDeviceErrorKey(true, EBUSY));
  EXPECT_EQ("kQVTNNoCamera", QVDShowDeviceErrorKey(true, ENODEV));
  EXPECT_EQ("kQVTNNoCamera", QVDShowDeviceErrorKey(true, EINVAL));
  EXPECT_EQ("kQVTNNoMic", QVDShowDeviceErrorKey(false, EBUSY));
  EXPECT_EQ("kQVTNNoMic", QVDShowDeviceErrorKey(false, ENODEV));
}

TEST_F(MachineDevicesTest, V4L2CameraRecordsFramesOfItsFirstMode) {
  std::vector<QVDShowDeviceDescription> cameras = QVDShowDevices::ProbeV4L2Cameras();
  if (cameras.empty() || cameras[0].pins.empty() || cameras[0].pins[0].capabilities.empty()) {
    GTEST_SKIP() << "this machine has no V4L2 camera (/dev/video*) to capture from";
  }
  const std::string file = qvtest::TempPath("camera.raw").string();
  Connect(cameras[0], file);
  ASSERT_EQ(S_OK, m_control->Run()) << QVDShowTakeDeviceError();
  ASSERT_TRUE(WaitFor([&] { return qvtest::ReadFileBytes(file).size() > 0 || !QVDShowTakeDeviceError().empty(); }));
  ASSERT_EQ(S_OK, m_control->Stop());
  EXPECT_GT(qvtest::ReadFileBytes(file).size(), 0u);
}

}  // namespace
