// A talk recorded from the machine's own camera and microphone, on a machine that has
// neither: the microphone is a PCM of ALSA's `file` plugin that reads a known sound, the
// camera hands over raw pictures through a FIFO and is opened by the same code as a V4L2
// camera. The controller records on the real clock as the interface drives it; the project
// opens and plays, the console program publishes it, and ffprobe and ffmpeg read back what
// was recorded and published. Devices that go during a recording, and a camera another
// program holds, are told to the user.
#include "../TenarecCore/QVTNControllerFixture.h"
#include "ConsoleRun.h"

#include "shell/QVTNUICoreStrings.h"
#include "shell/QVTNUICoreUtils.h"

#include "AlsaFilePcm.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "TempFiles.h"

#include "QVLiveCapture.h"
#include "QVTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using qvtest::kPublishBaseName;
const char kCameraName[] = "Test FIFO camera";
constexpr int kRate = 44100;
constexpr int kWidth = 160, kHeight = 90;
constexpr size_t kPictureBytes = kWidth * kHeight * 3;

// Two seconds of a sweep from 300 to 3000 Hz, 16-bit stereo at 44,100 Hz: a sound whose
// every part is found in one place only.
std::vector<int16_t> Sweep() {
  std::vector<int16_t> samples(2 * kRate * 2);
  const double seconds = 2.0;
  for (int i = 0; i < 2 * kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double phase = 2.0 * M_PI * (300.0 * t + (3000.0 - 300.0) * t * t / (2.0 * seconds));
    samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(8000.0 * std::sin(phase));
  }
  return samples;
}

// Picture `i` of the camera: one grey level that changes from picture to picture.
std::vector<BYTE> Picture(int i) { return std::vector<BYTE>(kPictureBytes, static_cast<BYTE>(40 + (i * 5) % 180)); }

// A device behind a FIFO: a thread hands over piece i of `make` every `periodMs`, as a
// device would, while a reader has the FIFO open (a reader that goes and comes back gets
// the next pieces); after `pieces` pieces (kUntilGone: until Go or Stop) it closes its end:
// the device is gone. A device that stalls instead keeps its end open without writing
// until Stop.
class FifoDevice {
 public:
  enum class After { kGoes, kStalls };
  static constexpr int kUntilGone = -1;

  FifoDevice(fs::path path, int periodMs, int pieces, std::function<std::vector<BYTE>(int)> make,
             After after = After::kGoes)
      : m_path(std::move(path)) {
    EXPECT_EQ(0, mkfifo(m_path.c_str(), 0600)) << std::strerror(errno);
    if (after == After::kStalls) {
      // FFmpeg reads a file with a blocking read(), which a stalled device would hold up
      // past the recording's stop; its pipe protocol over a descriptor opened without
      // blocking waits the way a real device's input does and sees the stop. The read end
      // is open before the writer, which then never meets a FIFO without a reader.
      m_reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      EXPECT_GE(m_reader, 0) << std::strerror(errno);
    }
    m_thread = std::thread([=] { Run(periodMs, pieces, make, after); });
  }
  ~FifoDevice() {
    Stop();
    if (m_reader >= 0) close(m_reader);
  }
  // Where a capture input reads the device.
  std::string Url() const { return m_reader >= 0 ? "pipe:" + std::to_string(m_reader) : m_path.string(); }
  const fs::path& Path() const { return m_path; }
  // The pieces handed over whole so far.
  int Written() const { return m_written; }

  // The device goes now (unplugged): its end closes after the piece it is handing over.
  void Go() {
    m_gone = true;
    Release();
  }
  void Stop() {
    m_stop = true;
    Release();
  }

 private:
  void Release() {
    // A writer still waiting for its reader is let go.
    const int release = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
    if (m_thread.joinable()) m_thread.join();
    if (release >= 0) close(release);
  }

  bool More(int i, int pieces) const { return !m_stop && !m_gone && (pieces == kUntilGone || i < pieces); }

