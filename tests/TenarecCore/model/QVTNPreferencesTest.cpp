// The user's preferences: "preferences.xml" as written and read back, the credential
// stores beside it, the load at a context's construction, and saves and loads that fail.
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/preferences/QVTNPrefLoader.h"
#include "tenareccore/model/preferences/QVTNPrefSaver.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "OutsideReads.h"
#include "../QVTNProjectFixture.h"
#include "TempFiles.h"
#include "Utf8.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The texts the stores are encrypted under. They must equal the ones the saver and loader use:
// StoreText decrypts with them what a save wrote, and PutStore encrypts with them what a later
// load has to read. A text that differs decrypts to an empty string, not to an error.
const char kYtKey[] = "WAXBILL_MOTH_GANDER_PIKE";
const char kAssemblonKey[] = "BRAMBLE_OTTER_HAYLOFT_WINDUPS";
const char kOAuthKey[] = "MUSKRAT_GLEAM_FIDDLE_BANJOS";

using qvtest::U8;

// Every field of the record, one per line, so two records compare in one expectation.
std::string Describe(const QVTNApplicationPreferences& p) {
  // Bools print as 0 or 1, so the three custom switches share a line such as 101. Each text ends
  // with a newline even when empty, so a value that slipped into the neighbouring field still
  // changes the result.
  std::ostringstream out;
  out << U8(p.m_projectBasePath) << '\n' << U8(p.m_publishBasePath) << '\n'
      << p.m_switchResolution << p.m_captureResolution << '\n'
      << U8(p.m_selectedCamera) << '\n' << U8(p.m_selectedMicrophone) << '\n'
      << U8(p.m_preferredAssemblonServer) << '\n' << U8(p.m_assemblonUserName) << '\n'
      << U8(p.m_assemblonPassword) << '\n' << p.m_assemblonRememberMe << '\n'
      << U8(p.m_ytUserName) << '\n' << U8(p.m_ytPassword) << '\n' << p.m_ytRememberMe << '\n'
      << U8(p.m_oAuthToken) << '\n' << U8(p.m_oAuthTokenSecret) << '\n'
      << p.m_customBeginVideoON << p.m_customEndVideoON << p.m_customBackgroundON << '\n';
  // A field added to the record has to be added here too, or the round trip below would not notice
  // that it is lost.
  for (const QVPath* path :
       {&p.m_customBeginVideoPathHD, &p.m_customEndVideoPathHD, &p.m_customBeginVideoPathSD,
        &p.m_customEndVideoPathSD, &p.m_customBackgroundPathHD, &p.m_customBackgroundPathSD,
        &p.m_leftBrandIcon, &p.m_rightBrandIcon}) {
    out << path->GetUTF8Path() << '\n';
  }
  out << p.m_leftBrandIconON << p.m_rightBrandIconON << p.m_hardwareAcceleration << '\n';
  // Runs over the whole array, so a further dialog is covered without a change here.
  for (bool shown : p.m_showHelpDialog) out << shown;
  return out.str();
}

// A context and the folder it keeps its preferences in. Tests change m_context, call Save(), and
// then either read the files or call MakeContext() again: a second context loads the same folder
// while it is constructed, which stands for the program's next start.
class PreferencesTest : public qvtest::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    // Constructed before the test's body has written a file, so m_context starts from the
    // defaults.
    m_context = MakeContext();
  }

  // Put together here and not asked of the context, so a context that moved its folder would fail
  // these tests.
  fs::path PrefFolder() const { return ConfigDir() / "Dolvera Reelmaker 9.0"; }
  fs::path PrefFile() const { return PrefFolder() / "preferences.xml"; }
  fs::path Store(const char* name) const { return PrefFolder() / name; }
  // Lets the saver's exception through, which is what the tests of failing saves look for.
  void Save() { QVTNPrefSaver(*m_context).Save(); }
  // The live record of m_context, not a copy: what is assigned through it is what the next Save()
  // writes.
  QVTNApplicationPreferences& Prefs() { return m_context->GetApplicationPreferences(); }

  // The decrypted text of a store, or "<none>" when the file does not exist.
  std::string StoreText(const char* name, const char* key) const {
    // Keeps a missing store apart from one that decrypts to nothing. The OAuth tables need the
    // difference: a list whose last record was dropped is expected as a file with empty text, not
    // as no file.
    if (!fs::exists(Store(name))) return "<none>";
    return U8(QVTNUtils::GetFromProtectStore(QVFile(QVString(Store(name).string())), key));
  }
  void PutStore(const char* name, const char* key, const std::string& text) {
    // A failed ASSERT_TRUE leaves this helper alone, not the test that called it: the failure is
    // recorded and the test goes on.
    ASSERT_TRUE(QVTNUtils::SetInProtectStore(QVFile(QVString(Store(name).string())), key, text));
  }

  std::unique_ptr<QVTNContext> m_context;
};

// ---- The document ------------------------------------------------------------------------

