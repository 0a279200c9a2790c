// The sound of a screen recording: the audio capture device of the order recorded into
// SubAudioData.wav beside the video, paced by the same test clock as the frames, so that
// four seconds give four seconds of sound; the synthetic microphone plays a file named for
// it, or its tone; a file that cannot be written fails the recording.
#include "SnapwellFixture.h"

#include "AlsaFilePcm.h"
#include "TestEnvironment.h"

#include "QVMediaPublishMetaInfo.h"

#include "LogCapture.h"
#include "MediaProbe.h"
#include "TempFiles.h"
#include "SquareWave.h"
#include "TestHome.h"
#include "XvfbDisplay.h"

#include "QVFaultInjection.h"
#include "QVTime.h"

#include "QVDShowDevices.h"
#include "dshow.h"

#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

QV_TEST_STATE_RESET([] { QVDShowDevices::ResetForTesting(); });

class SnapwellMicrophoneTest : public qvtest::SnapwellFixture {
 protected:
  SnapwellMicrophoneTest() {
    // Device 0 is the built-in microphone, whatever the machine has.
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                         {QVDShowDevices::SyntheticMicrophone()});
    order.SetSelectedAudioDeviceID(0);
  }

  fs::path Sound() const { return Folder() / "SubAudioData.wav"; }

  // The WAV file's samples after checking its header: 44,100 Hz, 16-bit stereo PCM with
  // the sizes of what it holds.
  std::vector<int16_t> SoundSamples() const {
    const std::string bytes = qvtest::ReadFileBytes(Sound());
    if (bytes.size() < 44) {
      ADD_FAILURE() << "no sound file";
      return {};
    }
    auto u32 = [&](size_t at) {
      uint32_t v;
      std::memcpy(&v, bytes.data() + at, 4);
      return v;
    };
    auto u16 = [&](size_t at) {
      uint16_t v;
      std::memcpy(&v, bytes.data() + at, 2);
      return v;
    };
    EXPECT_EQ(1, u16(20)) << "PCM";
    EXPECT_EQ(2, u16(22));
    EXPECT_EQ(44100u, u32(24));
    EXPECT_EQ(16, u16(34));
    EXPECT_EQ(bytes.size() - 44, u32(40)) << "data size patched";
    EXPECT_EQ(bytes.size() - 8, u32(4)) << "RIFF size patched";
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    if (!samples.empty()) {
      std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    }
    return samples;
  }

  qvtest::ScopedDisplayVariable noDisplay{nullptr};
};

TEST_F(SnapwellMicrophoneTest, FourSecondsRecordFourSecondsOfTheMicrophonesFileThenSilence) {
  const fs::path file = TempDir() / "voice.wav";
  std::ofstream(file, std::ios::binary) << qvtest::SquareWaveWav(22050, 1, 2.0, 5);
  QVDShowSetSyntheticMicrophoneFile(file.string());

  ASSERT_TRUE(Record(4.0));

  const auto probe = qvtest::ProbeStream(Sound(), "a:0");
  EXPECT_EQ("44100", probe.at("sample_rate"));
  EXPECT_EQ("2", probe.at("channels"));
  EXPECT_EQ("s16", probe.at("sample_fmt"));
  EXPECT_EQ(4.0, std::stod(probe.at("duration")));
  const std::vector<int16_t> samples = SoundSamples();
  ASSERT_EQ(4u * 44100 * 2, samples.size());
  // The file played for its two seconds, then silence.
  EXPECT_EQ(0, qvtest::SquareWaveMismatches(samples, 2.0, 5));
}

TEST_F(SnapwellMicrophoneTest, WithoutAFileTheRecordingHoldsTheMicrophonesTone) {
  ASSERT_TRUE(Record(1.0));
  const std::vector<int16_t> samples = SoundSamples();
  ASSERT_EQ(44100u * 2, samples.size());
  for (size_t i = 0; i < samples.size() / 2; i += 101) {
    const auto tone = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    ASSERT_EQ(tone, samples[2 * i]) << "frame " << i;
  }
}

TEST_F(SnapwellMicrophoneTest, ASoundFileThatCannotBeWrittenFailsTheRecordingAndTheLogNamesIt) {
  qvtest::LogCapture log;
  // A folder in the place of the file: the finished sound cannot be put under its name.
  fs::create_directories(Sound() / "in the way");
  EXPECT_FALSE(Record(1.0));
  EXPECT_TRUE(log.Contains("the sound '" + Sound().string() + "' could not be written"))
      << log.Text();
}