  void Run(int periodMs, int pieces, const std::function<std::vector<BYTE>(int)>& make, After after) {
    int i = 0;
    do {
      const int fd = open(m_path.c_str(), O_WRONLY);  // waits for the capture to open it
      if (fd < 0) return;
      fcntl(fd, F_SETFL, O_NONBLOCK);
      while (More(i, pieces)) {
        const std::vector<BYTE> piece = make(i);
        if (!WriteAll(fd, piece.data(), piece.size())) break;  // the reader went
        m_written = ++i;
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
      }
      while (after == After::kStalls && !m_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      close(fd);
    } while (More(i, pieces));
  }

  bool WriteAll(int fd, const BYTE* data, size_t size) {
    while (size > 0 && !m_stop && !m_gone) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      if (ready.revents & (POLLERR | POLLHUP)) return false;
      const ssize_t written = write(fd, data, size);
      if (written < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return false;
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
    return size == 0;
  }

  fs::path m_path;
  int m_reader = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_gone{false};
  std::atomic<int> m_written{0};
  std::thread m_thread;
};

QVDShowPinDescription CapturePin(QVDShowMediaTypeValue mode) {
  QVDShowCapabilityEntry entry;
  entry.type = std::move(mode);
  QVDShowPinDescription pin;
  pin.category = PIN_CATEGORY_CAPTURE;
  pin.capabilities = {entry};
  return pin;
}

// A camera of the machine as the V4L2 listing describes one, its pictures coming from
// `url` (a FIFO): RGB24 160 x 90 at 15 frames a second.
QVDShowDeviceDescription FifoCamera(const std::string& url) {
  QVDShowDeviceDescription camera;
  camera.friendlyName = QVString(kCameraName).GetUTF16String();
  camera.source = QVDShowDeviceSource::kV4L2;
  camera.devicePath = url;
  camera.inputFormat = "rawvideo";
  camera.pins = {CapturePin(QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, kWidth, kHeight, 24, 666666))};
  return camera;
}

// A microphone of the machine whose sound comes from the FIFO at `path` (16-bit stereo
// at 44,100 Hz), opened by the same code as an ALSA capture device.
QVDShowDeviceDescription FifoMicrophone(const fs::path& path) {
  QVDShowDeviceDescription microphone;
  microphone.friendlyName = u"Test FIFO microphone";
  microphone.description = u"Test FIFO microphone";
  microphone.source = QVDShowDeviceSource::kALSA;
  microphone.devicePath = path.string();
  microphone.inputFormat = "s16le";
  microphone.pins = {CapturePin(QVDShowMediaTypeValue::Audio(kRate, 16, 2))};
  return microphone;
}

std::vector<int16_t> WavSamples(const fs::path& path) {
  const std::string bytes = qvtest::ReadFileBytes(path);
  std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// Where `sound` (interleaved stereo) starts in `samples`, found by its first sample that is
// not silent; -1 when it is not there sample for sample.
long FindSound(const std::vector<int16_t>& samples, const std::vector<int16_t>& sound) {
  const auto leading = std::find_if(sound.begin(), sound.end(), [](int16_t s) { return s != 0; }) - sound.begin();
  const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) - samples.begin();
  const long at = static_cast<long>(first - leading);
  if (at < 0 || static_cast<size_t>(at) + sound.size() > samples.size()) return -1;
  return std::equal(sound.begin(), sound.end(), samples.begin() + at) ? at : -1;
}

bool AllSilent(std::vector<int16_t>::const_iterator from, std::vector<int16_t>::const_iterator to) {
  return std::all_of(from, to, [](int16_t s) { return s == 0; });
}

class MachineDevicesRecordingTest : public qvtest::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The real clock paces the devices, the screen recorder and the recording; the camera
    // is recorded by the installation's own encoder.
    QVTime::SetClockForTesting(nullptr);
    QVDShowTesting::SetUnpacedStreamingForTesting(false);
    QVTNCamCapture::SetEncoderFactoryForTesting(nullptr);
    // A FIFO whose reader went fails the device's write instead of ending the process.
    m_oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    if (m_camera) QVDShowTesting::HoldDeviceReadingForTesting(m_camera->Url(), false);
    m_controllers.clear();
    m_camera.reset();
    m_microphone.reset();
    unsetenv("ALSA_CONFIG_PATH");
    std::signal(SIGPIPE, m_oldPipeHandler);
    ControllerTest::TearDown();
  }

  // The machine's devices as the layer lists them, but for a camera over a FIFO that
  // hands over `pictures` pictures (kUntilGone: until it goes), then goes or stalls as `after`
  // says; the microphones are the configuration's (the ALSA file PCM when the test defined
  // it), unless `microphone` is given.
  void UseDevices(int pictures, const QVDShowDeviceDescription* microphone = nullptr,
                  FifoDevice::After after = FifoDevice::After::kGoes) {
    m_camera = std::make_unique<FifoDevice>(TempDir() / "camera.fifo", 66, pictures, &Picture, after);
    QVDShowDevices::ResetForTesting();
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {FifoCamera(m_camera->Url())});
    if (microphone != nullptr) {
      QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {*microphone});
    }
  }

  // The id of the first microphone the controller lists whose name holds `name`; -1.
  static int MicrophoneID(QVTN& controller, const std::string& name) {
    for (const auto& [id, listed] : controller.GetContext().GetAudioDevices()) {
      if (listed.GetUTF8String().find(name) != std::string::npos) return id;
    }
    return -1;
  }

  QVTNRecordingParams DeviceParams(int microphone) const {
    QVTNRecordingParams params = Params(true);
    params.m_cameraName = kCameraName;
    params.m_audioDeviceID = microphone;
    return params;
  }

  fs::path WorkingSound() const { return ProjectDir() / "mt" / "presentation_video.rdmp4" / "SubAudioData.wav"; }
  fs::path Sound() const { return ProjectDir() / "mt" / "presentation_video1" / "SubAudioData.wav"; }
  fs::path CameraVideo() const { return ProjectDir() / "mt" / "presenter_video1.wmv"; }

  // Something the test does once the recording's sound holds `seconds`, or once it holds
  // `seconds` more than when the screen's video started (its first picture shown live; the
  // sound starts first, while the screen recorder opens its writer).
  struct Cue {
    double seconds;
    std::function<void()> action;
    bool sinceTheVideo = false;
  };

  // How long a recording ran on the real clock, in seconds.
  struct Ran {
    double fromStart;  // from Start's call to End's return
    double recorded;   // from Start's return to End's call: the least the recording's clock
                       // ran, however late its media began
  };

  // Records with the prepared controller until its sound holds `seconds`, then ends it,
  // acting on each cue as its second comes (those of `seconds` or later right before the
  // end).
  Ran RecordUntilSound(QVTN& controller, double seconds, std::vector<Cue> cues = {}) {
    QVLivePicture screen;
    QVLivePictureAfter(QVLiveSource::kScreen, 0, std::chrono::milliseconds(0), &screen);
    const uint64_t screenBefore = screen.number;
    double soundAtTheVideo = -1.0;
    const auto started = Clock::now();
    controller.Start();
    const auto running = Clock::now();
    const auto limit = started + std::chrono::minutes(2);
    for (;;) {
      std::error_code error;
      uintmax_t bytes = 0;
      for (const fs::path& file : {WorkingSound(), fs::path(WorkingSound().string() + ".partial")}) {
        const uintmax_t size = fs::file_size(file, error);
        if (!error) bytes = std::max(bytes, size);
      }
      const double recorded = bytes > 44 ? static_cast<double>(bytes - 44) / (kRate * 4.0) : 0.0;
      if (soundAtTheVideo < 0 &&
          QVLivePictureAfter(QVLiveSource::kScreen, screenBefore, std::chrono::milliseconds(0), &screen)) {
        soundAtTheVideo = recorded;
      }
      for (Cue& cue : cues) {
        const double at = cue.seconds + (cue.sinceTheVideo ? soundAtTheVideo : 0.0);
        const bool due = (!cue.sinceTheVideo || soundAtTheVideo >= 0) && recorded >= at && at < seconds;
        if (cue.action && due) std::exchange(cue.action, nullptr)();
      }
      if (recorded >= seconds) break;
      if (Clock::now() > limit) {
        ADD_FAILURE() << "the recording's sound did not reach " << seconds << " s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (Cue& cue : cues) {
      if (cue.action) std::exchange(cue.action, nullptr)();
    }
    Ran ran;
    ran.recorded = std::chrono::duration<double>(Clock::now() - running).count();
    controller.End(&m_status);
    ran.fromStart = std::chrono::duration<double>(Clock::now() - started).count();
    return ran;
  }

  // The recording's clip and where it starts on the timeline (ms).
  static const QVTNClipEntry* RecordingClip(QVTN& controller, int* startMS) {
    int at = 0;
    for (const QVTNClipEntry& clip : controller.GetContext().GetClipEntries()) {
      if (clip.m_clipType == kClipTypeRecording) {
        *startMS = at;
        return &clip;
      }
      at += clip.LengthMS();
    }
    return nullptr;
  }

  std::unique_ptr<FifoDevice> m_camera;
  std::unique_ptr<FifoDevice> m_microphone;
  void (*m_oldPipeHandler)(int) = SIG_DFL;
};