TEST_F(PreferencesTest, DocumentHoldsItsPartsInTheirOrder) {
  QVTNRecentProject project;
  project.m_name = "Talk";
  project.m_path = QVPath("/home/u/Talk");
  m_context->SetRecentProjects({project});
  Save();

  const std::string text = qvtest::ReadFileBytes(PrefFile());
  // rfind with position 0 can match at the very start and nowhere else. A UTF-8 byte-order mark
  // would push the declaration three bytes on, and the result would be npos.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << "no byte-order mark before the declaration";
  const QVXMLElementNode root = qvtest::ParseRoot(PrefFile());
  EXPECT_EQ(U8(root.getNodeName()), "preferences");
  EXPECT_TRUE(qvtest::AttributeNames(root).empty());
  const std::vector<QVXMLElementNode> children = qvtest::ChildElements(root);
  EXPECT_EQ(qvtest::ChildNames(root),
            (std::vector<std::string>{"RecentProjects", "ApplicationPreferences",
                                      "HelpDialogVisibility"}));
  // An ASSERT, because children[0] to children[2] are indexed from here on.
  ASSERT_EQ(children.size(), 3u);
  const std::vector<QVXMLElementNode> projects = qvtest::ChildElements(children[0]);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(qvtest::AttributeNames(projects[0]), (std::vector<std::string>{"name", "path"}));
  EXPECT_EQ(qvtest::AttributeValue(projects[0], "path"), "/home/u/Talk");
  // The comparison is exact in names and order, so an attribute added to the saver fails here
  // until it is listed. The user names and the remember switches are in the list; the passwords
  // and the OAuth token are not, as they go to the stores.
  EXPECT_EQ(qvtest::AttributeNames(children[1]),
            (std::vector<std::string>{
                "projectBasePath", "publishBasePath", "switchResolution", "captureResolution",
                "SelectedCamera", "SelectedMicrophone", "PreferredAssemblonServer",
                "AssemblonUserName", "AssemblonRememberMe", "YtUserName", "YtRememberMe",
                "publishQuality", "captureMouse", "autoColour", "autoContrast", "autoTone",
                "adaptiveNoiseReduction", "leftBrandIconON", "leftBrandIcon", "rightBrandIconON",
                "rightBrandIcon", "customBeginVideoON", "customEndVideoON", "customBackgroundON",
                "customBeginVideoPathHD", "customEndVideoPathHD", "customBackgroundPathHD",
                "customBeginVideoPathSD", "customEndVideoPathSD", "customBackgroundPathSD",
                "defaultPresenterPositionInPIP", "defaultPresenterPositionInSideBySide",
                "hardwareAcceleration"}));
  // What an untouched context writes: the capture mode as its number, a switch as the word true or
  // false.
  EXPECT_EQ(qvtest::AttributeValue(children[1], "captureResolution"), "2");
  EXPECT_EQ(qvtest::AttributeValue(children[1], "switchResolution"), "true");
  // One attribute for each entry of m_showHelpDialog, numbered from 0, so seven dialogs end at
  // showHelpDialog_6.
  EXPECT_EQ(qvtest::AttributeNames(children[2]),
            (std::vector<std::string>{"showHelpDialog_0", "showHelpDialog_1", "showHelpDialog_2",
                                      "showHelpDialog_3", "showHelpDialog_4", "showHelpDialog_5",
                                      "showHelpDialog_6"}));
}

