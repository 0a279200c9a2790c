// The recording controller: preparing a recording (the project folder, the captures, the
// cloud pause), starting it, chapter marks, ending it into the project, a second recording,
// and what a failure at each step leaves behind.
#include "../QVTNControllerFixture.h"

#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/recording/QVTNScreenCapture.h"

#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestEnvironment.h"

#include "QVFaultInjection.h"
#include "QVMediaPublishMetaInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::ControllerTest;

// The state's value is the index, so the names must stay in the order of the enum, and a new state
// needs its name at the same position. Compare the result with EXPECT_STREQ, as it is a plain C
// string.
const char* State(const QVTN& controller) {
  static const char* const kNames[] = {"idle", "ready", "recording", "ending"};
  return kNames[controller.GetRecordingState()];
}

// Keeps the order of the context's list, so a comparison with a vector checks order as well as
// content.
std::vector<std::string> RecentPaths(QVTN& controller) {
  std::vector<std::string> paths;
  for (const QVTNRecentProject& project : controller.GetContext().GetRecentProjects()) {
    paths.push_back(project.m_path.GetPathString().GetUTF8String());
  }
  return paths;
}

// ---- Preparing ----

TEST_F(ControllerTest, AFirstReadyPausesTheCloudAndMakesTheProjectFolder) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  EXPECT_TRUE(m_cloud->IsPaused());
  EXPECT_TRUE(fs::is_directory(ProjectDir() / "mt"));
  EXPECT_TRUE(fs::is_directory(ProjectDir() / "thumbnails"));
  EXPECT_STREQ("ready", State(controller));
  // One preparation tells the host about the recent list once; the late-failure test below counts
  // a second update when the entry is taken off.
  EXPECT_EQ(1, m_host.recentListUpdates);
  EXPECT_EQ((std::vector<std::string>{ProjectDir().string()}), RecentPaths(controller));
  ASSERT_NE(nullptr, controller.GetScreenCaptureForTesting());
  // Params() without an argument asks for no presenter, so no camera capture is made.
  EXPECT_EQ(nullptr, controller.GetCamCaptureForTesting());
  // A second preparation needs the first one ended.
  QV_EXPECT_KEY(controller.ReadyForCapture(Params()), "kQVErrorInternal");
}

// A preparation that must fail: the project name asked for, whether a folder is already in its
// place, and the error key expected.
struct ReadyFailureCase {
  const char* name;
  const char* projectName;
  bool folderExists;
  const char* key;
};
QV_PRINT_CASE_NAME(ReadyFailureCase)

const ReadyFailureCase kReadyFailures[] = {
    {"existing_folder", "Talk", true, "kQVTNExceptionPublishFolderAlreadyExists"},
    {"empty_name", "", false, "kQVTNExceptionProjectNameIsEmpty"},
    {"name_climbing_out", "../Escaped", false, "kQVTNExceptionUnableToCreateProjectFolder"},
    {"name_with_a_folder", "a/Escaped", false, "kQVTNExceptionUnableToCreateProjectFolder"},
    {"name_with_a_backslash", "a\\Escaped", false, "kQVTNExceptionUnableToCreateProjectFolder"},
    {"parent_folder_name", "..", false, "kQVTNExceptionUnableToCreateProjectFolder"},
};

class ReadyFailureTest : public ControllerTest,
                         public ::testing::WithParamInterface<ReadyFailureCase> {};

