// Captions from the speech, made on a run's own thread and applied by the controller: a talk
// spoken by espeak-ng, recorded through the controller with its script, comes back as the
// project's captions; a failed run names its recording and leaves it to be tried again; a
// cancelled run changes nothing; a missing project is refused.
#include "../QVTNControllerFixture.h"

#include "QVSubtitleMakerTesting.h"

#include "ExpectKey.h"
#include "TempFiles.h"
#include "TestEnvironment.h"

#include "QVDShowDevices.h"
#include "QVFaultInjection.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

  // A whole run as the interface makes one: started, polled until done, finished. What the
  // finish gives (the number of recognised captions, -1, or kSpeechToTextCancelled).
  static int MakeCaptions(QVTN& controller, bool keepCaptions, bool cancel = false) {
    controller.StartCaptionsFromSpeech(keepCaptions);
    if (cancel) controller.CancelCaptionsFromSpeech();
    const auto deadline = std::chrono::steady_clock::now() + qvtest::CaseTimeout();
    int percent = 0;
    while (controller.PollCaptionsFromSpeech(percent) == QVTN::SpeechToTextState::kRunning) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the run did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return controller.FinishCaptionsFromSpeech();
  }

  fs::path Recording() const { return ProjectDir() / "mt" / "presentation_video1"; }
  fs::path Captions() const { return ProjectDir() / "ClosedCaption.txt"; }
};

TEST_F(SpeechToTextTest, ATalkWithItsScriptBecomesTheProjectsCaptionsAfterAFailedRun) {
  QVTN& controller = RecordSpokenTalk();

  QVSubtitleMakerFailForTesting(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, MakeCaptions(controller, true)) << "the failure is told";
  const std::string failed = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, failed.find("Speech to text failed for recording 1")) << failed;
  EXPECT_FALSE(fs::exists(Recording() / "S2Toutput.txt"));
  EXPECT_FALSE(fs::exists(Recording() / "RecClosedCaption.txt"))
      << "a failed recording must not count as captioned";
  EXPECT_FALSE(fs::exists(Captions()));

  testing::internal::CaptureStdout();
  EXPECT_LT(0, MakeCaptions(controller, true));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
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

TEST_F(SpeechToTextTest, AMissingProjectFolderIsRefusedAndNothingRuns) {
  QVTN& controller = MakeController();
  fs::create_directories(ProjectDir());
  controller.GetContextForTesting().SetProjectFolder(QVFile(QVPath(ProjectDir())));
  fs::remove_all(ProjectDir());
  QV_EXPECT_KEY(controller.StartCaptionsFromSpeech(true), "kQVTNExceptionProjectNotFound");
  EXPECT_FALSE(controller.IsMakingCaptionsFromSpeech());
  EXPECT_TRUE(QVSubtitleMakerCallsForTesting().empty());
}

// A cancelled run, even one whose recogniser had already done its work, changes no caption
// and not the caption file; the next run recognises again.
TEST_F(SpeechToTextTest, ACancelledRunLeavesTheCaptionsAsTheyWere) {
  QVTN& controller = RecordSpokenTalk();
  controller.OnAddClosedCaption(0, 500, 1000, QVString("typed"), 1);
  qvtest::WriteFileBytes(Captions(), "500\t1500\ttyped\t1\n");
  EXPECT_EQ(QVTN::kSpeechToTextCancelled, MakeCaptions(controller, false, true));
  EXPECT_FALSE(controller.IsMakingCaptionsFromSpeech());
  EXPECT_EQ("500\t1500\ttyped\t1\n", qvtest::ReadFileBytes(Captions()));
  ASSERT_EQ(1u, controller.GetContext().GetClosedCaptionEntries().size());
  EXPECT_EQ("typed",
            controller.GetContext().GetClosedCaptionEntries().begin()->m_textStrings[0]
                .GetUTF8String());
  EXPECT_LT(0, MakeCaptions(controller, false));
  EXPECT_EQ(std::string::npos, qvtest::ReadFileBytes(Captions()).find("typed"));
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
    EXPECT_EQ(0, MakeCaptions(controller, keep));
    EXPECT_EQ("500\t1500\ttyped\t1\n", held());
    EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));
  }

  // One recognised caption over the typed one, one after it.
  qvtest::WriteFileBytes(Recording() / "RecClosedCaption.txt",
                         "0 1200\twelcome to the talk \n3000\t4000\tthank you \n");
  typedOnly();
  EXPECT_EQ(2, MakeCaptions(controller, true));
  EXPECT_EQ("500\t1500\ttyped\t1\n3000\t4000\tthank you\t1\n", held());
  EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));

  typedOnly();
  EXPECT_EQ(2, MakeCaptions(controller, false));
  EXPECT_EQ("0\t1200\twelcome to the talk\t1\n3000\t4000\tthank you\t1\n", held());
  EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));

  typedOnly();
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, "ClosedCaption.txt");
  EXPECT_THROW(MakeCaptions(controller, false), QVTNException);
  QVFaultInjection::ResetForTesting();
  EXPECT_EQ("500\t1500\ttyped\t1\n", held());
  EXPECT_EQ(held(), qvtest::ReadFileBytes(Captions()));
}

}  // namespace
