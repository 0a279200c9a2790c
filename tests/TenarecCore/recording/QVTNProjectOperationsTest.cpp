// The controller's project operations and editing commands: opening a project (and what
// each failure does to the recent list), a recorded project reopened whole, the trim
// markers, the caption commands that mark nothing, the caption file, the marks every
// setter sets, the usage events of a publish and the microphone volume.
#include "../QVTNControllerFixture.h"
#include "../QVTNTimelineText.h"

#include "tenareccore/model/timeline/QVTNAnnotationManager.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "AlsaFilePcm.h"
#include "NamedCases.h"
#include "TempFiles.h"

#include "QVDShowDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::ControllerTest;
using qvtest::Text;

// Joins the two dirty flags into one word: "project", "+preferences", "project+preferences" or "".
// Preferences alone keep the leading plus, so expected values in the tables below must be spelled
// with it. The const_cast serves reading only.
std::string Marks(const QVTN& controller) {
  IQVTNContext& context = const_cast<QVTN&>(controller).GetContext();
  return std::string(context.GetIsProjectDirty() ? "project" : "") +
         (context.GetIsApplicationPreferencesDirty() ? "+preferences" : "");
}

// Clears both flags that Marks reads. Setup code calls it last, so that what Marks shows
// afterwards comes from the command under test.
void ClearMarks(QVTN& controller) {
  controller.GetContextForTesting().SetIsProjectDirty(false);
  controller.GetContextForTesting().SetIsApplicationPreferencesDirty(false);
}

// Matches on the path text exactly as it is spelled, not on the project's name or on whether both
// paths lead to the same folder. An entry written with another spelling of the same path counts as
// not listed.
bool Listed(QVTN& controller, const fs::path& folder) {
  for (const QVTNRecentProject& project : controller.GetContext().GetRecentProjects()) {
    if (project.m_path.GetPathString().GetUTF8String() == folder.string()) return true;
  }
  return false;
}

// Everything a project keeps, as one text.
std::string ProjectText(const IQVTNContext& c) {
  // Two projects are compared by comparing these texts, so a value that is not written here can be
  // lost on saving without a test noticing. A new saved value belongs in this function. Of the
  // captions only the two flags are written, not the entries.
  std::ostringstream out;
  // Writes one set of text entries on a line of its own: a title at 1000 ms, 2000 ms long, at
  // position 5 with the text Hello gives "1000+2000@5/Hello". The closing line break stays even
  // for an empty set, so lower thirds cannot be mistaken for titles.
  const auto texts = [&](const QVTNGenericTextEntrySet& set) {
    for (const QVTNGenericTextEntry& e : set) {
      out << e.startTimeMS << "+" << e.durationMS << "@" << e.position;
      for (const QVString& t : e.m_textStrings) out << "/" << t.GetUTF8String();
      out << " ";
    }
    out << "\n";
  };
  out << "clips " << Text(c.GetClipEntries()) << "\ntriggers " << Text(c.GetTriggerEntries())
      << "\nswitch-overs " << Text(c.GetSwitchOverEntries()) << "\ntrims " << Text(c.GetTrimEntries())
      << "\npresentation " << Text(c.GetPresentationPanZoomsManager().GetEntries())
      << "\npresenter " << Text(c.GetPresenterPanZoomsManager().GetEntries()) << "\n";
  texts(c.GetLowerThirdEntries());
  texts(c.GetTitleTextEntries());
  // Annotations are compared by time and length alone; a change in what one of them draws would
  // not show in the text.
  for (const QVTNAnnotation& a : c.GetAnnotationManager().GetAnnotationList()) {
    out << a.timestamp << "+" << a.duration << " ";
  }
  // The switches print as 0 or 1 with nothing between them, so their order here is the only thing
  // that tells them apart in a failure message.
  const QVTNBrandingInfo& b = c.GetBrandingInfo();
  out << "\nbranding " << b.m_beginBrandVideo.m_on << b.m_endBrandVideo.m_on << b.m_backgroundON
      << b.m_leftBrandIconON << b.m_rightBrandIconON << "\ncaptions " << c.GetClosedCaptionEnabled()
      << c.IsCCGenerated() << "\nsettings " << c.GetProjectDuration() << " " << c.GetProjectPlayhead()
      << " " << c.GetPublishQuality() << c.GetIncludeMouse() << c.GetAutoColorEnabled()
      << c.GetAutoContrastEnabled() << c.GetAutoToneEnabled()
      << c.GetAdaptiveNoiseReductionEnabled() << c.GetDefaultPresenterPositionInPIP()
      << c.GetDefaultPresenterPositionInSideBySide() << "\nrecordings " << c.GetSubRecordingCount()
      << " guid " << c.GetProjectGUID().GetUTF8String() << " sizes "
      << c.GetProjectVideoSize().width << "x" << c.GetProjectVideoSize().height << " "
      << c.HasPresentation() << c.GetPresentationVideoSize().width << " " << c.HasPresenter()
      << c.GetPresenterVideoSize().width << " " << c.GetPresentationFile().GetFileName().GetUTF8String();
  return out.str();
}

class ProjectOperationsTest : public ControllerTest {
 protected:
  // A project of `recordings` recordings of 4 s each, recorded and saved by a controller.
  void RecordProject(int recordings, bool camera = false) {
    // The controller stays in m_controllers after this returns, with the project still open, so a
    // test can go on editing through m_controllers.back(). Tests that want a fresh reading make
    // another controller and open the folder.
    QVTN& controller = MakeController();
    for (int i = 0; i < recordings; ++i) {
      QVTNRecordingParams params = Params(camera);
      // Puts each recording where the nominal 4 s of the ones before it end: the first at 0 ms,
      // the second at 4000 ms.
      params.m_recordAtTimeMS = static_cast<unsigned>(4000 * i);
      controller.ReadyForCapture(params);
      RecordFor(controller, 4);
    }
  }
  // A controller with a project folder whose timeline spans `durationMS`, no branding and
  // nothing marked.
  QVTN& EditingController(unsigned durationMS = 60000) {
    // Nothing is recorded here and no manifest is written: the folder stays empty until a save
    // finds something marked. Tests use that to tell a save that wrote from one that did not.
    QVTN& controller = MakeController();
    fs::create_directories(ProjectDir());
    QVTNContext& context = controller.GetContextForTesting();
    context.SetProjectFolder(QVFile(QVPath(ProjectDir())));
    // The branding is changed in a local copy and handed back, because editing the copy alone
    // would leave the context as it was. With both brand videos off, the timeline is meant to span
    // just the duration given.
    QVTNBrandingInfo branding = context.GetBrandingInfo();
    branding.m_beginBrandVideo.m_on = false;
    branding.m_endBrandVideo.m_on = false;
    context.SetBrandingInfo(branding);
    context.SetProjectDuration(durationMS);
    // Comes after the setters above, so that no mark they may have left is taken for one made by
    // the test.
    ClearMarks(controller);
    return controller;
  }
  fs::path Manifest() const { return ProjectDir() / "tnmanifest.xml"; }
  // Opening the project fails as a damaged manifest whose message names `named`.
  void ExpectOpenRefusedNaming(const std::string& named) {
    // A fresh controller for each call keeps one refused opening from influencing the next. The
    // checks are non-fatal, so a loop over several bad values reports every one that fails instead
    // of stopping at the first.
    QVTN& controller = MakeController();
    try {
      controller.OpenProject(QVString(ProjectDir().string()));
      ADD_FAILURE() << "opened";
    } catch (const QVTNException& e) {
      EXPECT_EQ(e.GetReason(), QVString("kQVTNExceptionManifestFileCorrupt"));
      // Only asks that the value occurs somewhere in the detail; the wording around it is free to
      // change.
      EXPECT_NE(e.GetDetail().GetUTF8String().find(named), std::string::npos)
          << e.GetDetail().GetUTF8String();
    }
  }
};