// The checks cover what a refused preparation could leave behind: the state, the cloud pause, the
// recent list, the host's update count and the folders on disk.
TEST_P(ReadyFailureTest, LeavesNothingMadeTheStateIdleAndTheCloudRunning) {
  const ReadyFailureCase& row = GetParam();
  fs::create_directories(ProjectsDir());
  // Puts a user's file into the folder the recording would take, so the test can see that the
  // refusal neither deletes nor changes it.
  if (row.folderExists) qvtest::WriteFileBytes(ProjectDir() / "notes.txt", "mine");
  QVTN& controller = MakeController();
  QVTNRecordingParams params = Params();
  params.m_projectName = row.projectName;
  QV_EXPECT_KEY(controller.ReadyForCapture(params), row.key);
  EXPECT_STREQ("idle", State(controller));
  EXPECT_FALSE(m_cloud->IsPaused());
  EXPECT_TRUE(RecentPaths(controller).empty());
  EXPECT_EQ(0, m_host.recentListUpdates);
  // Where "../Escaped" would end up if the name were simply joined to the projects folder.
  EXPECT_FALSE(fs::exists(TempDir() / "Escaped"));
  // The parent folder that would be left behind if "a/Escaped" were created as a nested path.
  EXPECT_FALSE(fs::exists(ProjectsDir() / "a"));
  if (row.folderExists) {
    EXPECT_EQ("mine", qvtest::ReadFileBytes(ProjectDir() / "notes.txt"));
    // Exactly one entry means that no "mt" or "thumbnails" folder was added beside the user's
    // file.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(ProjectDir()), fs::directory_iterator()));
  } else {
    EXPECT_FALSE(fs::exists(ProjectDir()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadyFailureTest, ::testing::ValuesIn(kReadyFailures),
                         qvtest::CaseName());

// A capture that cannot be made after the folder was: the folder, its recent entry and the
// pause are all taken back, and a new attempt works.
TEST_F(ControllerTest, ALateFailureTakesBackTheFolderItsRecentEntryAndThePause) {
  // The factory throws in place of making an encoder, which puts the failure after the project
  // folder and its recent entry exist.
  QVTNCamCapture::SetEncoderFactoryForTesting(
      [](const QVString&, const QVString&, const QVString&, const QVCameraDeviceCapability&,
         const QVString&, const QVEncoderParams&, QVMediaPublishMetaInfo*, QVCaptureQuality&,
         bool, const char16_t*) -> IQVCameraEncoder* { QVTN_THROW("kQVErrorInternal"); });
  QVTN& controller = MakeController();
  // The presenter has to be asked for, otherwise no camera capture is made and the throwing
  // factory is never reached.
  QV_EXPECT_KEY(controller.ReadyForCapture(Params(true)), "kQVErrorInternal");
  EXPECT_STREQ("idle", State(controller));
  EXPECT_FALSE(fs::exists(ProjectDir()));
  EXPECT_TRUE(RecentPaths(controller).empty());
  EXPECT_EQ(2, m_host.recentListUpdates);  // listed, then taken off again
  EXPECT_FALSE(m_cloud->IsPaused());

  QVTNCamCapture::SetEncoderFactoryForTesting(nullptr);
  // Uses the same controller and the same project name, so it would fail with the existing-folder
  // key if the first attempt had left its folder.
  controller.ReadyForCapture(Params());
  EXPECT_STREQ("ready", State(controller));
}

TEST_F(ControllerTest, AnAdditionalRecordingWithThePresenterNeedsACamera) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params(true));
  // Long enough to pass the three-second minimum for ending, so the project holds a finished first
  // recording before the camera disappears.
  RecordFor(controller, 4);
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});  // unplugged
  // The refresh comes after the device list is emptied, so that the context takes notice of the
  // missing camera.
  controller.GetContextForTesting().RefreshDeviceList();
  QV_EXPECT_KEY(controller.ReadyForCapture(Params(true)), "kQVTNNoCamForAddnlRecError");
  EXPECT_STREQ("idle", State(controller));
}

// A location, a number and the resulting path. The number follows the name directly, without
// separator or padding, so 12 gives "Talk12".
struct PathCase {
  const char* name;
  const char* location;  // relative to the test's folder; empty: the preferences' folder
  unsigned number;
  const char* expected;  // relative to that folder
};
QV_PRINT_CASE_NAME(PathCase)

const PathCase kPathCases[] = {
    {"number_zero_is_the_bare_name", "Projects", 0, "Projects/Talk"},
    {"a_number_is_appended", "Projects", 3, "Projects/Talk3"},
    {"no_folder_uses_the_preferences", "", 12, "Base/Talk12"},
};

class ProjectPathTest : public ControllerTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ProjectPathTest, IsTheBaseFolderAndTheNumberedName) {
  QVTN& controller = MakeController();
  // The preferences' folder is set for every row, so the rows with a location also show that the
  // location wins over it.
  controller.GetContextForTesting().GetApplicationPreferences().m_projectBasePath =
      QVString((TempDir() / "Base").string());
  QVTNRecordingParams params = Params();
  // Looks at the first character: an empty location becomes an empty QVString, which makes the
  // controller fall back to the preferences' folder.
  params.m_projectLocation =
      *GetParam().location ? QVString((TempDir() / GetParam().location).string()) : QVString();
  EXPECT_EQ((TempDir() / GetParam().expected).string(),
            controller.ConstructProjectPath(params, GetParam().number).GetUTF8Path());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectPathTest, ::testing::ValuesIn(kPathCases),
                         qvtest::CaseName());

