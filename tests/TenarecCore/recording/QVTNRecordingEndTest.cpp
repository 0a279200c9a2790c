// The end of a recording: what a first and a second recording leave in the project, how
// long the clip is, the switch-overs and branding derived from it, and what each failure
// keeps.
#include "../QVTNControllerFixture.h"

#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/recording/QVTNScreenCapture.h"

#include "../../QVGenericVideoPublisher/DecoderTestMedia.h"
#include "AudioTestClips.h"
#include "ExpectKey.h"
#include "ImageBytes.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "WavBytes.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The tests' door to End's single steps.
class QVTNTestAccess {
 public:
  static int ClipLength(QVTN& controller, unsigned number) {
    return controller.GetCorrectedClipDuration(number);
  }
  static void SwitchOvers(QVTN& controller, int start, int length) {
    controller.GenerateSwitchOversForThisRecording(start, length);
  }
  static void AdditionalSwitchOvers(QVTN& controller, int at, int length) {
    controller.GenerateSwitchOversForAdditionalRecording(at, length);
  }
};

namespace {

namespace fs = std::filesystem;
using qvtest::ControllerTest;
using Pairs = std::vector<std::pair<int, int>>;

Pairs SwitchOvers(const IQVTNContext& context) {
  Pairs entries;
  for (const QVTNSwitchOverEntry& e : context.GetSwitchOverEntries()) {
    entries.emplace_back(e.m_type, e.m_timeMs);
  }
  return entries;
}

// Clips as (type, recording number, length).
std::vector<std::tuple<int, int, int>> Clips(const IQVTNContext& context) {
  std::vector<std::tuple<int, int, int>> clips;
  for (const QVTNClipEntry& c : context.GetClipEntries()) {
    clips.emplace_back(c.m_clipType, c.recordingNumber, c.LengthMS());
  }
  return clips;
}

bool Contains(const fs::path& file, const std::string& text) {
  return qvtest::ReadFileBytes(file).find(text) != std::string::npos;
}

// ---- A first recording ----

// With no theme installed (an empty assets folder) the branding is switched off before the
// recording is placed: it starts at 0, not behind a begin clip that is no longer there.
TEST_F(ControllerTest, AFirstScreenRecordingBecomesTheProject) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  RecordFor(controller, 5);
  const IQVTNContext& context = controller.GetContext();

  EXPECT_EQ(0, controller.GetRecordingState());
  EXPECT_EQ((std::vector<std::string>{"show", "check", "hide"}), m_status.calls);
  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / "presentation_video1" / "SubRecordingVideo.mp4"));
  EXPECT_FALSE(fs::exists(ProjectDir() / "mt" / "presentation_video.rdmp4"));
  EXPECT_TRUE(Contains(ProjectDir() / "tnmanifest.xml", "<lecture_data"));
  EXPECT_TRUE(Contains(ProjectDir() / "tnmanifest.xml", "subRecordingCount=\"1\""));
  EXPECT_TRUE(Contains(ProjectDir() / "presentation_video.xml", "presentation_video1"));

  EXPECT_FALSE(context.GetBrandingInfo().m_beginBrandVideo.m_on);
  EXPECT_FALSE(context.GetBrandingInfo().m_endBrandVideo.m_on);
  EXPECT_FALSE(context.GetBrandingInfo().m_backgroundON);
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeRecording, 1, 5000}}),
            Clips(context));
  EXPECT_EQ((Pairs{{kQVTNSwitchOverPresentationOnly, 0}}), SwitchOvers(context));
  EXPECT_FALSE(context.GetProjectGUID().IsEmpty());
  EXPECT_TRUE(context.IsNewRecording());
  EXPECT_FALSE(context.GetIsProjectDirty()) << "saved";

  using Event = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ((std::vector<Event>{{"Capture", "", "Recording Completed"},
                                {"Capture", "Screen Dimension Preference", "SD"},
                                {"Capture", "Camera Dimension Preference", "SD"},
                                {"Capture", "Switch Screen Resolution During Recording", "Yes"},
                                {"Capture", "Camera", ""},
                                {"Capture", "Microphone", ""},
                                {"Capture", "Duration", "5"},
                                {"Capture", "Presenter Video", "No"}}),
            m_events.events);
  EXPECT_EQ(0, m_cloudCallback.added) << "not a cloud client";
}