// ---- Opening ----

struct OpenFailureCase {
  const char* name;
  const char* manifest;  // null: no manifest; "-": no folder
  const char* key;
  // Also decides how often the host is told of a changed recent list: once when the entry is
  // dropped, not at all when it stays.
  bool staysListed;
};
QV_PRINT_CASE_NAME(OpenFailureCase)

const OpenFailureCase kOpenFailures[] = {
    {"version_1_is_old", "<lecture_data xml_version=\"1\"/>", "kQVTNExceptionOldProject", true},
    {"no_version_is_old", "<lecture_data/>", "kQVTNExceptionOldProject", true},
    {"foreign_media_manifest_is_corrupt",
     "<lecture_data xml_version=\"2\" presentationVideoSource=\"../other.xml\"/>",
     "kQVTNExceptionManifestFileCorrupt", false},
    {"unparsable_manifest", "<lecture_data xml_version=", "kQVTNExceptionManifestFileParseError",
     false},
    {"no_manifest", nullptr, "kQVTNWrongProject", false},
    // The folder is checked before anything is loaded; the interface purges it itself.
    {"no_folder", "-", "kQVTNExceptionProjectNotFound", true},
};

class ControllerOpenFailureTest : public ProjectOperationsTest,
                        public ::testing::WithParamInterface<OpenFailureCase> {};

// The recent list is seeded with the project itself, then the opening fails. A folder or manifest
// that cannot be a project loses its entry; an old project, or a folder that is not there, keeps
// it.
TEST_P(ControllerOpenFailureTest, RaisesItsKeyAndKeepsOrDropsTheRecentEntry) {
  const OpenFailureCase& row = GetParam();
  // The null of the no_manifest row is turned into "" first, since a std::string must not be built
  // from a null pointer. That row therefore gets its folder, and the next line writes no file into
  // it.
  if (std::string(row.manifest ? row.manifest : "") != "-") fs::create_directories(ProjectDir());
  if (row.manifest && std::string(row.manifest) != "-") qvtest::WriteFileBytes(Manifest(), row.manifest);
  QVTN& controller = MakeController();
  QVTNRecentProject recent;
  recent.m_name = "Talk";
  // Built from the same ProjectDir() that Listed is asked for below; the two are compared as text.
  recent.m_path = QVPath(ProjectDir());
  controller.GetContextForTesting().SetRecentProjects({recent});

  QV_EXPECT_KEY(controller.OpenProject(QVString(ProjectDir().string())), row.key);
  EXPECT_EQ(row.staysListed, Listed(controller, ProjectDir()));
  // A dropped entry must reach the host as one update, and a kept entry must cause none, so the
  // interface does not redraw a list that has not changed.
  EXPECT_EQ(row.staysListed ? 0 : 1, m_host.recentListUpdates);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerOpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         qvtest::CaseName());

// A damaged project is the project's fault, not the program's: its error names the damaged
// file (the manifest, or the clip list of the screen's or the camera's recording) where the
// person can find it, before what is wrong with it.
struct DamagedFileCase {
  const char* name;
  // One of the three files written by a recording with a camera: the project's manifest, the
  // screen's clip list or the camera's.
  const char* file;  // in the project folder
  const char* content;  // "": the file as saved, an hour put on its first length
  const char* key;
  const char* wrong;  // what the detail says is wrong after the file's name; "" for nothing
};
QV_PRINT_CASE_NAME(DamagedFileCase)

const DamagedFileCase kDamagedFiles[] = {
    {"unparsable_manifest", "tnmanifest.xml", "<lecture_data xml_version=",
     "kQVTNExceptionManifestFileParseError", ""},
    {"negative_duration", "tnmanifest.xml", "<lecture_data xml_version=\"2\" duration=\"-5\"/>",
     "kQVTNExceptionManifestFileCorrupt", "\"-5\""},
    {"unparsable_screen_clips", "presentation_video.xml", "<clips",
     "kQVTNExceptionMediaManifestFileParseError", ""},
    {"unparsable_camera_clips", "presenter_video.xml", "no clips here",
     "kQVTNExceptionMediaManifestFileParseError", ""},
    // Read later than the manifest itself: the clips against the duration and the media.
    {"duration_an_hour_past_the_clips", "tnmanifest.xml", "", "kQVTNExceptionManifestFileCorrupt",
     "3600000"},
    {"camera_clip_past_its_media", "presenter_video.xml", "", "kQVTNExceptionManifestFileCorrupt",
     "videoTimeToMS 3600000"},
};

class DamagedProjectTest : public ProjectOperationsTest,
                           public ::testing::WithParamInterface<DamagedFileCase> {};

