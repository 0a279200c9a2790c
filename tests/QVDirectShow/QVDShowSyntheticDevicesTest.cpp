// The synthetic camera and microphone on the foundation's tick clock: exactly one frame or
// block for each period the clock passes (and the part of a block until a stop), and the
// microphone playing the WAV file named for it, converted to the capture format, or its
// tone without one.
#include "DShowFixture.h"
#include "NamedCases.h"
#include "SquareWave.h"
#include "WavBytes.h"
#include "dshow.h"

#include "QVTime.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Test time in units of 100 ns. It moves only where a test adds to it, so the number of frames due
// does not depend on how fast the machine runs. It is atomic so that another thread may read it
// through the clock hook while a test moves it on.
std::atomic<uint64_t> gNowNS100{0};
// The clock starts at 50 s rather than 0: a device that counted periods from zero instead of from
// its own start would have 500 of them due at once, and the exact counts below would fail.
constexpr uint64_t kStartNS100 = 500000000;
constexpr REFERENCE_TIME kFramePeriod = 1000000;  // 100 ms
constexpr REFERENCE_TIME kBlockPeriod = 1000000;  // the microphone's blocks of 1/10 s
// One RGB24 picture of 16x8 is 384 bytes. A row of 48 bytes is already a multiple of 4, so no row
// padding enters the count.
constexpr size_t kFrameBytes = 16 * 8 * 3;
// 44,100 Hz for 1/10 s. A frame here is one left and one right sample, hence the further factor of
// 2 wherever samples are counted.
constexpr size_t kBlockFrames = 4410;

class SyntheticDevicesTest : public qvtest::DShowFixture {
 protected:
  void SetUp() override {
    DShowFixture::SetUp();
    gNowNS100 = kStartNS100;
    // The hook goes in before the graph and its filters exist, so nothing in them can take a start
    // time from another clock.
    QVTime::SetClockForTesting([] { return gNowNS100.load(); });
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &m_graph));
    m_control = QueryInterface<IMediaControl>(m_graph);
  }
  void TearDown() override {
    // Null when an assertion in SetUp failed before the query; gtest still runs TearDown then.
    if (m_control) {
      // A test that left early may have a running graph. It is stopped while the test clock is
      // still in place, so that time does not jump under it.
      m_control->Stop();
    }
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run after this one.
    unsetenv("TENAREC_MICROPHONE_FILE");
    QVTime::SetClockForTesting({});
    DShowFixture::TearDown();
  }

  // The device's capture pin straight into a file writer (through WavDest for sound).
  void Connect(const GUID& category, const std::string& path) {
    // A failed ASSERT returns from this helper alone; the calling test goes on with a graph that
    // is only partly connected.
    QVComPtr<IBaseFilter> source = BindDevice(category);
    QVComPtr<IBaseFilter> writer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, &writer));
    ASSERT_EQ(S_OK, QueryInterface<IFileSinkFilter>(writer)->SetFileName(QVString(path).GetBuffer(), nullptr));
    m_graph->AddFilter(source, u"source");
    m_graph->AddFilter(writer, u"writer");
    // Pictures go to the writer without a container, which lets a test work out the frame count
    // from the file's size alone.
    if (category == CLSID_VideoInputDeviceCategory) {
      ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(writer, u"in"), nullptr));
      return;
    }
    QVComPtr<IBaseFilter> wavDest;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavDest, &wavDest));
    m_graph->AddFilter(wavDest, u"WAV Dest");
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(wavDest, u"In"), nullptr));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(wavDest, u"Out"), PinNamed(writer, u"in"), nullptr));
  }

  // Records the built-in microphone for `blocks` periods of the test clock; the samples of
  // the WAV file it wrote (44,100 Hz stereo).
  std::vector<int16_t> RecordMicrophone(double blocks) {
    const std::string path = qvtest::TempPath("microphone.wav").string();
    Connect(CLSID_AudioInputDeviceCategory, path);
    EXPECT_EQ(S_OK, m_control->Run());
    // A fraction is allowed: 2.5 blocks move the clock by 2,500,000 units, a quarter of a second.
    gNowNS100 += static_cast<uint64_t>(blocks * kBlockPeriod);
    // The file is read only after the stop, since stopping is what hands over the sound still due,
    // including a part of a block.
    EXPECT_EQ(S_OK, m_control->Stop());
    const std::string bytes = qvtest::ReadFileBytes(path);
    // 44 bytes is the canonical WAV header, which the code skips without parsing. ADD_FAILURE
    // stands in for ASSERT, which cannot be used in a function that returns a value.
    if (bytes.size() < 44) {
      ADD_FAILURE() << "no WAV file";
      return {};
    }
    // Left and right samples alternate, so the vector's size is twice the number of sound frames.
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    if (!samples.empty()) {
      std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    }
    return samples;
  }

  QVComPtr<IGraphBuilder> m_graph;
  QVComPtr<IMediaControl> m_control;
};