TEST_F(ControllerTest, ASecondRecordingGetsTheNextNumbersAndIsInsertedAtTheRecordTime) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params(true));
  RecordFor(controller, 4);
  QVTNRecordingParams params = Params(true);
  params.m_recordAtTimeMS = 4000;
  SetCameraFrames(45);
  controller.ReadyForCapture(params);
  RecordFor(controller, 3);

  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / "presentation_video2" / "SubRecordingVideo.mp4"));
  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / "presenter_video1.wmv"));
  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / "presenter_video2.wmv"));
  EXPECT_FALSE(fs::exists(ProjectDir() / "mt" / "presenter_video.wmv"));
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeRecording, 1, 4000},
                                                     {kClipTypeRecording, 2, 3000}}),
            Clips(controller.GetContext()));
  EXPECT_TRUE(Contains(ProjectDir() / "tnmanifest.xml", "subRecordingCount=\"2\""));
  EXPECT_EQ("Additional Recording Completed", std::get<2>(m_events.events[8]));
}

// ---- Clip length ----

struct LengthCase {
  const char* name;
  double clockSeconds;
  int screenFrames;     // 10 a second
  int soundMS;          // 0: no WAV
  int cameraFrames;     // 15 a second; 0: no camera
  int expected;
};
QV_PRINT_CASE_NAME(LengthCase)

const LengthCase kLengthCases[] = {
    {"clock_shortest", 2.0, 30, 0, 0, 2000},
    {"screen_shortest", 3.0, 25, 0, 0, 2500},
    {"sound_shortest", 3.0, 30, 1800, 0, 1800},
    {"camera_200ms_shorter", 3.0, 30, 0, 42, 2800},
};