// Records a real project, damages one of its files and opens it again. The other files stay as
// they were saved, so the error can only come from the damaged one and has to name it.
TEST_P(DamagedProjectTest, TheErrorNamesTheDamagedFile) {
  const DamagedFileCase& row = GetParam();
  // Recorded with the camera, because without it there would be no presenter_video.xml for the
  // camera rows to damage.
  RecordProject(1, true);
  const fs::path damaged = ProjectDir() / row.file;
  ASSERT_TRUE(fs::exists(damaged));
  // An empty content does not mean an empty file: it selects the branch below, which alters the
  // saved file in one place.
  if (*row.content != '\0') {
    qvtest::WriteFileBytes(damaged, row.content);
  } else {
    // The file as saved, with its first duration or clip end set an hour on.
    const std::string saved = qvtest::ReadFileBytes(damaged);
    // The match refers into the saved text instead of copying it, so that string has to be a named
    // variable that outlives the match.
    std::smatch found;
    // The blank before the name keeps the pattern from matching the tail of a longer attribute
    // name, and the search stops at the first hit. In the manifest that is the duration, in a clip
    // list the first clip's end.
    ASSERT_TRUE(std::regex_search(saved, found, std::regex(" (duration|videoTimeToMS)=\"[0-9]+\"")))
        << saved;
    // Puts the text back together around the changed number: what stood before the match, the
    // attribute with 3600000, what stood after it. An attribute such as duration=\"4000\" becomes
    // duration=\"3600000\" and the rest stays as saved, byte for byte.
    qvtest::WriteFileBytes(damaged, found.prefix().str() + " " + found[1].str() + "=\"3600000\"" +
                                        found.suffix().str());
  }
  try {
    MakeController().OpenProject(QVString(ProjectDir().string()));
    ADD_FAILURE() << "opened";
  } catch (const QVTNException& e) {
    // The reason is compared as well as the text, since a file that is no XML and a file with an
    // impossible value raise different keys.
    EXPECT_EQ(e.GetReason().GetUTF8String(), row.key);
    const std::string detail = e.GetDetail().GetUTF8String();
    // The sentence has to open the detail with the full path, quotes and full stop included;
    // changing the message in the program means changing it here.
    const std::string named = "The damaged file: '" + damaged.string() + "'.";
    EXPECT_EQ(detail.substr(0, named.size()), named) << detail;
    // Searches only behind the file's name, so that digits in the path cannot satisfy it. For a
    // row with nothing to name, the search text is empty and is found at once.
    EXPECT_NE(detail.find(row.wrong, named.size()), std::string::npos) << detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedProjectTest, ::testing::ValuesIn(kDamagedFiles),
                         qvtest::CaseName());

// A duration that is no length in ms is refused, and the message names it: read as an
// unsigned length, "-5" would be a publish of seven weeks.
TEST_F(ProjectOperationsTest, ADurationThatIsNoLengthRefusesTheProjectAndIsNamed) {
  fs::create_directories(ProjectDir());
  // One controller is used for all four values, so a refused opening must also leave it fit to try
  // the next one.
  QVTN& controller = MakeController();
  // 4294967291 is 2 to the power of 32 less 5, the number that -5 turns into when it is read as 32
  // unsigned bits, so both spellings have to be refused. The other two begin with digits and would
  // pass a parser that stops at the first character it does not know.
  for (const char* duration : {"-5", "4294967291", "3 s", "0x10"}) {
    SCOPED_TRACE(duration);
    qvtest::WriteFileBytes(Manifest(), std::string("<lecture_data xml_version=\"2\" duration=\"") +
                                           duration + "\"/>");
    try {
      controller.OpenProject(QVString(ProjectDir().string()));
      ADD_FAILURE() << "opened";
    } catch (const QVTNException& e) {
      EXPECT_EQ(e.GetReason(), QVString("kQVTNExceptionManifestFileCorrupt"));
      // The quotes are part of the search, so the value must be given whole and as written: for
      // \"3 s\", a message naming only 3 would fail.
      EXPECT_NE(e.GetDetail().GetUTF8String().find(std::string("\"") + duration + "\""),
                std::string::npos)
          << e.GetDetail().GetUTF8String();
    }
  }
}

// A duration past the recorded media (beyond a second's rounding) is a damaged manifest: it
// would publish an hour of nothing, or, past about 48.8 million ms, overflow the editing
// audio's frame counts. The message names the value.
TEST_F(ProjectOperationsTest, ADurationBeyondTheRecordedMediaRefusesTheProjectAndIsNamed) {
  RecordProject(1);
  const std::string saved = qvtest::ReadFileBytes(Manifest());
  // Starts with a blank so that it finds the attribute itself and not the end of a longer name.
  const size_t at = saved.find(" duration=\"");
  ASSERT_NE(at, std::string::npos);
  // The range between these two positions holds just the digits: it begins behind the opening
  // quote and ends before the closing one.
  const size_t from = at + std::string(" duration=\"").size();
  const size_t to = saved.find('"', from);
  const long recordedMS = std::stol(saved.substr(from, to - from));
  // A recording of about 4 s must have left more than 3 s; otherwise the limits tested below would
  // be measured from a recording that failed.
  ASSERT_GT(recordedMS, 3000);
  // Each call starts again from the text as saved. The positions found above stay right that way,
  // even after a longer number was written to the file.
  const auto withDuration = [&](long durationMS) {
    std::string text = saved;
    text.replace(from, to - from, std::to_string(durationMS));
    qvtest::WriteFileBytes(Manifest(), text);
  };
  // The last value is the smallest one refused: with 4000 ms recorded, 5001 is refused while the
  // 5000 tried after the loop opens. 2147483647 is the largest signed 32-bit number, where adding
  // anything in 32 bits would overflow.
  for (long durationMS : {3600000L, 48800000L, 2147483647L, recordedMS + 1001}) {
    SCOPED_TRACE(durationMS);
    withDuration(durationMS);
    ExpectOpenRefusedNaming(std::to_string(durationMS));
  }
  // Within the tolerance the project opens as it was saved.
  withDuration(recordedMS + 1000);
  QVTN& opener = MakeController();
  opener.OpenProject(QVString(ProjectDir().string()));
  // The duration is kept as the manifest gives it, not cut back to the length of the media.
  EXPECT_EQ(opener.GetContext().GetProjectDuration(), static_cast<unsigned>(recordedMS + 1000));
}

// A recording clip's end past the longest of its recorded files (beyond a second's
// rounding) is a damaged manifest, in the screen's manifest or the camera's: the message
// names the attribute and its value. Within the tolerance the project opens.
TEST_F(ProjectOperationsTest, AClipEndBeyondItsRecordedMediaRefusesTheProjectAndIsNamed) {
  RecordProject(1, true);
  // Asks for the recording type directly behind the end, so clips of other kinds are passed over.
  // The pattern depends on the order in which the two attributes are saved; if that changes, the
  // assertion below fails and prints the file.
  const std::regex recordingEnd("videoTimeToMS=\"([0-9]+)\" userData=\"kClipTypeRecording\"");
  for (const char* name : {"presentation_video.xml", "presenter_video.xml"}) {
    const fs::path manifest = ProjectDir() / name;
    const std::string saved = qvtest::ReadFileBytes(manifest);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(saved, found, recordingEnd)) << saved;
    const long endMS = std::stol(found[1].str());
    ASSERT_GT(endMS, 3000);
    // Replaces only the digits captured by the pattern, always in the text as saved, so one value
    // tried does not carry over into the next.
    const auto withEnd = [&](long ms) {
      std::string text = saved;
      text.replace(static_cast<size_t>(found.position(1)), found[1].length(), std::to_string(ms));
      qvtest::WriteFileBytes(manifest, text);
    };
    // From the largest signed 32-bit number down to one minute past the end. All three lie far
    // beyond the tolerance, so the exact limit is not pinned here.
    for (long ms : {2147483647L, 3600000L, endMS + 60000}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(ms));
      withEnd(ms);
      ExpectOpenRefusedNaming("videoTimeToMS " + std::to_string(ms));
    }
    // Half a second too long still counts as rounding: an end of 4000 written as 4500 opens.
    withEnd(endMS + 500);
    MakeController().OpenProject(QVString(ProjectDir().string()));
    // Puts the saved end back. Otherwise the next round would open a project with a change in both
    // clip lists and could not tell which one it was refused for.
    withEnd(endMS);
  }
  // A clip without any recorded file spans nothing.
  fs::remove_all(ProjectDir() / "mt");
  // Both clip lists hold their saved ends again by now, so the missing media alone cause the
  // refusal.
  QV_EXPECT_KEY(MakeController().OpenProject(QVString(ProjectDir().string())),
                "kQVTNExceptionManifestFileCorrupt");
}

