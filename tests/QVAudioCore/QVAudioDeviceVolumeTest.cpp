// Capture volume by device id: the synthetic microphone keeps its volume, a machine's
// device goes to its card's mixer, and an unknown id or a volume outside 0 to 1 fails.
#include "QVAudioCaptureDevices.h"

#include "DShowFixture.h"
#include "NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class AudioDeviceVolumeTest : public qvtest::DShowFixture {
 protected:
  // 0: a synthetic microphone; 1: a device without a name (it takes no id); then a machine's
  // device on a card that is not there (id 1).
  void SetUp() override {
    DShowFixture::SetUp();
    QVDShowDeviceDescription unnamed = QVDShowDevices::SyntheticMicrophone();
    unnamed.friendlyName.reset();
    QVDShowDeviceDescription card = Device(u"USB microphone", {CapturePin({AudioMode(44100, 16, 2)})});
    card.source = QVDShowDeviceSource::kALSA;
    card.devicePath = "hw:97,0";
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                         {QVDShowDevices::SyntheticMicrophone(), unnamed, card});
  }
};

TEST_F(AudioDeviceVolumeTest, TheSyntheticMicrophoneKeepsItsVolume) {
  float volume = -1.0f;
  ASSERT_TRUE(GetAudioDeviceVolume(0, volume));
  EXPECT_FLOAT_EQ(1.0f, volume);
  ASSERT_TRUE(SetAudioDeviceVolume(0, 0.25f));
  ASSERT_TRUE(GetAudioDeviceVolume(0, volume));
  EXPECT_FLOAT_EQ(0.25f, volume);
  EXPECT_FLOAT_EQ(0.25f, QVDShowGetSyntheticMicrophoneVolume());
}

struct VolumeFailureCase {
  const char* name;
  int deviceId;
  float volume;
};
QV_PRINT_CASE_NAME(VolumeFailureCase)

const VolumeFailureCase kVolumeFailures[] = {
    {"negative_id", -1, 0.5f},
    {"id_past_the_list", 2, 0.5f},
    {"card_that_is_not_there", 1, 0.5f},
    {"volume_above_one", 0, 1.5f},
    {"volume_below_zero", 0, -0.1f},
    {"volume_not_a_number", 0, std::numeric_limits<float>::quiet_NaN()},
};

class AudioDeviceVolumeFailureTest : public AudioDeviceVolumeTest,
                                     public ::testing::WithParamInterface<VolumeFailureCase> {};

TEST_P(AudioDeviceVolumeFailureTest, FailsAndChangesNothing) {
  const VolumeFailureCase& row = GetParam();
  EXPECT_FALSE(SetAudioDeviceVolume(row.deviceId, row.volume));
  EXPECT_FLOAT_EQ(1.0f, QVDShowGetSyntheticMicrophoneVolume());
  float volume = 7.0f;
  if (row.deviceId != 0) {
    EXPECT_FALSE(GetAudioDeviceVolume(row.deviceId, volume));
    EXPECT_EQ(7.0f, volume);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioDeviceVolumeFailureTest, ::testing::ValuesIn(kVolumeFailures),
                         qvtest::CaseName());

}  // namespace