class ClipLengthTest : public ControllerTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ClipLengthTest, IsTheShortestOfClockScreenSoundAndCamera) {
  const LengthCase& row = GetParam();
  QVTN& controller = MakeController();
  SetCameraFrames(row.cameraFrames);
  controller.ReadyForCapture(Params(row.cameraFrames > 0));
  if (row.cameraFrames) {
    // The camera records into the project alone, then its file takes the recording's number.
    QVTNCamCapture& camera = *controller.GetCamCaptureForTesting();
    camera.Start();
    camera.End(nullptr);
    fs::rename(ProjectDir() / "mt" / "presenter_video.wmv",
               ProjectDir() / "mt" / "presenter_video1.wmv");
  }
  const std::string wav =
      row.soundMS ? qvtest::CanonicalWav(2, 44100, 16, static_cast<size_t>(row.soundMS) * 4 * 441 / 10)
                  : std::string();
  qvtest::WriteRecording(ProjectDir() / "mt" / "presentation_video1", row.screenFrames, wav);
  controller.GetClockForTesting().Start();
  Advance(row.clockSeconds);
  controller.GetClockForTesting().End();
  EXPECT_EQ(row.expected, QVTNTestAccess::ClipLength(controller, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipLengthTest, ::testing::ValuesIn(kLengthCases),
                         qvtest::CaseName());

// ---- Switch-overs ----

struct SwitchOverCase {
  const char* name;
  bool presenter;
  bool autoGenerate;
  std::vector<int> triggers;
  Pairs before;  // the switch-overs of the project before (an additional recording)
  int at;
  int length;
  bool additional;
  Pairs expected;
};
QV_PRINT_CASE_NAME(SwitchOverCase)

const SwitchOverCase kSwitchOverCases[] = {
    {"no_presenter_one_presentation_switch", false, true, {2000, 9000}, {}, 0, 60000, false,
     {{kQVTNSwitchOverPresentationOnly, 0}}},
    {"generation_off_presenter_only", true, false, {9000}, {}, 0, 60000, false,
     {{kQVTNSwitchOverPresenterOnly, 0}}},
    {"the_walk_of_slide_changes", true, true, {2000, 9000, 20000, 50000}, {}, 0, 60000, false,
     {{kQVTNSwitchOverPresenterOnly, 0},
      {kQVTNSwitchOverPresentationOnly, 9000},
      {kQVTNSwitchOverSideBySideLeft, 24000},
      {kQVTNSwitchOverPresenterOnly, 39000}}},
    {"changes_after_the_recording_are_ignored", true, true, {70000}, {}, 0, 60000, false,
     {{kQVTNSwitchOverPresenterOnly, 0}}},
    // An additional recording of 10 s inserted at 20 s, where side by side began (and was
    // moved to 30 s with the later entries).
    {"additional_generation_off_keeps_the_layout_in_force", true, false, {}, 
     {{kQVTNSwitchOverPresenterOnly, 0}, {kQVTNSwitchOverSideBySideLeft, 30000}}, 20000, 10000,
     true,
     {{kQVTNSwitchOverPresenterOnly, 0}, {kQVTNSwitchOverSideBySideLeft, 20000}}},
    {"additional_generation_on_resumes_the_layout_after_it", true, true, {27000},
     {{kQVTNSwitchOverPresenterOnly, 0}, {kQVTNSwitchOverSideBySideLeft, 30000}}, 20000, 10000,
     true,
     {{kQVTNSwitchOverPresenterOnly, 0},
      {kQVTNSwitchOverPresentationOnly, 27000},
      {kQVTNSwitchOverSideBySideLeft, 30000}}},
};

class SwitchOverTest : public ControllerTest,
                       public ::testing::WithParamInterface<SwitchOverCase> {};

TEST_P(SwitchOverTest, FollowTheSlideChangesOfTheRecording) {
  const SwitchOverCase& row = GetParam();
  WriteIni(std::string("PRESENTATION_FPS=10\nAUTO_GENERATE_SWITCHOVER=") +
           (row.autoGenerate ? "true" : "false") + "\n");
  QVTN& controller = MakeController();
  QVTNContext& context = controller.GetContextForTesting();
  context.SetHasPresenter(row.presenter);
  context.SetProjectDuration(static_cast<unsigned>(row.at + row.length + 60000));
  for (int t : row.triggers) context.GetTriggersManager().Add(t, QVString("slide"), 0);
  SetSwitchOvers(context, row.before);
  if (row.additional) {
    QVTNTestAccess::AdditionalSwitchOvers(controller, row.at, row.length);
  } else {
    QVTNTestAccess::SwitchOvers(controller, row.at, row.length);
  }
  // Entries of one layout in a row merge, so compare what is in force at each time.
  EXPECT_EQ(row.expected, SwitchOvers(context));
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchOverTest, ::testing::ValuesIn(kSwitchOverCases),
                         qvtest::CaseName());

// ---- Failures ----


// A second recording that fails after its media were moved: the timeline is as before, the
// media are kept under names nothing uses, and the next recording gets number 2 again.
TEST_F(ControllerTest, AFailedAdditionalRecordingKeepsItsMediaAsideAndTheTimelineAsItWas) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  RecordFor(controller, 4);
  const auto clipsBefore = Clips(controller.GetContext());
  const auto switchesBefore = SwitchOvers(controller.GetContext());
  const unsigned durationBefore = controller.GetContext().GetProjectDuration();

  QVTNRecordingParams params = Params();
  params.m_recordAtTimeMS = 4000;
  RecordFailingLate(controller, params);

  EXPECT_EQ(0, controller.GetRecordingState());
  EXPECT_EQ(1u, controller.GetContext().GetSubRecordingCount());
  EXPECT_EQ(clipsBefore, Clips(controller.GetContext()));
  EXPECT_EQ(switchesBefore, SwitchOvers(controller.GetContext()));
  EXPECT_EQ(durationBefore, controller.GetContext().GetProjectDuration());
  EXPECT_FALSE(fs::exists(ProjectDir() / "mt" / "presentation_video2"));
  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / "failed_presentation_video2" / "SubRecordingVideo.mp4"));

  controller.ReadyForCapture(params);
  RecordFor(controller, 4);
  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / "presentation_video2"));
  EXPECT_EQ(2u, controller.GetContext().GetSubRecordingCount());
}

// A first recording that fails after its media were moved keeps the folder with them, but
// the unfinished project leaves the recent list.
TEST_F(ControllerTest, AFailedFirstRecordingKeepsItsMediaButLeavesTheRecentList) {
  QVTN& controller = MakeController();
  RecordFailingLate(controller, Params());
  EXPECT_EQ(0, controller.GetRecordingState());
  EXPECT_EQ(0u, controller.GetContext().GetSubRecordingCount());
  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / "presentation_video1" / "SubRecordingVideo.mp4"));
  EXPECT_TRUE(controller.GetContext().GetRecentProjects().empty());
  EXPECT_TRUE(controller.GetContext().GetClipEntries().empty());
}