// A run killed while the project was open leaves the undo snapshot and its swap file beside
// the manifest, and one killed while publishing leaves the video's and the snapshot's
// temporaries in the publish folder: the next open removes them, and nothing else.
TEST_F(ProjectOperationsTest, OpeningRemovesWhatARunKilledWhileEditingOrPublishingLeft) {
  // The leftovers are written by hand instead of killing a process. The first opening serves to
  // learn the publish folder and the video's name; the second one, by another controller, is the
  // one that has to clean up.
  RecordProject(1, true);
  QVTN& first = MakeController();
  first.OpenProject(QVString(ProjectDir().string()));
  const fs::path publish = first.GetContext().GetPublishFolder().GetPath().GetFSPath();
  const std::string video = first.GetContext().GetDefaultPublishContentFile().GetFileName()
                                .GetUTF8String();
  // The name without its extension, as Talk for Talk.mp4, because the snapshot's temporary is
  // named after the base and not after the video file.
  const std::string base = video.substr(0, video.rfind('.'));
  // Nothing has been published yet, so the folder may not exist, and writing the files below needs
  // it.
  fs::create_directories(publish);
  const std::vector<fs::path> stale = {ProjectDir() / "tnmanifest0.xml",
                                       ProjectDir() / "tempmanifest.xml",
                                       publish / ("." + video + ".tmp"),
                                       publish / ("." + base + ".bmp.tmp8123")};
  // Three near misses: the finished video itself, the same kind of temporary but belonging to
  // another video in the shared folder, and a file the user put beside the manifest. A clean-up by
  // extension or by folder alone would delete one of them.
  const std::vector<fs::path> kept = {publish / video, publish / (".Other.mp4.tmp"),
                                      ProjectDir() / "notes.txt"};
  for (const fs::path& file : stale) qvtest::WriteFileBytes(file, "left");
  for (const fs::path& file : kept) qvtest::WriteFileBytes(file, "keep");

  QVTN& reopened = MakeController();
  reopened.OpenProject(QVString(ProjectDir().string()));
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  // The old snapshot on disk must not come back as an undo step of the new session either.
  EXPECT_TRUE(reopened.GetUndoManager().GetSnapshots().empty());
}

// Fills a project with entries of nearly every kind, saves it, and compares the text of the live
// project with that of a new controller which knows only the folder.
TEST_F(ProjectOperationsTest, ARecordedProjectReopensWithEveryEntryItWasSavedWith) {
  RecordProject(2, true);
  // The controller that made the recordings, still holding the project, so the edits below go into
  // the project already on disk.
  QVTN& recorder = *m_controllers.back();
  recorder.OnTrimStartMarker(1000);
  recorder.OnTrimEndMarker(2500);
  recorder.ChangePresentationPanZoom(2000, 0.25, 0.5, 2.0, static_cast<QVTNPanZoomSpeed>(1), 1.0);
  recorder.ChangePresenterPanZoom(3000, 0.5, 0.5, 1.5, static_cast<QVTNPanZoomSpeed>(2), 1.0);
  recorder.ChangeSwitchOver(5000, kQVTNSwitchOverSideBySideLeft);
  recorder.OnAddLowerThird(1000, 2000, "Ann", "Speaker");
  // The letters outside ASCII check that text survives the way through the manifest with its
  // encoding intact.
  recorder.OnAddTitleText(3000, 1500, "Grüße", kQVTNTextPositionBottomRight);
  recorder.SetAutoToneEnabled(true);
  recorder.ChangePublishQuality(kQVTNPublishQualityBest);
  recorder.GetContextForTesting().SetProjectPlayhead(1234);
  // A save writes nothing when the project is not marked, and the playhead was set behind the
  // commands' back, so the mark is set by hand.
  recorder.GetContextForTesting().SetIsProjectDirty(true);
  recorder.SaveProject();
  const std::string saved = ProjectText(recorder.GetContext());
  // Guards the comparison below: if the edits had not reached the project, two equally empty texts
  // would still be equal. The trim from 1000 to 2500 has to appear as its start and its length of
  // 1500.
  ASSERT_NE(std::string::npos, saved.find("trims 1000+1500"));

  QVTN& opener = MakeController();
  opener.OpenProject(QVString(ProjectDir().string()));
  EXPECT_EQ(saved, ProjectText(opener.GetContext()));
  EXPECT_TRUE(Listed(opener, ProjectDir()));
  // Looks for the event anywhere in the list, as recording and editing may have logged others
  // around it.
  EXPECT_NE(m_events.events.end(),
            std::find(m_events.events.begin(), m_events.events.end(),
                      std::make_tuple(std::string("Open"), std::string(""), std::string("Open Project"))));
}