// The highest normalised correlation of `reference` with `signal` (both mono) at the lags
// from `from` to `to` samples, and where it is.
double BestCorrelation(const std::vector<int16_t>& signal, const std::vector<int16_t>& reference,
                       long from, long to, long* at) {
  double best = 0.0;
  double referenceEnergy = 0.0;
  for (const int16_t r : reference) referenceEnergy += static_cast<double>(r) * r;
  for (long lag = std::max(0L, from); lag <= to; ++lag) {
    if (static_cast<size_t>(lag) + reference.size() > signal.size()) break;
    double product = 0.0;
    double energy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
      const double s = signal[static_cast<size_t>(lag) + i];
      product += s * reference[i];
      energy += s * s;
    }
    const double correlation = energy > 0 ? product / std::sqrt(energy * referenceEnergy) : 0.0;
    if (correlation > best) {
      best = correlation;
      *at = lag;
    }
  }
  return best;
}

double Rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 0.0;
  to = std::min(to, samples.size());
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST_F(MachineDevicesRecordingTest, ATalkFromTheMachinesCameraAndMicrophoneOpensPlaysAndPublishes) {
  const std::vector<int16_t> sweep = Sweep();
  qvtest::DefineAlsaFilePcm(TempDir() / "alsa", sweep);
  UseDevices(FifoDevice::kUntilGone);
  QVTN& controller = MakeController();

  // The lists the interface offers: the camera with its mode, the configuration's
  // microphone under its long name, and the built-in microphone last.
  const std::vector<QVCameraDevice>& cameras = controller.GetContext().GetCameraDevices();
  ASSERT_EQ(1u, cameras.size());
  EXPECT_EQ(kCameraName, cameras[0].m_name.GetUTF8String());
  ASSERT_EQ(1u, cameras[0].m_capabilities.size());
  EXPECT_EQ(kWidth, cameras[0].m_capabilities[0].m_width);
  const int microphone = MicrophoneID(controller, qvtest::kAlsaFilePcmName);
  ASSERT_GE(microphone, 0);
  EXPECT_EQ(std::string(qvtest::kAlsaFilePcmName) + " (" + qvtest::kAlsaFilePcm + ")",
            controller.GetContext().GetAudioDevices().at(microphone).GetUTF8String());
  EXPECT_EQ(0u, controller.GetContext().GetAudioDevices().rbegin()->second.GetUTF8String().rfind(
                    "a synthetic microphone", 0));

  controller.ReadyForCapture(DeviceParams(microphone));
  const double ran = RecordUntilSound(controller, 3.0).fromStart;
  EXPECT_EQ(std::vector<std::string>{}, m_host.exceptions);
  int startMS = 0;
  const QVTNClipEntry* clip = RecordingClip(controller, &startMS);
  ASSERT_NE(nullptr, clip);
  const int lengthMS = clip->LengthMS();
  const double seconds = lengthMS / 1000.0;
  // As long as the recording ran: on a machine too busy to keep up its last frames may end a
  // little before its sound, which the sound's check below allows as well.
  EXPECT_GE(seconds, 3.0 - 0.25);
  EXPECT_LE(seconds, ran + 0.1);

  // The project's sound is the microphone's, sample for sample, then its silence.
  const std::vector<int16_t> recorded = WavSamples(Sound());
  EXPECT_NEAR(seconds, recorded.size() / 2.0 / kRate, 0.25);
  const long at = FindSound(recorded, sweep);
  ASSERT_GE(at, 0) << "the sweep is in the project's sound";
  EXPECT_LT(at, kRate / 5) << "near the recording's start";
  EXPECT_TRUE(AllSilent(recorded.begin() + at + static_cast<long>(sweep.size()), recorded.end()));

  // The camera's pictures, in the order the camera gave them.
  const auto video = qvtest::ProbeStream(CameraVideo(), "v:0");
  EXPECT_EQ("wmv2", video.at("codec_name"));
  EXPECT_EQ(std::to_string(kWidth), video.at("width"));
  const std::vector<uint8_t> pictures = qvtest::DecodeAllFramesRGB(CameraVideo());
  const size_t frames = pictures.size() / kPictureBytes;
  EXPECT_GE(frames, static_cast<size_t>(seconds * 15 / 3)) << "a camera at 15 a second";
  EXPECT_TRUE(qvtest::DecodeErrors(CameraVideo()).empty());

  // The project opens in a new controller and both tracks play inside the recording.
  m_controllers.clear();
  QVTN& reopened = MakeController();
  reopened.OpenProject(QVString(ProjectDir().string()));
  EXPECT_TRUE(reopened.GetContext().HasPresenter());
  int reopenedStartMS = 0;
  ASSERT_NE(nullptr, RecordingClip(reopened, &reopenedStartMS));
  EXPECT_EQ(startMS, reopenedStartMS);
  EXPECT_TRUE(TracksPlayAt(startMS / 1000.0 + 1.5));
  m_controllers.clear();

  // Published by the console program: ffprobe reads the MP4, and its sound in the
  // recording's place is the sweep, at its level, and silence after it.
  const qvtest::ConsoleRun run = qvtest::RunConsole(
      TempDir(), {"--publish", "--project", ProjectDir().string()}, nullptr, TENAREC_CONSOLE_PROGRAM);
  ASSERT_EQ(0, run.status) << run.errors;
  const fs::path mp4 = DocumentsDir() / kPublishBaseName / "Talk" / "Talk.mp4";
  EXPECT_EQ("h264", qvtest::ProbeStream(mp4, "v:0")["codec_name"]);
  EXPECT_EQ("aac", qvtest::ProbeStream(mp4, "a:0")["codec_name"]);
  const std::string bytes = qvtest::RunTool("ffmpeg -v error -i " + qvtest::ShellQuoted(mp4) +
                                            " -map 0:a:0 -ac 1 -ar 44100 -f s16le -");
  std::vector<int16_t> published(bytes.size() / 2);
  std::memcpy(published.data(), bytes.data(), published.size() * 2);
  // The middle quarter second of the sweep, where the recording put it (a tenth of a
  // second either way for the encoder's delay).
  std::vector<int16_t> middle;
  for (size_t i = kRate * 2 / 2 - kRate / 8; i < kRate * 2 / 2 + kRate / 8; ++i) middle.push_back(sweep[2 * i]);
  const long expected = static_cast<long>(startMS) * kRate / 1000 + at / 2 + (kRate - kRate / 8);
  long found = 0;
  const double correlation = BestCorrelation(published, middle, expected - kRate / 10, expected + kRate / 10, &found);
  EXPECT_GT(correlation, 0.9) << "the published sound is the microphone's";
  const double level = Rms(published, static_cast<size_t>(found), static_cast<size_t>(found) + middle.size()) /
                       Rms(middle, 0, middle.size());
  EXPECT_NEAR(1.0, level, 0.25) << "at the level it was recorded";
  const size_t sweepEnd = static_cast<size_t>(found - (kRate - kRate / 8) + 2 * kRate);
  const size_t clipEnd = static_cast<size_t>(static_cast<long>(startMS + lengthMS) * kRate / 1000);
  EXPECT_LT(Rms(published, sweepEnd + kRate / 10, clipEnd - kRate / 10), 100.0) << "silence after it";
}