// A recording whose project cannot be saved still ends: the controller is idle, the
// project stays marked so a later save writes it.
TEST_F(ControllerTest, AFailedSaveEndsTheRecordingAndKeepsTheProjectMarked) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, "tnmanifest.xml");
  controller.Start();
  Advance(4);
  EXPECT_THROW(controller.End(&m_status), QVTNException);
  QVFaultInjection::ResetForTesting();
  EXPECT_EQ(0, controller.GetRecordingState());
  EXPECT_TRUE(controller.GetContext().GetIsProjectDirty());
  EXPECT_EQ(1u, controller.GetContext().GetSubRecordingCount());
  controller.SaveProject();
  EXPECT_FALSE(controller.GetContext().GetIsProjectDirty());
  EXPECT_TRUE(Contains(ProjectDir() / "tnmanifest.xml", "subRecordingCount=\"1\""));
}

TEST_F(ControllerTest, ACloudClientRegistersItsFirstRecordingOnly) {
  WriteIni("PRESENTATION_FPS=10\n");
  QVTN& controller = MakeController(kQVTNAppTypeCloudClient);
  controller.ReadyForCapture(Params());
  RecordFor(controller, 4);
  EXPECT_EQ(1, m_cloudCallback.added);
  EXPECT_TRUE(fs::exists(ProjectDir() / "cloud_data.xml"));
  const QVTNCloudProject project =
      m_cloud->GetModelManager().GetCloudProjectForGuid(controller.GetContext().GetProjectGUID());
  EXPECT_EQ(4u, project.m_durationSec);
  EXPECT_EQ(ProjectDir().string(), project.m_path.GetUTF8String());

  QVTNRecordingParams params = Params();
  params.m_recordAtTimeMS = 4000;
  controller.ReadyForCapture(params);
  RecordFor(controller, 4);
  EXPECT_EQ(1, m_cloudCallback.added);
  EXPECT_EQ(0, m_cloudCallback.updated);
}

// Pointer data that cannot be read costs the recording its annotations, nothing else.
TEST_F(ControllerTest, UnreadablePointerDataGivesNoAnnotations) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenRead, -1, "presentation_video1");
  controller.Start();
  Advance(4);
  EXPECT_NO_THROW(controller.End(&m_status));
  QVFaultInjection::ResetForTesting();
  EXPECT_EQ(1u, controller.GetContext().GetSubRecordingCount());
  EXPECT_TRUE(controller.GetContext().GetAnnotationManager().GetAnnotationList().empty());
}

// ---- Branding ----

class BrandingTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    setenv("TENAREC_ASSETS_DIR", QV_BUILD_ASSETS_DIR, 1);
  }
};

// The installed theme frames the first recording; the recording follows the begin clip and
// the slide changes late in it are kept, since the end clip comes after it.
TEST_F(BrandingTest, TheInstalledThemeFramesTheFirstRecording) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  RecordFor(controller, 6);
  const IQVTNContext& context = controller.GetContext();
  EXPECT_TRUE(context.GetBrandingInfo().m_beginBrandVideo.m_on);
  EXPECT_TRUE(context.GetBrandingInfo().m_backgroundON);
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeBrandBegin, -1, 8000},
                                                     {kClipTypeRecording, 1, 6000},
                                                     {kClipTypeBrandEnd, -1, 8000}}),
            Clips(context));
  EXPECT_EQ(22000u, context.GetProjectDuration());
  EXPECT_EQ((Pairs{{kQVTNSwitchOverNoLayout, 0},
                   {kQVTNSwitchOverPresentationOnly, 8000},
                   {kQVTNSwitchOverNoLayout, 14000}}),
            SwitchOvers(context));
}

// The recorded time counts the takes, not the theme's clips: a second take's clock goes on
// from the first take's length; nothing is recorded while no take runs.
TEST_F(BrandingTest, TheRecordedTimeCountsTheTakesOnly) {
  QVTN& controller = MakeController();
  EXPECT_EQ(-1, controller.GetRecordedMS());
  controller.ReadyForCapture(Params());
  RecordFor(controller, 6);
  EXPECT_EQ(6000, controller.GetTakesMS());
  EXPECT_EQ(-1, controller.GetRecordedMS());
  QVTNRecordingParams params = Params();
  params.m_recordAtTimeMS = controller.GetContext().GetNextClipTimeAfterPauseMS();
  EXPECT_EQ(14000u, params.m_recordAtTimeMS) << "after the begin clip and the take";
  controller.ReadyForCapture(params);
  controller.Start();
  Advance(2);
  EXPECT_EQ(8000, controller.GetRecordedMS());
  controller.End(&m_status);
  EXPECT_EQ(8000, controller.GetTakesMS());
}