TEST_F(ProjectOperationsTest, ACountAboveTheClipsIsCutToThemAndMarked) {
  // The project really has two recordings; only the number in the manifest is raised to 3 below.
  RecordProject(2);
  std::string manifest = qvtest::ReadFileBytes(Manifest());
  const size_t at = manifest.find("subRecordingCount=\"2\"");
  ASSERT_NE(std::string::npos, at);
  // 21 is the length of the attribute with its quoted digit, so exactly that text is exchanged.
  manifest.replace(at, 21, "subRecordingCount=\"3\"");
  qvtest::WriteFileBytes(Manifest(), manifest);

  // Has to exist before the opening, since that is when the mismatch is reported.
  qvtest::AssertRecorder asserts;
  QVTN& opener = MakeController();
  opener.OpenProject(QVString(ProjectDir().string()));
  EXPECT_EQ(2u, opener.GetContext().GetSubRecordingCount());
  // Marked so that the corrected count is written by the next save; without that, each opening
  // would have to correct it again.
  EXPECT_TRUE(opener.GetContext().GetIsProjectDirty());
  // Compares the text of the failed condition, so rewording that condition in the program breaks
  // this test.
  EXPECT_TRUE(asserts.Saw("m_context.GetClipEntries().size() < count"));
}

TEST_F(ProjectOperationsTest, AfterAnUndoTheUndoableEntriesComeFromTheManifestAndTheRestStays) {
  QVTN& controller = EditingController();
  controller.OnTrimStartMarker(4000);
  controller.OnTrimEndMarker(9000);
  controller.ChangeSwitchOver(2000, kQVTNSwitchOverPresentationOnly);
  // Fixes the state to return to: one trim and one switch-over, no texts. What follows changes the
  // project in memory only.
  controller.SaveProject();
  controller.DeleteTrim(4000);
  controller.ChangeSwitchOver(7000, kQVTNSwitchOverSideBySideLeft);
  controller.OnAddLowerThird(1000, 2000, "Ann", "Speaker");
  controller.OnAddTitleText(500, 1500, "Welcome", 5);
  controller.GetContext().SetClosedCaptionEnabled(true);

  controller.RefreshProjectAfterUndo();
  // The deleted trim is back, as the entries are read again from the manifest and not merely
  // cleared.
  EXPECT_EQ("4000+5000", Text(controller.GetContext().GetTrimEntries()));
  // The switch-over added at 7000 after the save is gone, and the one from before it remains.
  EXPECT_EQ("1@2000", Text(controller.GetContext().GetSwitchOverEntries()));
  EXPECT_EQ("", Text(controller.GetContext().GetLowerThirdEntries())) << "the saved manifest's";
  EXPECT_EQ("", Text(controller.GetContext().GetTitleTextEntries())) << "the saved manifest's";
  EXPECT_TRUE(controller.GetContext().GetClosedCaptionEnabled()) << "not an undoable value";
}

// ---- Trims ----

struct TrimMarkerCase {
  const char* name;
  int startMS;  // -1: no start marker
  int endMS;
  // As start+length: markers at 4000 and 9000 give 4000+5000, in whichever order they were set.
  const char* trims;
  bool marked;
};
QV_PRINT_CASE_NAME(TrimMarkerCase)

const TrimMarkerCase kTrimMarkers[] = {
    {"start_then_end", 4000, 9000, "4000+5000", true},
    {"end_before_start_trims_between_them", 9000, 4000, "4000+5000", true},
    {"end_at_the_start_adds_nothing_but_marks", 5000, 5000, "", true},
    {"end_without_start_does_nothing", -1, 5000, "", false},
};

class ControllerTrimMarkerTest : public ProjectOperationsTest,
                       public ::testing::WithParamInterface<TrimMarkerCase> {};

// A start marker only holds a pending trim; the end marker turns it into an entry running from the
// smaller time to the larger. Equal times give no entry, yet the project is marked all the same.
TEST_P(ControllerTrimMarkerTest, TheEndMarkerCompletesThePendingTrim) {
  const TrimMarkerCase& row = GetParam();
  QVTN& controller = EditingController();
  if (row.startMS >= 0) controller.OnTrimStartMarker(row.startMS);
  EXPECT_EQ("", Marks(controller)) << "a start marker marks nothing";
  controller.OnTrimEndMarker(row.endMS);
  EXPECT_EQ(row.trims, Text(controller.GetContext().GetTrimEntries()));
  // Holds for all the rows: after an end marker nothing may stay pending, or a later end marker
  // would complete a trim the user has already finished.
  EXPECT_EQ(nullptr, controller.GetContextForTesting().GetTrimsManager().pendingTrim);
  EXPECT_EQ(row.marked ? "project" : "", Marks(controller));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerTrimMarkerTest, ::testing::ValuesIn(kTrimMarkers),
                         qvtest::CaseName());

// ---- Captions ----

TEST_F(ProjectOperationsTest, CaptionCommandsMarkNothingSoASaveWritesNothing) {
  QVTN& controller = EditingController();
  controller.OnAddClosedCaption(0, 1000, 2000, "Hello", 1);
  controller.OnUpdateClosedCaption(0, 1500, 2000, "Hello there", 1);
  controller.OnAddClosedCaption(0, 5000, 1000, "Bye", 1);
  controller.OnDeleteClosedCaption(1);
  // Captions are listed by their start alone. The first one moved from 1000 to 1500, and index 1
  // removed the second in order of time, the one at 5000.
  EXPECT_EQ("1500", Text(controller.GetContext().GetClosedCaptionEntries()));
  controller.SaveProject();
  // The editing project never had a manifest, so its absence proves that the save was skipped and
  // not merely that it wrote the same thing.
  EXPECT_FALSE(fs::exists(Manifest()));
  // A command that marks does get written.
  controller.OnAddLowerThird(1000, 2000, "Ann", "Speaker");
  controller.SaveProject();
  EXPECT_TRUE(fs::exists(Manifest()));
}

// The project's captions added again (a page whose list was emptied while the project
// stayed open loads the caption file once more, as does a second reading of the file): each
// is held once and nothing fails. A different caption at a taken start is refused in words.
TEST_F(ProjectOperationsTest, ACaptionAddedAgainIsHeldOnceWithoutAFault) {
  QVTN& controller = EditingController();
  // The lines of the file name recording 1, so the project has to have one.
  controller.GetContextForTesting().SetSubRecordingCount(1);
  const fs::path file = TempDir() / "ClosedCaption.txt";
  // The file gives a start and an end, while the command takes a start and a length. The line from
  // 1000 to 4000 is therefore the same caption as the one added below with 1000 and 3000.
  qvtest::WriteFileBytes(file, "1000\t4000\tHello\t1\n5000\t6000\tBye\t1\n");
  qvtest::AssertRecorder asserts;
  EXPECT_TRUE(controller.OnProcessProjectCCFile(QVString(file.string())));
  // A repeated reading still reports success: a caption that is already there is no error.
  EXPECT_TRUE(controller.OnProcessProjectCCFile(QVString(file.string())));
  controller.OnAddClosedCaption(0, 1000, 3000, "Hello", 1);
  controller.OnAddClosedCaption(0, 5000, 1000, "Bye", 1);
  EXPECT_EQ("1000 5000", Text(controller.GetContext().GetClosedCaptionEntries()));
  EXPECT_FALSE(asserts.Saw("QVTNGenericTextEntriesManager::Add, entry already present"));
  QV_EXPECT_KEY(controller.OnAddClosedCaption(0, 1000, 3000, "Other words", 1),
                "kQVTNCaptionStartTaken");
  // The refused caption must not have pushed out the one that holds its start.
  EXPECT_EQ("1000 5000", Text(controller.GetContext().GetClosedCaptionEntries()));
}