// Paths (and a project's name, its folder's name) keep their double quotes: a file name here
// may hold one, and a path with an apostrophe in its place names another file. Other texts
// turn them into apostrophes.
TEST_F(PreferencesTest, RoundTripKeepsEveryValueTheNewestFiveProjectsAndNoSecretInTheFile) {
  // Seven projects against the five that are kept: the entries numbered 0 to 4 are expected back
  // in this order, and 5 and 6, the oldest, are cut.
  std::deque<QVTNRecentProject> projects;
  for (int i = 0; i < 7; ++i) {
    QVTNRecentProject project;
    project.m_name = "P \"" + std::to_string(i) + "\"";
    project.m_path = QVPath("/talks \"x\"/P \"" + std::to_string(i) + "\"");
    projects.push_back(project);
  }
  m_context->SetRecentProjects(projects);  // newest first
  QVTNApplicationPreferences& p = Prefs();
  p.m_projectBasePath = "/base/\"projects\"";
  p.m_publishBasePath = "/base/Publié \"ici\"";
  // An untouched context has true here and kQVTNScreenHDCamHD below, so finding the other values
  // after the reopening shows that they came from the file and not from the defaults.
  p.m_switchResolution = false;
  p.m_captureResolution = kQVTNScreenHDCamSD;
  p.m_selectedCamera = "Cam \"HD\"";
  p.m_selectedMicrophone = "Mic";
  p.m_preferredAssemblonServer = "https://meet.example";
  p.m_assemblonUserName = "ada";
  p.m_assemblonPassword = "assemblon-secret-1";
  // Without the remember switches the saver would store neither password, and the reopened record
  // would differ from p. The OAuth pair has no switch, but needs both token and secret to be
  // stored.
  p.m_assemblonRememberMe = true;
  p.m_ytUserName = "ada.yt";
  p.m_ytPassword = "yt-secret-2";
  p.m_ytRememberMe = true;
  p.m_oAuthToken = "oauth-token-3";
  p.m_oAuthTokenSecret = "oauth-secret-4";
  p.m_customBeginVideoON = true;
  p.m_customEndVideoON = true;
  p.m_customBackgroundON = true;
  p.m_customBeginVideoPathHD = QVPath("/v/\"b\"egin-hd.mp4");
  p.m_customEndVideoPathHD = QVPath("/v/\"e\"nd-hd.mp4");
  p.m_customBackgroundPathHD = QVPath("/v/\"bg\"-hd.png");
  p.m_customBeginVideoPathSD = QVPath("/v/\"b\"egin-sd.mp4");
  p.m_customEndVideoPathSD = QVPath("/v/\"e\"nd-sd.mp4");
  p.m_customBackgroundPathSD = QVPath("/v/\"bg\"-sd.png");
  p.m_leftBrandIconON = true;
  p.m_leftBrandIcon = QVPath("/i/\"quoted\"/left.png");
  p.m_rightBrandIconON = true;
  p.m_rightBrandIcon = QVPath("/i/\"quoted\"/right.png");
  // One entry inside the array and the last one, so an index off by one on either side shows in
  // the comparison.
  p.m_showHelpDialog[1] = false;
  p.m_showHelpDialog[6] = false;
  // Switched off by the person: kept at the next start, which the renderer settings leave on.
  p.m_hardwareAcceleration = false;
  // These settings belong to the context and not to the record, so Describe does not cover them;
  // each is checked by its own getter after the reopening.
  m_context->SetIncludeMouse(false);
  m_context->SetPublishQuality(kQVTNPublishQualityLow);
  m_context->SetDefaultPresenterPositionInPIP(kQVTNSpatialPositionTopRight);
  m_context->SetDefaultPresenterPositionInSideBySide(kQVTNSpatialPositionRight);
  m_context->SetAdaptiveNoiseReductionEnabled(false);
  m_context->SetAutoColorEnabled(false);  // written, but not taken over at the next start
  Save();

  // Searches the raw bytes and not the parsed attributes, so a secret would be found wherever in
  // the document it stood.
  const std::string text = qvtest::ReadFileBytes(PrefFile());
  for (const char* secret :
       {"assemblon-secret-1", "yt-secret-2", "oauth-token-3", "oauth-secret-4"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(text.find("Cam 'HD'"), std::string::npos) << "double quotes become apostrophes";

  // Constructing the context is what loads the file; no separate load is called.
  const auto reopened = MakeContext();
  ASSERT_EQ(reopened->GetRecentProjects().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(U8(reopened->GetRecentProjects()[i].m_name), "P \"" + std::to_string(i) + "\"");
    EXPECT_EQ(reopened->GetRecentProjects()[i].m_path.GetUTF8Path(),
              "/talks \"x\"/P \"" + std::to_string(i) + "\"");
  }
  // p is still the record that was saved. It is brought to the form the file gives back, since the
  // camera's double quotes were written as apostrophes, and everything else has to match as it was
  // set.
  p.m_selectedCamera = "Cam 'HD'";
  EXPECT_EQ(Describe(reopened->GetApplicationPreferences()), Describe(p));
  EXPECT_FALSE(reopened->GetIncludeMouse());
  EXPECT_EQ(reopened->GetPublishQuality(), kQVTNPublishQualityLow);
  EXPECT_EQ(reopened->GetDefaultPresenterPositionInPIP(), kQVTNSpatialPositionTopRight);
  EXPECT_EQ(reopened->GetDefaultPresenterPositionInSideBySide(), kQVTNSpatialPositionRight);
  EXPECT_FALSE(reopened->GetAdaptiveNoiseReductionEnabled());
  // The loader does read the attribute, as the next test shows with loaded.autoColor; it is the
  // context's construction that leaves it out, so the value is true again although false was
  // saved.
  EXPECT_TRUE(reopened->GetAutoColorEnabled());
  // The logo switch is checked in the branding info as well, because the context holds it there
  // apart from the preferences record.
  EXPECT_TRUE(reopened->GetBrandingInfo().m_leftBrandIconON);
  // True after a load that succeeded. The construction tests below find it false when the file is
  // missing or broken.
  EXPECT_TRUE(reopened->GetIsApplicationPreferencesDirty());
}

// ---- Reading what is and is not in the file ---------------------------------------------------

TEST_F(PreferencesTest, AbsentAttributesKeepTheContextsValuesExceptPaths) {
  // Gives the context values that the file below leaves out. The path has to come back empty while
  // the user name and the publish quality stay, which is the exception in the test's name.
  Prefs().m_customBeginVideoPathSD = QVPath("/old/begin-sd.mp4");
  Prefs().m_ytUserName = "kept";
  m_context->SetPublishQuality(kQVTNPublishQualityMedium);
  // The file has no hardwareAcceleration attribute, so the loaded value is expected from this
  // flag, reversed: extensions forced off read as acceleration off.
  m_context->GetRendererInitializationParams().m_forceDisableExtensions = true;
  qvtest::WriteFileBytes(PrefFile(), R"(<preferences>
      <ApplicationPreferences customBeginVideoPathHD="/new/begin-hd.mp4" captureResolution="9"
          autoColour="false" captureMouse="false"/>
      <HelpDialogVisibility showHelpDialog_0="false" showHelpDialog_1="true"
          showHelpDialog_2="yes" showHelpDialog_3="false" showHelpDialog_5="false"
          showHelpDialog_6="false"/>
    </preferences>)");
  // Using the loader directly shows what was read before a context takes it over; GetLoaded()
  // holds the result.
  QVTNPrefLoader loader(*m_context);
  loader.Load();
  const QVTNLoadedPreferences& loaded = loader.GetLoaded();
  EXPECT_EQ(loaded.preferences.m_customBeginVideoPathHD.GetUTF8Path(), "/new/begin-hd.mp4");
  EXPECT_TRUE(loaded.preferences.m_customBeginVideoPathSD.IsEmpty());
  EXPECT_EQ(U8(loaded.preferences.m_ytUserName), "kept");
  EXPECT_EQ(loaded.preferences.m_captureResolution, kQVTNScreenHDCamHD) << "9 names no mode";
  EXPECT_EQ(loaded.publishQuality, kQVTNPublishQualityMedium);
  EXPECT_FALSE(loaded.includeMouse);
  EXPECT_FALSE(loaded.autoColor);
  EXPECT_FALSE(loaded.preferences.m_hardwareAcceleration) << "the renderer flag reversed";
  const bool* shown = loaded.preferences.m_showHelpDialog;
  // Entry 2 was written as "yes", which is neither true nor false and reads as false. Entry 4 is
  // absent from the file and keeps the context's true.
  EXPECT_EQ(std::vector<bool>(shown, shown + kQVTNDialogCount),
            (std::vector<bool>{false, true, false, false, true, false, false}));
  EXPECT_TRUE(loaded.recentProjects.empty());
}

// The projects' and videos' folders read from the file: an empty or relative one keeps the
// default, where it used to make every later camera or microphone change fail as a path
// that does not start at "/".
struct BaseFolderCase {
  const char* name;
  const char* stored;
  bool kept;  // the stored folder is taken
};
QV_PRINT_CASE_NAME(BaseFolderCase)
const BaseFolderCase kBaseFolderCases[] = {
    {"absolute", "/home/talks", true},
    {"empty", "", false},
    {"relative", "talks", false},
    {"dot", ".", false},
};

class PreferencesBaseFolderTest : public PreferencesTest,
                                  public ::testing::WithParamInterface<BaseFolderCase> {};

TEST_P(PreferencesBaseFolderTest, IsTakenOnlyWhenAbsolute) {
  const BaseFolderCase& row = GetParam();
  // The defaults are taken before the load, as they are what the refused folders must leave in
  // place.
  const std::string projects = U8(Prefs().m_projectBasePath);
  const std::string published = U8(Prefs().m_publishBasePath);
  ASSERT_EQ(projects.front(), '/');
  // The folder goes into the XML as it stands, without escaping, so a row added to the table must
  // not hold a quote, an ampersand or an angle bracket.
  qvtest::WriteFileBytes(PrefFile(), std::string("<preferences><ApplicationPreferences "
                                                 "projectBasePath=\"") +
                                         row.stored + "\" publishBasePath=\"" + row.stored +
                                         "\"/></preferences>");
  QVTNPrefLoader loader(*m_context);
  loader.Load();
  const QVTNApplicationPreferences& loaded = loader.GetLoaded().preferences;
  // For "/home/talks" both folders are the stored text; for "talks", "." and the empty text each
  // keeps its own default.
  EXPECT_EQ(U8(loaded.m_projectBasePath), row.kept ? row.stored : projects);
  EXPECT_EQ(U8(loaded.m_publishBasePath), row.kept ? row.stored : published);
}

INSTANTIATE_TEST_SUITE_P(Stored, PreferencesBaseFolderTest, ::testing::ValuesIn(kBaseFolderCases),
                         qvtest::CaseName());

// ---- The file's values, walked from the inventory's rows ("preferences.xml") ---------------

// Every value the loader reads has a row, and every row is read from a file that holds them
// all (as a save writes it, with a recent project).
TEST_F(PreferencesTest, EveryValueReadHasARowAndEveryRowIsRead) {
  QVTNRecentProject project;
  project.m_name = "Talk";
  project.m_path = QVPath("/home/u/Talk");
  m_context->SetRecentProjects({project});
  Save();
  // The stores are written after Save(), because a save removes the store of a password that is
  // not held and rewrites the OAuth list. Without them the rows of the stores would have nothing
  // to be read from.
  PutStore("ytSecure.binary", kYtKey, "pw");
  PutStore("assemblonSecure.binary", kAssemblonKey, "pw");
  PutStore("ott.binary", kOAuthKey, "1\nT\nS");
  // Made after the save and the seeding, so that the reads it gathers are the loader's.
  qvtest::OutsideReads reads;
  qvtest::AssertRecorder asserts;
  QVTNPrefLoader loader(*m_context);
  loader.Load();
  EXPECT_EQ(asserts.Count(), 0u);
  reads.ExpectEveryReadHasARowAndEveryRowIsRead(QVTNPreferencesValues());
}

// Each number of the file at and past its row's edges: taken when it is written as digits in
// the range, else the setting keeps what it held, with nothing raised or asserted.
TEST_F(PreferencesTest, NumbersAreTakenInTheirRowsRangeOrKeepTheHeldValue) {
  using Loaded = QVTNLoadedPreferences;
  // Maps a row's name to the loaded setting it fills. A number row of "preferences.xml" that is
  // missing here is reported as a failure further down, so a new row needs its reader added.
  const std::map<std::string, std::function<int(const Loaded&)>> readers = {
      {"ApplicationPreferences@captureResolution",
       [](const Loaded& l) { return static_cast<int>(l.preferences.m_captureResolution); }},
      {"ApplicationPreferences@publishQuality",
       [](const Loaded& l) { return static_cast<int>(l.publishQuality); }},
      {"ApplicationPreferences@defaultPresenterPositionInPIP",
       [](const Loaded& l) { return static_cast<int>(l.positionInPIP); }},
      {"ApplicationPreferences@defaultPresenterPositionInSideBySide",
       [](const Loaded& l) { return static_cast<int>(l.positionInSideBySide); }},
  };
  // Twelve digits at most, so a text that matches fits std::stoll. The pattern has no sign, so a
  // row whose range reached below zero would need it changed.
  const std::regex digits("[0-9]{1,12}");
  for (const QVTNOutsideValue& row : QVTNPreferencesValues()) {
    // The stores' service number is walked by the OAuth tables below.
    if (row.type != QVTNValueType::kWholeNumber || row.source != "preferences.xml") continue;
    const std::string name(row.name);
    const auto reader = readers.find(name);
    if (reader == readers.end()) {
      ADD_FAILURE() << name << ": a number row this test does not read back";
      continue;
    }
    EXPECT_EQ(row.outside, QVTNOutsideRule::kKept) << name;
    const std::string attribute = name.substr(name.find('@') + 1);
    // With a range of 0 to 3 the row's own values would be -1, 0, 3 and 4, then " 3", "0abc" and
    // "+0". The last three hold a number in the range but are not digits alone, so they must be
    // refused. Some values may repeat, which does no harm.
    for (const std::string& value :
         {std::string("-2147483649"), std::string("-1"), std::to_string(row.low - 1),
          std::to_string(row.low), std::to_string(row.high), std::to_string(row.high + 1),
          std::string("2147483648"), std::string("1e300"), std::string("NaN"), std::string(""),
          " " + std::to_string(row.high), std::string("1e0"), std::to_string(row.low) + "abc",
          "+" + std::to_string(row.low), std::string("0x1")}) {
      SCOPED_TRACE(name + "=\"" + value + "\"");
      // What the setting holds: the value a file without it leaves.
      qvtest::WriteFileBytes(PrefFile(), "<preferences><ApplicationPreferences/></preferences>");
      // Loads a file without the attribute first, through the same context, to learn what the
      // setting keeps when a value is refused.
      QVTNPrefLoader absent(*m_context);
      absent.Load();
      const int held = reader->second(absent.GetLoaded());
      qvtest::WriteFileBytes(PrefFile(), "<preferences><ApplicationPreferences " + attribute +
                                             "=\"" + value + "\"/></preferences>");
      qvtest::AssertRecorder asserts;
      QVTNPrefLoader loader(*m_context);
      ASSERT_NO_THROW(loader.Load());
      EXPECT_EQ(asserts.Count(), 0u);
      // The pattern is tested first, so std::stoll never sees "NaN" or an empty text, on which it
      // would throw. "1e0" stops at the pattern; "2147483648" passes it and is judged by the row's
      // range.
      const bool taken = std::regex_match(value, digits) && std::stoll(value) >= row.low &&
                         std::stoll(value) <= row.high;
      EXPECT_EQ(reader->second(loader.GetLoaded()), taken ? std::stoi(value) : held);
    }
  }
}

// One way in which the file cannot be read. All three raise the same key; what tells them apart is
// the assertion, which a missing file does not cause.
struct ReadErrorCase {
  const char* name;
  const char* content;  // nullptr: no file
  const char* assertion;  // "" when none is reported
};
QV_PRINT_CASE_NAME(ReadErrorCase)

const ReadErrorCase kReadErrorCases[] = {
    {"missing_file", nullptr, ""},
    {"not_well_formed", "<preferences><RecentProjects>", "Parsing Pref XML failed"},
    {"empty_file", "", "Parsing Pref XML failed"},
};

class PreferencesReadErrorTest : public PreferencesTest,
                                 public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(PreferencesReadErrorTest, RaisesTheReadKeyAndReadsNoStore) {
  // With both stores present, a loader that went on to them after the failed read would leave
  // calls to be found below.
  PutStore("ytSecure.binary", kYtKey, "pw");
  PutStore("ott.binary", kOAuthKey, "1\nT\nS");
  if (GetParam().content != nullptr) qvtest::WriteFileBytes(PrefFile(), GetParam().content);
  qvtest::AssertRecorder asserts;
  // Recording begins after PutStore, whose own work on the .binary files would otherwise be among
  // the calls and fail the loop below.
  QVFaultInjection::RecordCallsForTesting(true);
  QVTNPrefLoader loader(*m_context);
  QV_EXPECT_KEY(loader.Load(), "kQVTNPrefFileReadError");
  // Looks for a store in two ways: by the path of the call and by a decryption, which would give
  // it away whatever path was recorded.
  for (const QVFaultCall& call : QVFaultInjection::CallsForTesting()) {
    EXPECT_EQ(call.path.find(".binary"), std::string::npos) << call.path;
    EXPECT_NE(call.operation, QVFaultOperation::kDecrypt);
  }
  // Compares the first character, since comparing the pointer with "" would compare addresses and
  // not texts.
  if (*GetParam().assertion == '\0') {
    EXPECT_EQ(asserts.Count(), 0u);
  } else {
    EXPECT_TRUE(asserts.Saw(GetParam().assertion));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PreferencesReadErrorTest, ::testing::ValuesIn(kReadErrorCases),
                         qvtest::CaseName());

// ---- Construction --------------------------------------------------------------------------

TEST_F(PreferencesTest, BrokenFileIsMovedAsideAndConstructionGoesOnWithDefaults) {
  // False is not the default, so GetIncludeMouse() being true further down shows that the new
  // context started from defaults.
  m_context->SetIncludeMouse(false);
  Save();
  qvtest::WriteFileBytes(PrefFile(), "<preferences><broken");
  // The loader raises its read key for such a file; the construction must take that up, rename the
  // file and carry on, so nothing is thrown here.
  const auto first = MakeContext();
  EXPECT_FALSE(fs::exists(PrefFile()));
  EXPECT_EQ(qvtest::ReadFileBytes(PrefFolder() / "preferences.unreadable.xml"),
            "<preferences><broken");
  EXPECT_TRUE(first->GetIncludeMouse());
  EXPECT_FALSE(first->GetIsApplicationPreferencesDirty());

  // A second broken file does not replace the first one kept aside.
  qvtest::WriteFileBytes(PrefFile(), "<again");
  // The context itself is not needed: constructing it is what moves the second file aside, under
  // the name with a 1.
  MakeContext();
  EXPECT_EQ(qvtest::ReadFileBytes(PrefFolder() / "preferences.unreadable1.xml"), "<again");
  EXPECT_EQ(qvtest::ReadFileBytes(PrefFolder() / "preferences.unreadable.xml"),
            "<preferences><broken");

  // The next save writes a fresh file that the next start reads.
  QVTNPrefSaver(*first).Save();
  EXPECT_TRUE(MakeContext()->GetIsApplicationPreferencesDirty());
}

// The loader raises the same key for a missing file as for a broken one, so the construction has
// to tell them apart: a first start must not leave a file set aside.
TEST_F(PreferencesTest, MissingFileIsNotBrokenAndNothingIsMoved) {
  const auto context = MakeContext();
  EXPECT_FALSE(context->GetIsApplicationPreferencesDirty());
  EXPECT_TRUE(context->GetRecentProjects().empty());
  EXPECT_FALSE(fs::exists(PrefFolder() / "preferences.unreadable.xml"));
}

// Temporary files that a process ended mid-save left are removed by the next save; a
// user's file with a similar name, and other files of the folder, stay.
TEST_F(PreferencesTest, SaveRemovesOnlyStaleTemporaryFilesOfItsOwnFiles) {
  // The form that is removed: a dot, the name of one of the four files, ".tmp" and digits. The two
  // password files are cleared although this save stores no password.
  const std::vector<std::string> stale = {".preferences.xml.tmp42", ".ott.binary.tmp7",
                                          ".ytSecure.binary.tmp1", ".assemblonSecure.binary.tmp0"};
  // Each of the first three misses one part of that form: "tmpold" has no digits,
  // "preferences.tmp1" lacks the leading dot and the full file name, and ".qvtn.ini.tmp3" belongs
  // to a file the saver does not write. The last is an ordinary file.
  const std::vector<std::string> kept = {".preferences.xml.tmpold", "preferences.tmp1",
                                         ".qvtn.ini.tmp3", "notes.txt"};
  for (const auto* names : {&stale, &kept}) {
    for (const std::string& name : *names) qvtest::WriteFileBytes(PrefFolder() / name, "x");
  }
  Save();
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(PrefFolder() / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(PrefFolder() / name)) << name;
}

// ---- Credential stores ---------------------------------------------------------------------

struct PasswordCase {
  const char* name;
  bool youtube;  // else the web-conferencing store
  bool rememberMe;
  const char* password;
  // Whether the store must exist after the save. It takes both the switch and a password that is
  // not empty.
  bool stored;
};
QV_PRINT_CASE_NAME(PasswordCase)

const PasswordCase kPasswordCases[] = {
    {"youtube_remembered", true, true, "pw", true},
    {"youtube_not_remembered", true, false, "pw", false},
    {"youtube_remembered_without_password", true, true, "", false},
    {"assemblon_remembered", false, true, "pw", true},
    {"assemblon_not_remembered", false, false, "pw", false},
    {"assemblon_remembered_without_password", false, true, "", false},
};

class PasswordStoreTest : public PreferencesTest,
                          public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordStoreTest, StoredOnlyWhileRememberedAndReadBackAtTheNextStart) {
  const PasswordCase& c = GetParam();
  const char* store = c.youtube ? "ytSecure.binary" : "assemblonSecure.binary";
  const char* key = c.youtube ? kYtKey : kAssemblonKey;
  // An older store is there from the start, so the cases that expect none prove that the save
  // deletes it and does not merely skip writing it.
  PutStore(store, key, "old");
  QVTNApplicationPreferences& p = Prefs();
  (c.youtube ? p.m_ytRememberMe : p.m_assemblonRememberMe) = c.rememberMe;
  (c.youtube ? p.m_ytPassword : p.m_assemblonPassword) = c.password;
  Save();

  ASSERT_EQ(fs::exists(Store(store)), c.stored);
  if (!c.stored) return;
  // Read and write for the owner, nothing for group and others.
  EXPECT_EQ(fs::status(Store(store)).permissions(), fs::perms(0600));
  EXPECT_EQ(StoreText(store, key), c.password);
  EXPECT_EQ(StoreText(store, "ANOTHER_KEY_TEXT"), "") << "bound to its key text";
  const auto reopened = MakeContext();
  const QVTNApplicationPreferences& loaded = reopened->GetApplicationPreferences();
  EXPECT_EQ(U8(c.youtube ? loaded.m_ytPassword : loaded.m_assemblonPassword), c.password);
}

INSTANTIATE_TEST_SUITE_P(Stores, PasswordStoreTest, ::testing::ValuesIn(kPasswordCases),
                         qvtest::CaseName());

// The store's text is a list of records, each of three lines: a service number, a token and a
// secret. The record with number 1 is the one these preferences hold; records of other numbers
// belong to other services and must survive a save unchanged.
struct OAuthCase {
  const char* name;
  const char* before;  // nullptr: no store
  const char* token;
  const char* secret;
  const char* after;
};
QV_PRINT_CASE_NAME(OAuthCase)

const OAuthCase kOAuthCases[] = {
    {"first_token", nullptr, "T", "S", "1\nT\nS"},
    {"replaces_only_its_own_record", "2\nA\nB\n1\nold\nsec\n3\nC\nD", "T", "S",
     "2\nA\nB\n3\nC\nD\n1\nT\nS"},
    {"token_without_secret_drops_the_record", "1\nold\nsec", "T", "", ""},
    {"cut_record_is_dropped_whole", "2\nA\nB\n1\nold", "", "", "2\nA\nB"},
    // Only a record's first field names a service: a token beginning with its digits does not.
    {"keeps_a_record_whose_token_begins_with_the_service_number", "2\n1f3a\nY\n1\nold\nsec",
     "T", "S", "2\n1f3a\nY\n1\nT\nS"},
};

class OAuthStoreTest : public PreferencesTest, public ::testing::WithParamInterface<OAuthCase> {};

// A save takes the old record 1 out and appends the new one at the end. So 2 A B, 1 old sec, 3 C D
// becomes 2 A B, 3 C D, 1 T S. When token or secret is empty nothing is appended, and if no other
// record is left the store remains, with empty text.
TEST_P(OAuthStoreTest, EverySaveRewritesTheList) {
  const OAuthCase& c = GetParam();
  if (c.before != nullptr) PutStore("ott.binary", kOAuthKey, c.before);
  Prefs().m_oAuthToken = c.token;
  Prefs().m_oAuthTokenSecret = c.secret;
  Save();
  EXPECT_EQ(StoreText("ott.binary", kOAuthKey), c.after);
  EXPECT_EQ(fs::status(Store("ott.binary")).permissions(), fs::perms(0600));
}

INSTANTIATE_TEST_SUITE_P(Stores, OAuthStoreTest, ::testing::ValuesIn(kOAuthCases),
                         qvtest::CaseName());

// A list as stored and the pair a start must read from it. The list is read in steps of three
// lines, so in "2 X 1 1 T S", one item a line, the first 1 is the secret of service 2 and the
// second opens the record wanted. The number must match exactly: " 1" with its space is no match.
struct OAuthReadCase {
  const char* name;
  const char* list;
  const char* token;
  const char* secret;
};
QV_PRINT_CASE_NAME(OAuthReadCase)

const OAuthReadCase kOAuthReadCases[] = {
    {"own_record", "1\nT\nS", "T", "S"},
    {"after_another_service", "2\nX\nY\n1\nT\nS", "T", "S"},
    {"record_without_secret", "1\nT", "", ""},
    {"empty_list", "", "", ""},
    {"another_services_token_beginning_with_the_number", "2\n1f3a\nY\n1\nT\nS", "T", "S"},
    {"another_services_secret_that_is_the_number", "2\nX\n1\n1\nT\nS", "T", "S"},
    {"service_number_with_a_space", "2\nX\nY\n 1\nT\nS", "", ""},
};

class OAuthReadTest : public PreferencesTest,
                      public ::testing::WithParamInterface<OAuthReadCase> {};

TEST_P(OAuthReadTest, TokenAndSecretComeFromTheServiceRecord) {
  // This order matters. Without a preferences file the loader stops before it reads a store, and a
  // Save() after PutStore would rewrite the list under test.
  Save();
  PutStore("ott.binary", kOAuthKey, GetParam().list);
  const auto reopened = MakeContext();
  const QVTNApplicationPreferences& loaded = reopened->GetApplicationPreferences();
  EXPECT_EQ(U8(loaded.m_oAuthToken), GetParam().token);
  EXPECT_EQ(U8(loaded.m_oAuthTokenSecret), GetParam().secret);
}

INSTANTIATE_TEST_SUITE_P(Stores, OAuthReadTest, ::testing::ValuesIn(kOAuthReadCases),
                         qvtest::CaseName());

// ---- Saves that fail ----------------------------------------------------------------------

TEST_F(PreferencesTest, FailedEncryptionDeletesTheOldStoresAndRaisesTheWriteKey) {
  // Both stores are seeded before the fault is set, because PutStore has to encrypt too.
  PutStore("ytSecure.binary", kYtKey, "old-pw");
  PutStore("ott.binary", kOAuthKey, "1\nold\nsec");
  // One store is to get a new password and the other to lose its record. Neither can be encrypted,
  // and keeping the old files would bring back a replaced password and a disconnected account, so
  // both must be gone.
  Prefs().m_ytRememberMe = true;
  Prefs().m_ytPassword = "new-pw";
  Prefs().m_oAuthToken = "";  // the user disconnected the service
  QVFaultInjection::FailForTesting(QVFaultOperation::kEncrypt);
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(Save(), "kQVTNPrefFileWriteError");
  EXPECT_TRUE(fs::exists(PrefFile())) << "the document is written before the stores";
  EXPECT_FALSE(fs::exists(Store("ytSecure.binary")));
  EXPECT_FALSE(fs::exists(Store("ott.binary")));
  // The fault is lifted before the reopening, so the empty values below come from the deleted
  // stores and not from a fault during the load.
  QVFaultInjection::ResetForTesting();
  const auto reopened = MakeContext();
  const QVTNApplicationPreferences& loaded = reopened->GetApplicationPreferences();
  EXPECT_TRUE(loaded.m_ytPassword.IsEmpty());
  EXPECT_TRUE(loaded.m_oAuthToken.IsEmpty());
}

TEST_F(PreferencesTest, StoreThatCannotBeReplacedOrDeletedRaisesTheWriteKey) {
  PutStore("assemblonSecure.binary", kAssemblonKey, "old-pw");
  PutStore("ytSecure.binary", kYtKey, "old-pw");
  Prefs().m_assemblonRememberMe = true;
  Prefs().m_assemblonPassword = "new-pw";
  // Two faults in one save, each aimed at one store by the text at the end: the first store has a
  // new password that cannot be written, the second has no password held and cannot be deleted.
  // The OAuth list, which neither names, must still be written.
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, "assemblonSecure");
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, -1, "ytSecure");
  QV_EXPECT_KEY(Save(), "kQVTNPrefFileWriteError");
  EXPECT_FALSE(fs::exists(Store("assemblonSecure.binary"))) << "no old password comes back";
  EXPECT_TRUE(fs::exists(Store("ott.binary"))) << "the other stores are still written";
}