constexpr double kRecordedS = 3.0;  // each recording runs until its sound holds this
constexpr int kOnCue = FifoDevice::kUntilGone;

struct GoneCase {
  const char* name;
  bool camera;         // else the microphone goes
  bool recordsCamera;  // else the screen recorder records the microphone alone
  int pieces;          // pictures, or tenths of a second of sound, before it goes; kOnCue:
  double goesAtS;      // ... it goes once the recording's sound holds this (kRecordedS: as the stop comes)
  const char* key;     // what the user is told; null: nothing
  FifoDevice::After after = FifoDevice::After::kGoes;
};
QV_PRINT_CASE_NAME(GoneCase)

// The moments a device can go. A camera's reading thread is held back until a second after
// the recording's video started, as on a machine too busy to run it: its pictures reach the
// recording only then, never in the order of a quiet machine.
const GoneCase kGoneCases[] = {
    {"camera_gone_before_its_first_picture", true, true, 0, 0, "kQVTNNoCamera"},
    {"camera_gone_after_one_picture", true, true, 1, 0, "kQVTNNoCamera"},
    {"camera_gone_mid_recording", true, true, kOnCue, 1.5, "kQVTNNoCamera"},
    {"camera_gone_just_before_the_stop", true, true, kOnCue, kRecordedS, "kQVTNNoCamera"},
    // A camera whose pictures stop coming while it stays open (as one does whose reading
    // fell behind on a busy machine) has not gone: the user is told nothing.
    {"camera_stalled", true, true, 15, 0, nullptr, FifoDevice::After::kStalls},
    {"microphone_gone_before_its_first_sound", false, true, 0, 0, "kQVTNNoMic"},
    {"microphone_gone_after_one_block", false, true, 1, 0, "kQVTNNoMic"},
    {"microphone_gone_mid_recording", false, true, kOnCue, 1.5, "kQVTNNoMic"},
    {"microphone_gone_just_before_the_stop", false, true, kOnCue, kRecordedS, "kQVTNNoMic"},
    {"microphone_gone_beside_the_screen_alone", false, false, 10, 0, "kQVTNNoMic"},
};