struct FramesCase {
  const char* name;
  std::vector<int> steps;  // periods the clock moves on, one step after the other
  size_t frames;
};
QV_PRINT_CASE_NAME(FramesCase)

const FramesCase kFramesCases[] = {
    {"no_period_no_frame", {}, 0},
    {"one_period_one_frame", {1}, 1},
    {"steps_add_up", {2, 3, 1}, 6},
    {"a_jump_releases_every_frame_it_passes", {12}, 12},
};

class SyntheticCameraFramesTest : public SyntheticDevicesTest,
                                  public ::testing::WithParamInterface<FramesCase> {};

TEST_P(SyntheticCameraFramesTest, ExactlyOneFrameForEachPeriodOfTheTickClock) {
  // With a single small mode on the pin, the size and period of the frames are known in advance.
  QVDShowDeviceDescription camera = QVDShowDevices::SyntheticCamera();
  camera.pins[0] = CapturePin({Mode(MEDIASUBTYPE_RGB24, 16, 8, kFramePeriod)});
  SetCameras({camera});
  const std::string path = qvtest::TempPath("frames.rgb").string();
  Connect(CLSID_VideoInputDeviceCategory, path);
  ASSERT_EQ(S_OK, m_control->Run());
  // The steps follow each other without waiting. {2, 3, 1} moves the clock 600 ms, so six frames
  // or 2304 bytes must be in the file, however late the camera gets to look at the clock.
  for (int periods : GetParam().steps) {
    gNowNS100 += periods * kFramePeriod;
  }
  // Stopping hands over the frames that are due and no others.
  ASSERT_EQ(S_OK, m_control->Stop());
  EXPECT_EQ(GetParam().frames * kFrameBytes, qvtest::ReadFileBytes(path).size());
}

INSTANTIATE_TEST_SUITE_P(Cases, SyntheticCameraFramesTest, ::testing::ValuesIn(kFramesCases),
                         qvtest::CaseName());

// A stop between two blocks keeps the part recorded until then: the sound lasts as long as
// the device ran.
TEST_F(SyntheticDevicesTest, WithoutAFileTheMicrophoneGivesItsToneUntilTheStop) {
  const std::vector<int16_t> samples = RecordMicrophone(2.5);
  // 2.5 blocks of 4410 frames are 11,025 frames, and two channels make that 22,050 samples, or 5 *
  // 4410.
  ASSERT_EQ(5 * kBlockFrames, samples.size());
  // A wave of the tone is about 100.2 frames long. Steps of 97 land a little earlier in the wave
  // each time, so the probes run through its whole shape instead of hitting the same phase.
  for (size_t i = 0; i < samples.size() / 2; i += 97) {
    // The cast cuts towards zero, and the comparison is exact, so a tone that was rounded instead
    // would fail.
    const auto tone = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    ASSERT_EQ(tone, samples[2 * i]) << "frame " << i;
    ASSERT_EQ(tone, samples[2 * i + 1]) << "frame " << i;
  }
}