// A line without its recording (as the cloud's captions come) belongs to the first.
TEST_F(ProjectOperationsTest, ACaptionFileGivesACaptionForEachLineOfThreeOrFourFields) {
  QVTN& controller = EditingController();
  controller.GetContextForTesting().SetSubRecordingCount(2);  // a line's recording is one of them
  // A missing file is answered with false, not with an exception.
  EXPECT_FALSE(controller.OnProcessProjectCCFile(QVString((TempDir() / "none.txt").string())));
  const fs::path file = TempDir() / "ClosedCaption.txt";
  // The literal is split behind \\x9F because a hex escape takes in all the hex digits that follow
  // it, and the e of the next word is one.
  qvtest::WriteFileBytes(file, "1000\t4000\tHello\t1\n5000\t6000\tno recording\n7000\t9000\tGr\xC3\xBC\xC3\x9F" "e dich\t2\n");
  EXPECT_TRUE(controller.OnProcessProjectCCFile(QVString(file.string())));
  const QVTNGenericTextEntrySet& captions = controller.GetContext().GetClosedCaptionEntries();
  ASSERT_EQ(3u, captions.size());
  // The second line has only three fields, yet carries a recording number: that of the first
  // recording.
  EXPECT_EQ(1, std::next(captions.begin())->recordingNumber);
  EXPECT_EQ("no recording", std::next(captions.begin())->m_textStrings.at(0).GetUTF8String());
  QVTNGenericTextEntry first;
  first.startTimeMS = 1000;
  first.durationMS = 3000;
  first.m_textStrings = {"Hello"};
  first.recordingNumber = 1;
  // Compared as a whole entry: the end of 4000 in the file has become a length of 3000.
  EXPECT_EQ(first, *captions.begin());
  EXPECT_EQ("Grüße dich", captions.rbegin()->m_textStrings.at(0).GetUTF8String());
  EXPECT_EQ(2, captions.rbegin()->recordingNumber);
  EXPECT_EQ("", Marks(controller));
}

// ---- Text updates ----

// Lower thirds at 1 s and 5 s, 2 s each, and title texts likewise; each case updates the
// first one of a kind in a way that is refused.
struct RefusedTextUpdateCase {
  const char* name;
  // Gets a project prepared by the test with two lower thirds and two titles, and aims at index 0
  // of one kind.
  std::function<void(QVTN&)> update;
  const char* raises;  // the key the update raises, "" for none
};
QV_PRINT_CASE_NAME(RefusedTextUpdateCase)

const RefusedTextUpdateCase kRefusedTextUpdates[] = {
    // Another entry's start is refused in words, whatever the length.
    {"lower_third_onto_a_taken_start",
     [](QVTN& c) { c.OnUpdateLowerThird(0, 5000, 1000, "new", "role"); },
     "kQVTNLowerThirdStartTaken"},
    {"lower_third_onto_an_equal_entry",
     [](QVTN& c) { c.OnUpdateLowerThird(0, 5000, 2000, "new", "role"); },
     "kQVTNLowerThirdStartTaken"},
    // A title of no length would show nothing: refused in words.
    {"title_without_a_length", [](QVTN& c) { c.OnUpdateTitleText(0, 1000, 0, "new", 5); },
     "kQVTNTextNoLength"},
    {"title_onto_an_equal_entry",
     [](QVTN& c) { c.OnUpdateTitleText(0, 5000, 2000, "new", 5); }, "kQVTNTitleStartTaken"},
};

class RefusedTextUpdateTest : public ProjectOperationsTest,
                              public ::testing::WithParamInterface<RefusedTextUpdateCase> {};