// One stage at which writing the document fails. The table holds functions, so a fault is set when
// the test calls it, after a first save has succeeded, and not when the table is built.
struct WriteErrorCase {
  const char* name;
  void (*fail)();
  const char* assertion;
};
QV_PRINT_CASE_NAME(WriteErrorCase)

const char kOpenAssertion[] = "QVStreamUtil::CreateFileStreamWrite(m_context.GetPrefFile())";
// The cases follow the document on its way out: building its elements and attributes, serializing
// them, opening the file and writing the bytes. The last two report the same assertion.
const WriteErrorCase kWriteErrorCases[] = {
    {"element_refused",
     [] { QVFaultInjection::FailForTesting(QVFaultOperation::kXMLCreate, 1); },
     "kExceptionXMLEncodeError-preferences"},
    {"attribute_refused",
     [] { QVFaultInjection::FailForTesting(QVFaultOperation::kXMLCreate, 1, "captureMouse"); },
     "kExceptionXMLEncodeError-preferences"},
    {"serializer_fails",
     [] { QVFaultInjection::FailForTesting(QVFaultOperation::kXMLSerialize); },
     "QVXMLDOMCreator::Serialize"},
    {"file_cannot_be_opened",
     [] {
       QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, "preferences");
     },
     kOpenAssertion},
    {"disk_full",
     [] {
       // Some bytes are accepted before the failure. Were the document written straight over the
       // old file, a cut one would remain, and the comparison with the earlier bytes would show
       // it.
       QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 100,
                                                  "preferences");
     },
     kOpenAssertion},
};