TEST_F(SyntheticDevicesTest, TheMicrophonesVolumeScalesItsSamples) {
  QVDShowSetSyntheticMicrophoneVolume(0.5f);
  const std::vector<int16_t> samples = RecordMicrophone(2);
  ASSERT_EQ(2 * kBlockFrames * 2, samples.size());
  for (size_t i = 0; i < samples.size() / 2; i += 97) {
    const double tone = 8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0);
    // The tone is cut to 16 bits first, then scaled and rounded. A value of 2001.7 becomes 2001,
    // then 1000.5, then 1001; scaling before the cut would give 1000.
    ASSERT_EQ(std::lround(static_cast<int16_t>(tone) * 0.5), samples[2 * i]) << "frame " << i;
  }
}

// Source formats that must all come out as the same 44,100 Hz stereo sound. The last field chooses
// how the microphone learns the file's name.
struct FileCase {
  const char* name;
  uint32_t rate;
  uint16_t channels;
  bool fromEnvironment;
};
QV_PRINT_CASE_NAME(FileCase)

const FileCase kFileCases[] = {
    {"mono_22050_is_resampled_and_doubled", 22050, 1, false},
    {"stereo_48000_is_resampled", 48000, 2, false},
    {"stereo_44100_plays_as_is", 44100, 2, false},
    {"the_environment_names_the_file", 16000, 1, true},
};

class MicrophoneFileTest : public SyntheticDevicesTest,
                           public ::testing::WithParamInterface<FileCase> {};

TEST_P(MicrophoneFileTest, TheMicrophonePlaysTheFileThenSilence) {
  const FileCase& row = GetParam();
  const std::string file = qvtest::TempPath("voice.wav").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // microphone opens it. The values 0.6 and 10 are passed again to the check at the end and must
  // change together with it.
  std::ofstream(file, std::ios::binary) << qvtest::SquareWaveWav(row.rate, row.channels, 0.6, 10);
  if (row.fromEnvironment) {
    // The last argument replaces a value that is already set; TearDown removes it again.
    setenv("TENAREC_MICROPHONE_FILE", file.c_str(), 1);
  } else {
    QVDShowSetSyntheticMicrophoneFile(file);
  }
  const std::vector<int16_t> samples = RecordMicrophone(10);
  // One second gives 88,200 samples whatever the file's rate or length: the capture does not end
  // with the file.
  ASSERT_EQ(10 * kBlockFrames * 2, samples.size());
  EXPECT_EQ(0, qvtest::SquareWaveMismatches(samples, 0.6, 10));
}

INSTANTIATE_TEST_SUITE_P(Cases, MicrophoneFileTest, ::testing::ValuesIn(kFileCases),
                         qvtest::CaseName());

// Files the microphone must refuse, each with the words the log has to contain.
struct BadFileCase {
  const char* name;
  std::string bytes;  // empty: no file at all
  const char* reason;
};
QV_PRINT_CASE_NAME(BadFileCase)

const BadFileCase kBadFileCases[] = {
    {"missing_file", "", "cannot be opened"},
    {"not_a_wave_file", "plain text, not RIFF", "not a RIFF WAVE file"},
    {"eight_bit_samples", qvtest::CanonicalWav(1, 8000, 8, 100), "not 16-bit PCM"},
};

class MicrophoneBadFileTest : public SyntheticDevicesTest,
                              public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(MicrophoneBadFileTest, ACaptureOfAFileThatCannotPlayDoesNotStartAndTheLogSaysWhy) {
  const std::string file = qvtest::TempPath("voice.wav").string();
  if (!GetParam().bytes.empty()) {
    std::ofstream(file, std::ios::binary) << GetParam().bytes;
  }
  QVDShowSetSyntheticMicrophoneFile(file);
  // The pins are expected to connect in spite of the bad file, because the refusal comes only from
  // Run.
  Connect(CLSID_AudioInputDeviceCategory, qvtest::TempPath("microphone.wav").string());
  EXPECT_TRUE(FAILED(m_control->Run()));
  EXPECT_TRUE(Logged("cannot play '" + file + "'")) << LogText();
  EXPECT_TRUE(Logged(GetParam().reason)) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Cases, MicrophoneBadFileTest, ::testing::ValuesIn(kBadFileCases),
                         qvtest::CaseName());

}  // namespace