// An update that took the old entry out before noticing the clash would lose it. The whole project
// is therefore compared as text before and after, which also catches a change in the entries of
// the other kind.
TEST_P(RefusedTextUpdateTest, KeepsTheEntryItWouldReplace) {
  QVTN& controller = EditingController();
  controller.OnAddLowerThird(1000, 2000, "Ann", "Speaker");
  controller.OnAddLowerThird(5000, 2000, "Bob", "Host");
  controller.OnAddTitleText(1000, 2000, "Hello", 5);
  controller.OnAddTitleText(5000, 2000, "World", 5);
  const std::string before = ProjectText(controller.GetContext());
  qvtest::AssertRecorder asserts;
  if (std::string(GetParam().raises).empty()) {
    GetParam().update(controller);
  } else {
    // The raised key is what reaches the user as words, so each refusal has its own and not a
    // general one.
    QV_EXPECT_KEY(GetParam().update(controller), GetParam().raises);
  }
  EXPECT_EQ(before, ProjectText(controller.GetContext()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTextUpdateTest, ::testing::ValuesIn(kRefusedTextUpdates),
                         qvtest::CaseName());

// The counterpart to the refusals above: start, length, text and position all change in one call,
// and the start moves to a free time.
TEST_F(ProjectOperationsTest, ATextUpdateReplacesTheEntryAtItsPlace) {
  QVTN& controller = EditingController();
  controller.OnAddTitleText(1000, 2000, "Hello", 5);
  controller.OnAddTitleText(5000, 2000, "World", 5);
  controller.OnUpdateTitleText(1, 8000, 1500, "Planet", 1);
  const QVTNGenericTextEntrySet& titles = controller.GetContext().GetTitleTextEntries();
  // Still two entries: the one at 5000 was replaced, not joined by the one at 8000.
  ASSERT_EQ(2u, titles.size());
  EXPECT_EQ(8000, titles.rbegin()->startTimeMS);
  EXPECT_EQ(1500, titles.rbegin()->durationMS);
  EXPECT_EQ("Planet", titles.rbegin()->m_textStrings.at(0).GetUTF8String());
  EXPECT_EQ(1, titles.rbegin()->position);
}

// ---- Marks of every setter ----

struct SetterCase {
  const char* name;
  std::function<void(QVTN&)> call;
  // What Marks returns after the call. A new command of the controller should get a row here: if
  // it marks too little, its change is lost at the next save.
  const char* marks;
};
QV_PRINT_CASE_NAME(SetterCase)

const SetterCase kSetters[] = {
    {"trim_update", [](QVTN& c) { c.OnTrimUpdate(0, 4000, 1000); }, "project"},
    {"delete_trim", [](QVTN& c) { c.DeleteTrim(4000); }, "project"},
    {"trim_mode", [](QVTN& c) { c.SetIsEditorInTrimMode(true); }, ""},
    {"presentation_pan_zoom", [](QVTN& c) { c.ChangePresentationPanZoom(1000, 0.5, 0.5, 2, static_cast<QVTNPanZoomSpeed>(1), 1); }, "project"},
    {"presenter_pan_zoom", [](QVTN& c) { c.ChangePresenterPanZoom(1000, 0.5, 0.5, 2, static_cast<QVTNPanZoomSpeed>(1), 1); }, "project"},
    {"switch_over", [](QVTN& c) { c.ChangeSwitchOver(1000, kQVTNSwitchOverPresentationOnly); }, "project"},
    {"toggle_left_right", [](QVTN& c) { c.ToggleSwitchoverLeftRight(1000); }, "project+preferences"},
    {"lower_third", [](QVTN& c) { c.OnAddLowerThird(1000, 1000, "a", "b"); }, "project"},
    {"title_text", [](QVTN& c) { c.OnAddTitleText(1000, 1000, "a", 5); }, "project"},
    {"captions_generated", [](QVTN& c) { c.SetIsCCGenerated(true); }, "project"},
    {"new_recording_flag", [](QVTN& c) { c.SetIsNewRecording(true); }, ""},
    {"auto_colour", [](QVTN& c) { c.SetAutoColorEnabled(true); }, "project+preferences"},
    {"auto_contrast", [](QVTN& c) { c.SetAutoContrastEnabled(true); }, "project+preferences"},
    {"auto_tone", [](QVTN& c) { c.SetAutoToneEnabled(true); }, "project+preferences"},
    {"noise_reduction", [](QVTN& c) { c.SetAdaptiveNoiseReductionEnabled(true); }, "project+preferences"},
    {"include_mouse", [](QVTN& c) { c.IncludeMouse(false); }, "project+preferences"},
    {"publish_quality", [](QVTN& c) { c.ChangePublishQuality(kQVTNPublishQualityLow); }, "project+preferences"},
    {"publish_base_path", [](QVTN& c) { c.ChangePublishBasePath("/tmp/published"); }, "+preferences"},
    {"recording_preferences", [](QVTN& c) { c.ChangeRecordingPreferences(kQVTNScreenHDCamSD, "cam", "mic", "/tmp/p", false); }, "+preferences"},
    {"hardware_acceleration", [](QVTN& c) { c.ChangeHWAccelerationPreference(false); }, "+preferences"},
    {"social_share", [](QVTN& c) { c.ChangeSocialSharePreferences({"u", "p", true}); }, "+preferences"},
    {"assemblon", [](QVTN& c) { c.ChangeAssemblonPreferences("s", "u", "p", true); }, "+preferences"},
    {"oauth", [](QVTN& c) { c.UpdateOAuthInKeyStore(kQVSSServiceYouTube, "t", "s"); }, "+preferences"},
    {"help_dialog", [](QVTN& c) { c.SetHelpDialogVisibility(static_cast<QVTNDialogID>(6), false); }, "+preferences"},
    {"refresh_devices", [](QVTN& c) { c.RefreshDeviceList(); }, ""},
    {"close_project", [](QVTN& c) { c.OnCloseProject(); }, ""},
};

class ControllerSetterMarkTest : public ProjectOperationsTest,
                       public ::testing::WithParamInterface<SetterCase> {};

TEST_P(ControllerSetterMarkTest, MarksWhatTheNextSaveMustWrite) {
  // Every row begins with a clean project of its own that has no trims. DeleteTrim thus shows that
  // it marks even when no trim starts at the given time.
  QVTN& controller = EditingController();
  GetParam().call(controller);
  EXPECT_EQ(GetParam().marks, Marks(controller));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerSetterMarkTest, ::testing::ValuesIn(kSetters), qvtest::CaseName());

TEST_F(ProjectOperationsTest, SettersChangeWhatTheyName) {
  QVTN& controller = EditingController();
  // Taken once and read after later calls, so it has to refer to the context's own preferences; a
  // copy would go on showing the old values.
  const QVTNApplicationPreferences& prefs = controller.GetContext().GetApplicationPreferences();
  controller.ChangeHWAccelerationPreference(false);
  // The sense turns round on the way: acceleration switched off means the renderer's disabling
  // flag is on.
  EXPECT_TRUE(controller.GetContext().GetRendererInitializationParams().m_forceDisableExtensions);
  controller.UpdateOAuthInKeyStore(kQVSSServiceYouTube, "yt-token", "yt-secret");
  // The second service overwrites what the first one stored, which the two checks below pin down.
  controller.UpdateOAuthInKeyStore(kQVSSServiceVimeo, "vimeo-token", "vimeo-secret");
  EXPECT_EQ("vimeo-token", prefs.m_oAuthToken.GetUTF8String()) << "one slot for every service";
  EXPECT_EQ("vimeo-secret", prefs.m_oAuthTokenSecret.GetUTF8String());
  controller.ChangePublishBasePath(QVString((TempDir() / "Published").string()));
  // The project's name is added to the base path, so projects published under one base get folders
  // of their own.
  EXPECT_EQ((TempDir() / "Published" / "Talk").string(),
            controller.GetContext().GetPublishFolder().GetPath().GetPathString().GetUTF8String());
  controller.SetHelpDialogVisibility(kQVTNDialogGPUWarning, false);
  EXPECT_FALSE(prefs.m_showHelpDialog[0]);
  // The count is one past the last dialog and must be refused, or the flag would be written
  // outside the array.
  QV_EXPECT_KEY(controller.SetHelpDialogVisibility(kQVTNDialogCount, false), "kQVErrorInternal");
  // Kept for the end, because closing empties the project's GUID.
  controller.OnCloseProject();
  EXPECT_TRUE(controller.GetContext().GetProjectGUID().IsEmpty());
}

// ---- Publish and devices ----

TEST_F(ProjectOperationsTest, APublishLogsBrandingEditsAndQuality) {
  // With 60000 ms of timeline and 4999 ms of trims something is left to publish; otherwise Publish
  // would refuse before logging anything.
  QVTN& controller = EditingController();
  QVTNBrandingInfo branding = controller.GetContext().GetBrandingInfo();
  branding.m_beginBrandVideo.m_on = true;
  // A theme's own name is logged as it is, while the background below is a path to a file and is
  // logged as Custom, so no path of the user's gets into the events.
  branding.m_beginBrandVideo.m_value = "inkdrop-white";
  branding.m_backgroundON = true;
  branding.m_background = QVString((TempDir() / "mine.png").string());
  branding.m_leftBrandIconON = true;
  branding.m_rightBrandIconON = false;
  controller.GetContextForTesting().SetBrandingInfo(branding);
  // Times are logged in whole seconds, cut and not rounded: 12500 and 3999 become 12:3. A
  // switch-over is given here as type and time but logged as time and type, so 2 at 61999 becomes
  // 61:2.
  SetTrims(controller.GetContextForTesting(), {{12500, 3999}, {30000, 1000}});
  SetSwitchOvers(controller.GetContextForTesting(), {{0, 0}, {2, 61999}});
  controller.ChangePublishQuality(kQVTNPublishQualityHigh);
  // Forgets the events of the preparation, so the list below has to match only what Publish logs.
  m_events.events.clear();
  controller.Publish();
  using Event = std::tuple<std::string, std::string, std::string>;
  // The complete list in its order, so an added, missing or moved event fails. A type is logged
  // only for what is switched on: the end video has no type line, and with no pan-zooms there is a
  // count but no list.
  EXPECT_EQ((std::vector<Event>{{"Themes", "Start Video", "Yes"},
                                {"Themes", "Start Video Type", "inkdrop-white"},
                                {"Themes", "End Video", "No"},
                                {"Themes", "Background", "Yes"},
                                {"Themes", "Background Type", "Custom"},
                                {"Themes", "Left Icon", "Yes"},
                                {"Themes", "Right Icon", "No"},
                                {"Themes", "Lower Third", "No"},
                                {"Edit", "PanZooms Count", "0"},
                                {"Edit", "Trims Count", "2"},
                                {"Edit", "Trim Entries", "12:3,30:1,"},
                                {"Edit", "Switchovers Count", "2"},
                                {"Edit", "Switchover Entries", "0:0,61:2,"},
                                {"Publish", "Publish Quality", "High"}}),
            m_events.events);
}

struct NothingToPublishCase {
  const char* name;
  unsigned durationMS;
  // Start and length of each trim in ms. The second row's two trims of 1000 use up its 2000
  // exactly, so a remainder of zero is refused too.
  std::vector<std::pair<int, int>> trims;
};
QV_PRINT_CASE_NAME(NothingToPublishCase)

const NothingToPublishCase kNothingToPublish[] = {
    {"no_time_recorded", 0, {}},
    {"trims_cover_all_of_it", 2000, {{0, 1000}, {1000, 1000}}},
    // The unsigned length less the trims would wrap round to weeks.
    {"trims_longer_than_the_project", 1000, {{0, 3000}}},
};

class NothingToPublishTest : public ProjectOperationsTest,
                             public ::testing::WithParamInterface<NothingToPublishCase> {};

// Trims are set directly in the context, which lets a row hold a trim longer than the project. In
// 32 unsigned bits, 1000 less 3000 would be 4294965296 and look like plenty to publish.
TEST_P(NothingToPublishTest, IsRefusedBeforeThePublishStarts) {
  QVTN& controller = EditingController(GetParam().durationMS);
  SetTrims(controller.GetContextForTesting(), GetParam().trims);
  m_events.events.clear();
  QV_EXPECT_KEY(controller.Publish(), "kQVTNNothingToPublish");
  // No event may be logged for a publish that never began, or the usage figures would count it.
  EXPECT_TRUE(m_events.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingToPublishTest, ::testing::ValuesIn(kNothingToPublish),
                         qvtest::CaseName());

TEST_F(ProjectOperationsTest, MicrophoneVolumeInPercentAndMinusOneWhenUnreadable) {
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                       {QVDShowDevices::SyntheticMicrophone()});
  QVTN& controller = EditingController();
  // The synthetic microphone starts at full volume, so the 40 read back below can only come from
  // the change.
  EXPECT_FLOAT_EQ(100.0f, controller.GetMicVolume(0));
  controller.SetMicVolume(0, 40.0f);
  EXPECT_FLOAT_EQ(40.0f, controller.GetMicVolume(0));
  EXPECT_EQ(std::make_tuple(std::string("Capture"), std::string(""),
                            std::string("Microphone Volume Changed")),
            m_events.events.back());
  // Only one device is set, so index 1 names none; that is answered with -1 and not with an
  // exception.
  EXPECT_FLOAT_EQ(-1.0f, controller.GetMicVolume(1));
  // The volume belongs to the device, neither to the project nor to the preferences, so no save is
  // due.
  EXPECT_EQ("", Marks(controller));
}

// A microphone of the machine without a capture control (ALSA's file plugin has no mixer):
// its volume cannot be read, and a change of it leaves it so and touches no other device's.
TEST_F(ProjectOperationsTest, AMachinesMicrophoneWithoutACaptureControlAnswersMinusOne) {
  qvtest::DefineAlsaFilePcm(TempDir() / "alsa", qvtest::AlsaTestTone());
  std::vector<QVDShowDeviceDescription> microphones = QVDShowDevices::ProbeALSACaptureDevices();
  // The environment is shared by the whole process. Clearing the variable as soon as the probe is
  // done keeps this test's configuration from steering ALSA in later tests.
  unsetenv("ALSA_CONFIG_PATH");
  // Drops whatever real capture devices the machine running the test has, so the indexes below
  // mean the same everywhere.
  microphones.erase(std::remove_if(microphones.begin(), microphones.end(),
                                   [](const auto& d) { return d.devicePath != qvtest::kAlsaFilePcm; }),
                    microphones.end());
  ASSERT_EQ(1u, microphones.size());
  // Added behind the file device: index 0 has no capture control, index 1 has one that works.
  microphones.push_back(QVDShowDevices::SyntheticMicrophone());
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, microphones);
  QVTN& controller = EditingController();
  EXPECT_FLOAT_EQ(-1.0f, controller.GetMicVolume(0));
  // Must neither raise nor fall back to another device's control. The two checks after it cover
  // both: the device still answers -1, and its neighbour still answers 100 and not 40.
  controller.SetMicVolume(0, 40.0f);
  EXPECT_FLOAT_EQ(-1.0f, controller.GetMicVolume(0));
  EXPECT_FLOAT_EQ(100.0f, controller.GetMicVolume(1)) << "the built-in microphone keeps its own";
}

}  // namespace