TEST_F(BrandingTest, SwitchingTheBeginVideoAddsOrRemovesItsClipAndMovesTheTimeline) {
  QVTN& controller = MakeController();
  QVTNContext& context = controller.GetContextForTesting();
  context.SetRecordingParams(Params());
  context.GetClipsManager().Add(5000, kClipTypeRecording, 1, 0);
  SetSwitchOvers(context, {{kQVTNSwitchOverPresentationOnly, 1000}});
  controller.UpdateBrandingVideoInfo(true, "inkdrop-white", false, "", false, "");
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeBrandBegin, -1, 8000},
                                                     {kClipTypeRecording, 1, 5000}}),
            Clips(context));
  EXPECT_EQ((Pairs{{kQVTNSwitchOverNoLayout, 0}, {kQVTNSwitchOverPresentationOnly, 9000}}),
            SwitchOvers(context));
  EXPECT_TRUE(context.GetIsProjectDirty());
  EXPECT_FALSE(context.GetIsApplicationPreferencesDirty()) << "a theme is not remembered";

  controller.UpdateBrandingVideoInfo(false, "", false, "", false, "");
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeRecording, 1, 5000}}),
            Clips(context));
  EXPECT_EQ((Pairs{{kQVTNSwitchOverPresentationOnly, 1000}}), SwitchOvers(context));
}

// An additional recording goes where the recordings are. Inside a branding clip its
// insertion failed once the take was recorded, losing it from the project; before the
// opening clip or after the closing one it was framed the wrong way round. Each is refused
// before anything is recorded, and the project stays as it was.
TEST_F(BrandingTest, AnAdditionalRecordingOutsideTheRecordingsIsRefusedBeforeItStarts) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  RecordFor(controller, 6);  // the opening clip to 8000, the take to 14000, the closing clip
  const IQVTNContext& context = controller.GetContext();
  const auto before = Clips(context);
  for (const unsigned at : {0u, 3000u, 7999u, 14001u, 22000u, 0xFFFFFFFBu}) {
    SCOPED_TRACE(at);
    QVTNRecordingParams params = Params();
    params.m_recordAtTimeMS = at;
    QV_EXPECT_KEY(controller.ReadyForCapture(params), "kQVTNRecordAtTimeOutsideTheRecordings");
    EXPECT_EQ(0, controller.GetRecordingState());
    EXPECT_EQ(before, Clips(context));
  }
  for (const unsigned at : {8000u, 16000u}) {  // before the take, then after it
    QVTNRecordingParams params = Params();
    params.m_recordAtTimeMS = at;
    controller.ReadyForCapture(params);
    RecordFor(controller, 2);
  }
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeBrandBegin, -1, 8000},
                                                     {kClipTypeRecording, 2, 2000},
                                                     {kClipTypeRecording, 1, 6000},
                                                     {kClipTypeRecording, 3, 2000},
                                                     {kClipTypeBrandEnd, -1, 8000}}),
            Clips(context));
}

// While the opening clip is off its titles keep the times of the timeline that starts with
// it, in the saved project too: a take recorded at the start of the reopened project moves
// only the title over the talk, and with the clip on again each title is over what it was.
TEST_F(BrandingTest, ATakeRecordedWhileTheOpeningClipIsOffLeavesEachTitleOverWhatItWas) {
  {
    QVTN& recorder = MakeController();
    recorder.ReadyForCapture(Params());
    RecordFor(recorder, 6);  // the opening clip to 8000, the take to 14000
    recorder.OnAddTitleText(1000, 2000, "Welcome", 5);
    recorder.OnAddTitleText(10000, 2000, "Talk", 5);  // 2 s into the take
    recorder.UpdateBrandingVideoInfo(false, "", false, "", false, "");
    recorder.SaveProject();
  }
  EXPECT_TRUE(Contains(ProjectDir() / "tnmanifest.xml", "beginBrandVideoDurationMS=\"8000\""));
  QVTN& controller = MakeController();
  controller.OpenProject(QVString(ProjectDir().string()));
  EXPECT_EQ(0u, controller.GetContext().GetBrandingInfo().m_beginBrandVideo.m_durationMS);
  QVTNRecordingParams params = Params();
  params.m_recordAtTimeMS = 0;
  controller.ReadyForCapture(params);
  RecordFor(controller, 3);
  controller.UpdateBrandingVideoInfo(true, "inkdrop-white", false, "", false, "");
  const IQVTNContext& context = controller.GetContext();
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeBrandBegin, -1, 8000},
                                                     {kClipTypeRecording, 2, 3000},
                                                     {kClipTypeRecording, 1, 6000}}),
            Clips(context));
  std::vector<std::pair<std::string, int>> titles;
  for (const QVTNGenericTextEntry& title : context.GetTitleTextEntries()) {
    titles.emplace_back(title.m_textStrings.at(0).GetUTF8String(), title.startTimeMS);
  }
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Welcome", 1000}, {"Talk", 13000}}),
            titles);
}