// A disk that fills up ends the recording with what both files hold: the sound keeps its
// name and the samples written before, its header as the recording began it.
TEST_F(SnapwellMicrophoneTest, AFullDiskKeepsTheSoundWrittenBeforeItUnderItsName) {
  ASSERT_TRUE(Record(6.0));
  const uint64_t videoBytes = fs::file_size(Video());
  fs::remove_all(Folder());
  qvtest::LogCapture log;
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, videoBytes / 2,
                                             "SubRecordingVideo.mp4");
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 44 + 2 * 176400,
                                             "SubAudioData.wav");
  ASSERT_TRUE(Record(6.0)) << log.Text();
  EXPECT_TRUE(QVSnapwellStoppedForLowDiskSpace());
  EXPECT_TRUE(log.Contains("the sound recorded so far is kept in '" + Sound().string() + "'"))
      << log.Text();
  const std::string bytes = qvtest::ReadFileBytes(Sound());
  ASSERT_EQ(44u + 2 * 176400u, bytes.size()) << "two seconds of sound";
  uint32_t dataSize = 1;
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  EXPECT_EQ(0u, dataSize) << "the sizes a recording starts with, which readers see past";
}

TEST_F(SnapwellMicrophoneTest, AMicrophoneThatCannotStartRefusesTheRecording) {
  qvtest::LogCapture log;
  QVDShowSetSyntheticMicrophoneFile((TempDir() / "missing.wav").string());
  EXPECT_FALSE(StartVideoModeRecording(order, meta));
  EXPECT_TRUE(log.Contains("cannot be recorded into '" + Sound().string() + "'")) << log.Text();
  EXPECT_FALSE(EndRecording());
  EXPECT_FALSE(fs::exists(Sound()));
}

// Low free space stops the picture after its frames of the first two seconds: the sound
// ends with it, however long the user takes to end the recording, so that it neither fills
// the disk nor runs past the picture.
TEST_F(SnapwellMicrophoneTest, TheSoundStopsWithThePictureWhenFreeSpaceRunsLow) {
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  ASSERT_NO_FATAL_FAILURE(Step(2 * kSecondNS100, 21));
  QVSnapwellSetLowDiskMarginForTesting(~0ull);  // more than any disk has free
  qvtest::gSnapwellNowNS100 += kFrameNS100;
  for (int wait = 0; wait < 20000 && !QVSnapwellStoppedForLowDiskSpace(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(QVSnapwellStoppedForLowDiskSpace());
  qvtest::gSnapwellNowNS100 += 4 * kSecondNS100;
  EXPECT_TRUE(EndRecording());

  EXPECT_EQ(21u, qvtest::FrameTimes(Video()).size());
  EXPECT_EQ(2.1 * 44100 * 2, static_cast<double>(SoundSamples().size()))
      << "the sound of the 21 frames' 2.1 s";
}

// A microphone of the machine (ALSA's `file` plugin, which hands over its sound as fast as it
// is read) records on the recording's clock: two seconds of the clock give its one second
// of tone, sample for sample, then its silence.
TEST_F(SnapwellMicrophoneTest, AnAlsaMicrophoneRecordsItsSoundOnTheRecordingsClock) {
  const std::vector<int16_t> tone = qvtest::AlsaTestTone();
  qvtest::DefineAlsaFilePcm(TempDir() / "alsa", tone);
  std::vector<QVDShowDeviceDescription> microphones;
  for (const QVDShowDeviceDescription& device : QVDShowDevices::ProbeALSACaptureDevices()) {
    if (device.devicePath == qvtest::kAlsaFilePcm) microphones.push_back(device);
  }
  unsetenv("ALSA_CONFIG_PATH");
  ASSERT_EQ(1u, microphones.size()) << "the file PCM is listed";
  setenv("ALSA_CONFIG_PATH", (TempDir() / "alsa" / "asound.conf").c_str(), 1);
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, microphones);

  const bool recorded = Record(2.0);
  unsetenv("ALSA_CONFIG_PATH");
  ASSERT_TRUE(recorded);
  const std::vector<int16_t> samples = SoundSamples();
  ASSERT_EQ(2u * 44100 * 2, samples.size());
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), samples.begin()));
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(tone.size()), samples.end(),
                          [](int16_t s) { return s == 0; }));
}

TEST_F(SnapwellMicrophoneTest, AMissingAlsaMicrophoneRefusesTheRecordingWithTheMicrophonesKey) {
  QVDShowDeviceDescription microphone = QVDShowDevices::SyntheticMicrophone();
  microphone.source = QVDShowDeviceSource::kALSA;
  microphone.devicePath = "tenarec_no_such_pcm";
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {microphone});
  QVDShowTakeDeviceError();
  EXPECT_FALSE(StartVideoModeRecording(order, meta));
  EXPECT_EQ("kQVTNNoMic", QVDShowTakeDeviceError());
  EXPECT_FALSE(fs::exists(Sound()));
}

}  // namespace