class DeviceGoneTest : public MachineDevicesRecordingTest, public ::testing::WithParamInterface<GoneCase> {};

// A device goes (or stalls) during a recording: the recording ends as the user ends it and
// keeps everything, the device's part as it was until it went (then its last picture, or
// black, or silence), the other media whole; the user is told which device went.
TEST_P(DeviceGoneTest, TheRecordingKeepsWhatWasRecordedAndTheUserIsTold) {
  const GoneCase& c = GetParam();
  const std::vector<int16_t> sweep = Sweep();
  const std::vector<int16_t> second(sweep.begin(), sweep.begin() + 2 * kRate);
  std::unique_ptr<QVDShowDeviceDescription> fifoMicrophone;
  if (c.camera) {
    qvtest::DefineAlsaFilePcm(TempDir() / "alsa", second);
  } else {
    // The microphone's second, then silence.
    m_microphone = std::make_unique<FifoDevice>(TempDir() / "microphone.fifo", 100, c.pieces, [second](int i) {
      std::vector<BYTE> piece(kRate / 10 * 4, 0);
      if (i < 10) std::memcpy(piece.data(), reinterpret_cast<const BYTE*>(second.data()) + piece.size() * i, piece.size());
      return piece;
    });
    fifoMicrophone = std::make_unique<QVDShowDeviceDescription>(FifoMicrophone(m_microphone->Path()));
  }
  UseDevices(c.camera ? c.pieces : FifoDevice::kUntilGone, fifoMicrophone.get(), c.after);
  FifoDevice& gone = c.camera ? *m_camera : *m_microphone;
  std::vector<Cue> cues;
  if (c.camera) {
    QVDShowTesting::HoldDeviceReadingForTesting(m_camera->Url(), true);
    cues.push_back({1.0, [this] { QVDShowTesting::HoldDeviceReadingForTesting(m_camera->Url(), false); }, true});
  }
  if (c.pieces == kOnCue) cues.push_back({c.goesAtS, [&gone] { gone.Go(); }});
  QVTN& controller = MakeController();
  const int microphone = MicrophoneID(controller, c.camera ? qvtest::kAlsaFilePcmName : "Test FIFO microphone");
  ASSERT_GE(microphone, 0);
  QVTNRecordingParams params = DeviceParams(microphone);
  params.m_presenterCapture = c.recordsCamera;
  controller.ReadyForCapture(params);
  const Ran ran = RecordUntilSound(controller, kRecordedS, std::move(cues));
  const int delivered = gone.Written();

  const std::vector<std::string> told = c.key ? std::vector<std::string>{std::string(c.key) + ": "}
                                              : std::vector<std::string>{};
  if (c.goesAtS >= kRecordedS) {
    // Gone as the stop came: whichever reached the device's reading first decides.
    EXPECT_TRUE(m_host.exceptions.empty() || m_host.exceptions == told) << ::testing::PrintToString(m_host.exceptions);
  } else {
    EXPECT_EQ(told, m_host.exceptions);
  }
  int startMS = 0;
  const QVTNClipEntry* clip = RecordingClip(controller, &startMS);
  ASSERT_NE(nullptr, clip) << "the recording is in the project";
  const double seconds = clip->LengthMS() / 1000.0;
  // As long as the user recorded (to a quarter second: each medium ends on its own last
  // frame or block), not cut to the device's part.
  EXPECT_GE(seconds, ran.recorded - 0.25) << "not cut to the device's part";

  // The sound is the microphone's as far as it delivered it, sample for sample, then silence.
  const std::vector<int16_t> recorded = WavSamples(Sound());
  EXPECT_NEAR(seconds, recorded.size() / 2.0 / kRate, 0.25);
  const size_t heard = c.camera ? second.size() : std::min<size_t>(second.size(), delivered * kRate / 10 * 2);
  const std::vector<int16_t> sound(second.begin(), second.begin() + static_cast<long>(heard));
  if (heard == 0) {
    EXPECT_TRUE(AllSilent(recorded.begin(), recorded.end()));
  } else {
    const long at = FindSound(recorded, sound);
    ASSERT_GE(at, 0) << "the microphone's sound is kept";
    EXPECT_TRUE(AllSilent(recorded.begin() + at + static_cast<long>(sound.size()), recorded.end()));
  }

  if (!c.recordsCamera) return;
  const std::vector<double> times = qvtest::FrameTimes(CameraVideo());
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(0.0, times.front()) << "the camera's track begins with the recording";
  EXPECT_GE(times.back(), seconds - 0.2) << "the camera's track lasts as long as the recording (to its last period)";
  if (!c.camera) return;
  // The track ends on a picture the camera gave (the last it passed on: of a burst read
  // late only the first of a period is), or black when it gave none.
  const std::vector<uint8_t> last = qvtest::DecodeFrameRGB(CameraVideo(), static_cast<int>(times.size()) - 1);
  ASSERT_FALSE(last.empty());
  const int shown = last[last.size() / 2];
  if (delivered == 0) {
    EXPECT_LT(shown, 24) << "black";
  } else {
    bool given = false;
    for (int i = 0; i < delivered; ++i) given = given || std::abs(shown - Picture(i)[0]) <= 4;
    EXPECT_TRUE(given) << shown << " is a picture the camera gave";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceGoneTest, ::testing::ValuesIn(kGoneCases), qvtest::CaseName());

// A camera another program holds refuses the recording's start with the key that asks for
// it to be freed, and that key's text is what the user reads.
TEST_F(MachineDevicesRecordingTest, ACameraAnotherProgramHoldsIsToldAsSuchToTheUser) {
  qvtest::DefineAlsaFilePcm(TempDir() / "alsa", Sweep());
  UseDevices(FifoDevice::kUntilGone);
  QVDShowTesting::FailDeviceOpenForTesting(m_camera->Path().string(), EBUSY);
  QVTNRegisterAllApplicationStrings();
  QVTN& controller = MakeController();
  const int microphone = MicrophoneID(controller, qvtest::kAlsaFilePcmName);
  std::string shown;
  try {
    controller.ReadyForCapture(DeviceParams(microphone));
    ADD_FAILURE() << "the recording was readied";
  } catch (const QVTNException& e) {
    EXPECT_EQ("kQVTNCameraUsersByOtherApps", e.GetReason().GetUTF8String());
    ::testing::internal::CaptureStderr();
    QVTNUICoreUtils::ShowErrorMessage(nullptr, e, kQVTNAppModePublish);
    shown = ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ("Error: Ensure your Camera is not being used by other Applications\n\n", shown);
  EXPECT_EQ(QVTN::kIdle, controller.GetRecordingState());
}

}  // namespace