// The video's sound is decoded into the program's own folder: the person's WAV of the same
// name beside the video, older than it, stays as it was and nothing is added there.
TEST_F(BrandingTest, ACustomVideoGetsItsLengthAndLeavesItsFolderAlone) {
  QVTN& controller = MakeController();
  QVTNContext& context = controller.GetContextForTesting();
  QVTNRecordingParams params = Params();
  params.m_projectVideoSize = QVUINTSize(160, 90);
  context.SetRecordingParams(params);
  context.GetClipsManager().Add(5000, kClipTypeRecording, 1, 0);
  const fs::path folder = TempDir() / "brand";
  fs::create_directories(folder);
  const std::string theirs = qvtest::Pcm16Wav(1, 8000, std::vector<int16_t>(800, 1234));
  qvtest::WriteFileBytes(folder / "intro.wav", theirs);
  const fs::path video = folder / "intro.mp4";
  qvtest::WriteTenFPSMP4(video, 60, 6.0);
  fs::last_write_time(folder / "intro.wav",
                      fs::last_write_time(video) - std::chrono::hours(1));
  controller.UpdateBrandingVideoInfo(true, QVString(video.string()), false, "", false, "");
  EXPECT_EQ(kClipTypeBrandBegin, context.GetClipEntries().front().m_clipType);
  EXPECT_EQ(6000, context.GetClipEntries().front().LengthMS());
  EXPECT_EQ(qvtest::ReadFileBytes(folder / "intro.wav"), theirs);
  EXPECT_EQ(2, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  EXPECT_TRUE(context.GetApplicationPreferences().m_customBeginVideoON);
  EXPECT_EQ(video.string(), context.GetApplicationPreferences().m_customBeginVideoPathSD.GetUTF8Path());
  EXPECT_TRUE(context.GetIsApplicationPreferencesDirty());
}

struct BrandingCheckCase {
  const char* name;
  const char* file;     // made in the test's folder; "" none
  int width;            // of the picture or video made; 0 for other bytes
  bool background;
  const char* key;
  bool relative = false;  // given as the path from the working folder, the test's folder
  const char* says = "";  // in the refusal's detail
  bool lyingSound = false;  // a 640 x 360 video whose sound entry claims 60695 channels
  // A video of the project's size (160 x 90 here) whose sample data is zeroed: its headers
  // read well and no picture decodes. It was taken, and refused only by the publish.
  bool zeroedSamples = false;
};
QV_PRINT_CASE_NAME(BrandingCheckCase)

const BrandingCheckCase kBrandingChecks[] = {
    {"missing_video", "", 0, false, "kQVTNBrandingVideoPathError"},
    {"not_a_video", "intro.mp4", 0, false, "kQVTNBrandingVideoFormatError"},
    {"video_of_another_size", "intro.mp4", 160, false, "kQVTNBrandingVideoDimensionError"},
    {"missing_background", "", 0, true, "kQVTNBackgroundPathError"},
    {"background_of_another_height", "back.bmp", 640, true, "kQVTNBackgroundDimensionError"},
    {"background_of_another_width", "back.bmp", 320, true, "kQVTNBackgroundDimensionError"},
    {"relative_video", "sub/intro.mp4", 160, false, "kQVTNBrandingVideoPathError", true},
    {"relative_background", "sub/back.bmp", 640, true, "kQVTNBackgroundPathError", true},
    // A bare name is a theme: one that is not installed is refused, not kept.
    {"theme_not_installed", "no-such-theme", 0, false, "kQVTNBrandingVideoUnableToFindError",
     true, "\"no-such-theme\" has no opening video installed"},
    // The entry's figures multiplied would overflow; the file is named with what it claims.
    {"video_whose_sound_claims_60695_channels", "intro.mp4", 640, false,
     "kQVTNBrandingVideoFormatError", false, "60695 channels at 61052 Hz", true},
    {"video_whose_samples_are_zeroed", "intro.mp4", 160, false, "kQVTNBrandingVideoFormatError",
     false, "intro.mp4 cannot be used: no picture of '", false, true},
};

class BrandingCheckTest : public BrandingTest,
                          public ::testing::WithParamInterface<BrandingCheckCase> {};

TEST_P(BrandingCheckTest, ARefusedChoiceChangesNothing) {
  const BrandingCheckCase& row = GetParam();
  QVTN& controller = MakeController();
  QVTNContext& context = controller.GetContextForTesting();
  QVTNRecordingParams params = Params();  // 640 x 360
  if (row.zeroedSamples) params.m_projectVideoSize = QVUINTSize(160, 90);
  context.SetRecordingParams(params);
  context.GetClipsManager().Add(5000, kClipTypeRecording, 1, 0);
  const QVTNBrandingInfo before = context.GetBrandingInfo();
  const fs::path file = TempDir() / (*row.file ? row.file : "absent.mp4");
  fs::create_directories(file.parent_path());
  if (*row.file && row.background) {
    const int height = row.width == 640 ? 300 : 360;
    qvtest::WriteFileBytes(
        file, qvtest::Bmp24(row.width, std::vector<qvtest::RGBA>(row.width * height)));
  } else if (row.lyingSound) {
    qvtest::WriteMP4WithImpossibleSoundEntry(file, "640x360", 1);
  } else if (*row.file && row.width) {
    qvtest::WriteTenFPSMP4(file, 10);
    if (row.zeroedSamples) qvtest::ZeroSampleData(file);
  } else if (*row.file) {
    qvtest::WriteFileBytes(file, "not a video");
  }
  const qvtest::WorkingFolder working(TempDir());
  const QVString path(row.relative ? row.file : file.string());
  if (row.background) {
    QV_EXPECT_KEY(controller.UpdateBrandingVideoInfo(false, "", false, "", true, path), row.key);
  } else {
    QV_EXPECT_KEY_DETAIL(controller.UpdateBrandingVideoInfo(true, path, false, "", false, ""),
                         row.key, row.says);
  }
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{kClipTypeRecording, 1, 5000}}),
            Clips(context));
  EXPECT_EQ(before.m_beginBrandVideo.m_value, context.GetBrandingInfo().m_beginBrandVideo.m_value);
  EXPECT_EQ(before.m_background, context.GetBrandingInfo().m_background);
  EXPECT_FALSE(context.GetIsApplicationPreferencesDirty());
  EXPECT_FALSE(context.GetApplicationPreferences().m_customBeginVideoON);
  EXPECT_FALSE(context.GetApplicationPreferences().m_customBackgroundON);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrandingCheckTest, ::testing::ValuesIn(kBrandingChecks),
                         qvtest::CaseName());

// A project whose right icon went missing switches only that icon off, in the preferences
// too; the left one stays.
TEST_F(BrandingTest, AMissingIconIsSwitchedOffByTheRepair) {
  const fs::path left = TempDir() / "left.png";
  qvtest::WriteFileBytes(left, "icon");
  QVTN& controller = MakeController();
  controller.UpdateBrandingIconInfo(true, QVString(left.string()), true,
                                    QVString((TempDir() / "gone.png").string()));
  controller.ReadyForCapture(Params());
  RecordFor(controller, 4);  // the first recording repairs the project
  const QVTNBrandingInfo& branding = controller.GetContext().GetBrandingInfo();
  EXPECT_TRUE(branding.m_leftBrandIconON);
  EXPECT_FALSE(branding.m_rightBrandIconON);
  EXPECT_TRUE(branding.m_rightBrandIcon.GetPath().IsEmpty());
  EXPECT_FALSE(controller.GetContext().GetApplicationPreferences().m_rightBrandIconON);
  EXPECT_TRUE(controller.GetContext().GetApplicationPreferences().m_leftBrandIconON);
}

}  // namespace