// ---- Recording ----

TEST_F(ControllerTest, StartResetsTheClockThenStartsTrackersCameraAndScreenInOrder) {
  QVTN& controller = MakeController();
  QVTNRecordingParams params = Params(true);
  params.m_presentationTrackPPT = true;
  params.m_presentationTrackApp = true;
  controller.ReadyForCapture(params);
  // The clock is run by hand first, so that the zero read after Start proves a reset and not just
  // a clock that never moved.
  controller.GetClockForTesting().Start();
  Advance(5);
  // Created after ReadyForCapture, so that the text searched holds the lines logged from Start on.
  qvtest::LogCapture log;
  controller.Start();
  EXPECT_EQ(0u, controller.GetClockForTesting().GetClockTime());
  EXPECT_STREQ("recording", State(controller));
  const std::string text = log.Text();
  const size_t slides = text.find("QVTNPowerpointTracker::Start()");
  const size_t apps = text.find("QVTNApplicationTracker::Start()");
  const size_t camera = text.find("WholeTakeEncoder::Start()");
  const size_t screen = text.find("QVTNScreenCapture::Start()");
  // These must be assertions: npos is the largest size_t, so a missing screen line would otherwise
  // still satisfy the last order check.
  ASSERT_NE(std::string::npos, slides);
  ASSERT_NE(std::string::npos, apps);
  ASSERT_NE(std::string::npos, camera);
  ASSERT_NE(std::string::npos, screen);
  EXPECT_LT(slides, apps);
  EXPECT_LT(apps, camera);
  EXPECT_LT(camera, screen);
  // A recording can be ended only after more than three seconds, so time is moved on before End.
  Advance(4);
  controller.End(&m_status);
}

TEST_F(ControllerTest, SlideAndApplicationChangesNameThumbnailsAndMarkBothRecorders) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params(true));
  controller.Start();
  Advance(1);
  // The changes are sent through the receiver interfaces, and the controller answers by writing
  // the thumbnail's name into the change object passed by reference.
  IChapterChangeNotificationReceiver& slides = controller;
  IApplicationChangeNotificationReceiver& apps = controller;
  QVTNPptSlideChange slide;
  slides.ChapterChanged(5000000, slide);
  EXPECT_EQ("thumb-1.jpg", slide.thumbnail.GetUTF8String());
  // The name alone takes no picture; the screen capture must also have been handed options with
  // the full path in the project's thumbnails folder.
  const QVThumbnailOptions* options =
      controller.GetScreenCaptureForTesting()->GetThumbnailOptionsForTesting();
  ASSERT_NE(nullptr, options);
  EXPECT_TRUE(options->m_takeThumbnail);
  EXPECT_EQ((ProjectDir() / "thumbnails" / "thumb-1.jpg").string(),
            options->m_thumbnailPath.GetUTF8String());
  // Both the recorder and the camera's sampler marked the one shared time.
  QVMediaPublishMetaInfo* meta = controller.GetMetaInfoForTesting();
  ASSERT_NE(nullptr, meta);
  uint64_t first = 0;
  ASSERT_EQ(kQVErrSuccess, meta->GetFirstChapterTimeStamp(first));
  EXPECT_EQ(5000000u, first);

  QVTNApplicationChange app;
  apps.ApplicationChanged(6000000, app);
  // Slides and applications are counted separately: this one is number 1 although a slide came
  // before it, and the next slide is number 2, not 3.
  EXPECT_EQ("thumbApp-1.jpg", app.thumbnail.GetUTF8String());
  QVTNPptSlideChange next;
  slides.ChapterChanged(7000000, next);
  EXPECT_EQ("thumb-2.jpg", next.thumbnail.GetUTF8String());
  Advance(3);
  controller.End(&m_status);
  // Checked after End, to show that the name given to the slide belongs to a file that was really
  // written.
  EXPECT_TRUE(fs::exists(ProjectDir() / "thumbnails" / "thumb-1.jpg"));
}