class PreferencesWriteErrorTest : public PreferencesTest,
                                  public ::testing::WithParamInterface<WriteErrorCase> {};

TEST_P(PreferencesWriteErrorTest, RaisesTheWriteKeyAndKeepsTheLastGoodFileAndStores) {
  // The first save leaves a good document and a password store, which are the state that the
  // failing save must not touch.
  Prefs().m_ytRememberMe = true;
  Prefs().m_ytPassword = "pw";
  Save();
  const std::string before = qvtest::ReadFileBytes(PrefFile());
  // Had the second save succeeded, this would delete the password store, and the next line would
  // change the document. Both being as before shows that the save stopped ahead of either step.
  Prefs().m_ytRememberMe = false;
  m_context->SetIncludeMouse(false);
  GetParam().fail();
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(Save(), "kQVTNPrefFileWriteError");
  EXPECT_TRUE(asserts.Saw(GetParam().assertion));
  QVFaultInjection::ResetForTesting();
  EXPECT_EQ(qvtest::ReadFileBytes(PrefFile()), before);
  EXPECT_EQ(StoreText("ytSecure.binary", kYtKey), "pw") << "stores follow a written document";
}

INSTANTIATE_TEST_SUITE_P(Faults, PreferencesWriteErrorTest, ::testing::ValuesIn(kWriteErrorCases),
                         qvtest::CaseName());

}  // namespace
