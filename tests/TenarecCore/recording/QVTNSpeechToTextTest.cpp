// Captions of a run without interface: a talk spoken by espeak-ng, recorded through the
// controller with its script, comes back as the project's captions; a failed speech-to-text
// run names its recording and leaves it to be tried again; a missing project is reported.
#include "../QVTNControllerFixture.h"

#include "QVSubtitleMakerTesting.h"

#include "TempFiles.h"

#include "QVDShowDevices.h"
#include "QVFaultInjection.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kTalk[] = "Welcome to the talk. Thank you for listening.";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class SpeechToTextTest : public qvtest::ControllerTest {
 protected:
  void TearDown() override {
    QVSubtitleMakerResetForTesting();
    QVDShowSetSyntheticMicrophoneFile("");
    ControllerTest::TearDown();
  }

  // A 5 s recording of the screen and the synthetic microphone, which plays the talk as
  // espeak-ng speaks it, with the talk as its script.
  QVTN& RecordSpokenTalk() {
    const fs::path speech = TempDir() / "talk.wav";
    const std::string command =
        "espeak-ng -v en-us -s 140 -w '" + speech.string() + "' '" + kTalk + "'";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    QVDShowSetSyntheticMicrophoneFile(speech.string());
    QVDShowDeviceDescription microphone = QVDShowDevices::SyntheticMicrophone();
    microphone.frameLimit = 50;  // blocks of 1/10 s
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {microphone});
    const fs::path script = TempDir() / "script.txt";
    std::ofstream(script) << kTalk << "\n";

    QVTN& controller = MakeController();
    controller.GetContextForTesting().SetScript(QVString(script.string()));
    QVTNRecordingParams params = Params();
    params.m_audioDeviceID = 0;
    controller.ReadyForCapture(params);
    RecordFor(controller, 5);
    EXPECT_TRUE(fs::exists(Recording() / "SubAudioData.wav"));
    EXPECT_TRUE(fs::exists(Recording() / "script" / "Script.txt"));
    return controller;
  }

  fs::path Recording() const { return ProjectDir() / "mt" / "presentation_video1"; }
  fs::path Captions() const { return ProjectDir() / "ClosedCaption.txt"; }
};

TEST_F(SpeechToTextTest, ATalkWithItsScriptBecomesTheProjectsCaptionsAfterAFailedRun) {
  QVTN& controller = RecordSpokenTalk();

  QVSubtitleMakerFailForTesting(1);
  testing::internal::CaptureStdout();
  controller.OnGenerateSTT();
  const std::string failed = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, failed.find("Speech to text failed for recording 1")) << failed;
  EXPECT_EQ(1, m_host.sttFinished);
  EXPECT_FALSE(m_host.sttSucceeded) << "the host learns of the failure";
  EXPECT_FALSE(fs::exists(Recording() / "S2Toutput.txt"));
  EXPECT_FALSE(fs::exists(Recording() / "RecClosedCaption.txt"))
      << "a failed recording must not count as captioned";

  testing::internal::CaptureStdout();
  controller.OnGenerateSTT();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(2, m_host.sttFinished);
  EXPECT_TRUE(m_host.sttSucceeded);
  ASSERT_TRUE(fs::exists(Captions()));
  const std::string captions = Lower(qvtest::ReadFileBytes(Captions()));
  for (const char* word : {"welcome", "talk", "thank", "listening"}) {
    EXPECT_NE(std::string::npos, captions.find(word)) << word << " in:\n" << captions;
  }
  EXPECT_NE(std::string::npos, captions.find("\t1\n")) << "recording 1's captions";
  ASSERT_EQ(2u, QVSubtitleMakerCallsForTesting().size());
  EXPECT_EQ((Recording() / "script" / "Script.txt").string(),
            QVSubtitleMakerCallsForTesting().back().script);
}

TEST_F(SpeechToTextTest, AMissingProjectFolderIsReportedAndTheHostNotTold) {
  QVTN& controller = MakeController();
  fs::create_directories(ProjectDir());
  controller.GetContextForTesting().SetProjectFolder(QVFile(QVPath(ProjectDir())));
  fs::remove_all(ProjectDir());
  testing::internal::CaptureStdout();
  controller.OnGenerateSTT();
  EXPECT_EQ("Project does not exist !\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, m_host.sttFinished);
  EXPECT_TRUE(QVSubtitleMakerCallsForTesting().empty());
}

// The interface's speech to text over a recording whose recognised captions are at hand (its
// caption file): kept, the typed captions stay and a recognised one joins only where none
// shows; replaced, only the recognised ones remain. The project's caption file holds exactly
// the captions then. A run that heard nothing, or whose caption file cannot be written,
// changes no caption.
TEST_F(SpeechToTextTest, RecognisedCaptionsJoinWhereNoneShowsOrReplaceTheTypedOnes) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  RecordFor(controller, 6);
  const auto typedOnly = [&] {
    IQVTNContext& context = controller.GetContext();
    while (!context.GetClosedCaptionEntries().empty()) controller.OnDeleteClosedCaption(0);
    controller.OnAddClosedCaption(0, 500, 1000, QVString("typed"), 1);
    qvtest::WriteFileBytes(Captions(), "500\t1500\ttyped\t1\n");
  };
  const auto held = [&] {
    std::string text;
    for (const QVTNGenericTextEntry& entry : controller.GetContext().GetClosedCaptionEntries()) {
      text += std::to_string(entry.startTimeMS) + "\t" +
              std::to_string(entry.startTimeMS + entry.durationMS) + "\t" +
              entry.m_textStrings[0].GetUTF8String() + "\t1\n";
    }
    return text;
  };

  // Nothing heard: the recording's captions are none.
  qvtest::WriteFileBytes(Recording() / "RecClosedCaption.txt", "");
  for (const bool keep : {true, false}) {
    typedOnly();
    EXPECT_EQ(0, controller.MakeCaptionsFromSpeech(keep));
    EXPECT_EQ("500\t1500\ttyped\t1\n", held());
    EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));
  }

  // One recognised caption over the typed one, one after it.
  qvtest::WriteFileBytes(Recording() / "RecClosedCaption.txt",
                         "0 1200\twelcome to the talk \n3000\t4000\tthank you \n");
  typedOnly();
  EXPECT_EQ(2, controller.MakeCaptionsFromSpeech(true));
  EXPECT_EQ("500\t1500\ttyped\t1\n3000\t4000\tthank you\t1\n", held());
  EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));

  typedOnly();
  EXPECT_EQ(2, controller.MakeCaptionsFromSpeech(false));
  EXPECT_EQ("0\t1200\twelcome to the talk\t1\n3000\t4000\tthank you\t1\n", held());
  EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));

  typedOnly();
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, "ClosedCaption.txt");
  EXPECT_THROW(controller.MakeCaptionsFromSpeech(false), QVTNException);
  QVFaultInjection::ResetForTesting();
  EXPECT_EQ("500\t1500\ttyped\t1\n", held());
  EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));
}

}  // namespace