TEST_F(ControllerTest, WithOnlyTheCameraASlideChangeNamesNoThumbnail) {
  QVTN& controller = MakeController();
  QVTNRecordingParams params = Params(true);
  // With the presentation not captured there is no screen picture to take, so the slide change is
  // accepted but its thumbnail name stays empty.
  params.m_presentationCapture = false;
  controller.ReadyForCapture(params);
  controller.Start();
  QVTNPptSlideChange slide;
  static_cast<IChapterChangeNotificationReceiver&>(controller).ChapterChanged(1000, slide);
  EXPECT_TRUE(slide.thumbnail.IsEmpty());
  Advance(4);
  controller.End(&m_status);
}

// How far the clock has moved since the start, and whether the recording may then be ended.
struct EndableCase {
  const char* name;
  bool start;
  // In 100-ns ticks, so 10000 make a millisecond and 30000000 make three seconds.
  uint64_t ticks;
  bool endable;
};
QV_PRINT_CASE_NAME(EndableCase)

const EndableCase kEndableCases[] = {
    {"ready_with_a_new_clock", false, 0, false},
    {"three_seconds_exactly", true, 30000000, false},
    {"less_than_a_millisecond_more", true, 30009999, false},
    {"one_millisecond_more", true, 30010000, true},
};

class EndableTest : public ControllerTest, public ::testing::WithParamInterface<EndableCase> {};

// The limit works in whole milliseconds: 30009999 ticks still count as 3000 ms and are refused,
// while 30010000 ticks are 3001 ms and pass.
TEST_P(EndableTest, ARecordingEndsOnlyAfterMoreThanThreeSeconds) {
  QVTN& controller = MakeController();
  EXPECT_FALSE(controller.CanEndCapture()) << "idle";
  controller.ReadyForCapture(Params());
  if (GetParam().start) controller.Start();
  // Moves the test clock by exact ticks, as the rows differ by as little as one tick.
  qvtest::gControllerNowNS100 += GetParam().ticks;
  EXPECT_EQ(GetParam().endable, controller.CanEndCapture());
  if (GetParam().start) {
    // Takes the rows that were too short past the limit, so that End can close the recording.
    Advance(4);
    controller.End(&m_status);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndableTest, ::testing::ValuesIn(kEndableCases),
                         qvtest::CaseName());

TEST_F(ControllerTest, PauseIsRefusedAndTheRecordingGoesOn) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  // The key tells the two refusals apart: a wrong state gives the internal error, while a pause
  // during a recording is reported as not implemented.
  QV_EXPECT_KEY(controller.Pause(), "kQVErrorInternal");  // not recording yet
  controller.Start();
  QV_EXPECT_KEY(controller.Pause(), "kQVTNExceptionNotImplemented");
  EXPECT_STREQ("recording", State(controller));
  Advance(4);
  controller.End(&m_status);
  EXPECT_STREQ("idle", State(controller));
}

// Deleting a controller mid-recording stops its recorders and saves its preferences,
// without an exception.
TEST_F(ControllerTest, TheDestructorEndsARunningRecordingQuietly) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params(true));
  controller.Start();
  // Shorter than the three seconds needed for ending, so the destructor has to stop the recorders
  // where CanEndCapture would still say no.
  Advance(2);
  EXPECT_TRUE(controller.GetContext().GetIsApplicationPreferencesDirty());  // the recent list
  // Copied before the controller is destroyed, because its context goes with it.
  const fs::path preferences =
      controller.GetContext().GetPrefFile().GetPath().GetFSPath();
  // Destroys the controller held by the fixture; the `controller` reference must not be used after
  // this.
  EXPECT_NO_THROW(m_controllers.clear());
  EXPECT_TRUE(fs::exists(preferences));
  // The recorder is free for the next recording.
  QVTN& next = MakeController();
  QVTNRecordingParams params = Params();
  // A new name is needed because the interrupted recording's project folder may still hold the
  // default one, and an existing folder is refused.
  params.m_projectName = "Next";
  next.ReadyForCapture(params);
  next.Start();
  Advance(4);
  next.End(&m_status);
  // The new recording's output under its own project shows that it really ran, and did not merely
  // get through Start and End.
  EXPECT_TRUE(fs::exists(ProjectsDir() / "Next" / "mt" / "presentation_video1"));
}

}  // namespace
