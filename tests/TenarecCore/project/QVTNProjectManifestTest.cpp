// The project manifest "tnmanifest.xml": what the saver writes and in which order, the
// round trip through the loader, the checks of the loader, and saves that fail.
#include "tenareccore/project/QVTNProjectLoader.h"
#include "tenareccore/project/QVTNProjectMediaLoader.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "../QVTNProjectFixture.h"
#include "TempFiles.h"
#include "WavBytes.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::AttributeNames;
using qvtest::AttributeValue;
using qvtest::ChildElements;
using qvtest::ChildNames;

// Builds an entry set from a braced list for the managers' SetEntries, which takes a whole set and
// not single entries. The set type cannot be deduced from the list, so callers name it, and that
// in turn lets them write an entry as bare braces such as {9000, 700}.
template <class Set>
std::unique_ptr<Set> SetOf(std::initializer_list<typename Set::value_type> entries) {
  return std::make_unique<Set>(entries);
}

// Makes a text entry for either kind: lower thirds need two texts, titles one. The manifest stores
// a position for titles but none for lower thirds, so lower thirds here are left at the default 5.
QVTNGenericTextEntry TextEntry(int startMS, int durationMS, std::vector<QVString> texts,
                               int position = 5) {
  QVTNGenericTextEntry entry;
  entry.startTimeMS = startMS;
  entry.durationMS = durationMS;
  entry.m_textStrings = std::move(texts);
  entry.position = position;
  return entry;
}

// Works on the context and the project folder of the base fixture. FillProject changes only the
// context in memory; nothing reaches the folder until a test runs QVTNProjectSaver::Save, or
// writes a file by hand through WriteManifest.
class QVTNProjectManifestTest : public qvtest::ProjectTest {
 protected:
  // Gives every part of the manifest a value other than its default.
  void FillProject() {
    QVTNContext& c = *m_context;
    // Equals the sum of the three clips added at the end: 8000 + 10000 + 5000. The trims, and the
    // starts of the texts, must stay within it, as the loader refuses those past the project's
    // duration.
    c.SetProjectDuration(23000);
    c.SetProjectPlayhead(4000);
    c.SetPresentationVideoSize(QVUINTSize(1920, 1080));
    c.SetPresenterVideoSize(QVUINTSize(640, 480));
    c.SetIncludeMouse(false);
    c.SetAutoColorEnabled(false);
    c.SetAutoContrastEnabled(false);
    c.SetAutoToneEnabled(true);
    c.SetAdaptiveNoiseReductionEnabled(false);
    c.SetDefaultPresenterPositionInPIP(kQVTNSpatialPositionTopRight);
    c.SetDefaultPresenterPositionInSideBySide(kQVTNSpatialPositionRight);
    c.SetPublishQuality(kQVTNPublishQualityMedium);
    c.SetSubRecordingCount(2);
    c.SetProjectGUID("5e0c1a2b-0000-4000-8000-00000000abcd");
    c.GetSwitchOversManager().SetEntries(
        SetOf<QVTNSwitchOverEntrySet>({{kQVTNSwitchOverNoLayout, 0},
                                       {kQVTNSwitchOverSideBySideLeft, 8000},
                                       {kQVTNSwitchOverPIPRight, 9500}}));
    c.GetTrimsManager().SetEntries(SetOf<QVTNTrimEntrySet>({{9000, 700}, {12000, 1500}}));
    c.GetPresenterPanZoomsManager().SetEntries(
        SetOf<QVTNPanZoomEntrySet>({{8000, kQVTNPanZoomSpeed1, 0.25, 0.75, 1.5}}));
    // The manifest writes these coordinates with four decimals, so values with more digits would
    // not come back equal in the round trip.
    c.GetPresentationPanZoomsManager().SetEntries(
        SetOf<QVTNPanZoomEntrySet>({{8000, kQVTNPanZoomSpeedNone, 0.5, 0.5, 1.0},
                                    {10000, kQVTNPanZoomSpeed3, 0.1234, 0.9, 2.25}}));
    QVTNTriggerEntry slide{11000, "Results", kQVTNTriggerSlideChange};
    QVTNTriggerEntry app{12500, "Terminal", kQVTNTriggerApplicationChange};
    c.GetTriggersManager().SetEntries(SetOf<QVTNTriggerEntrySet>({slide, app}));
    // One entry carries two texts and the other one text with a position, since the two kinds are
    // written with different attributes.
    c.GetLowerThirdsManager().SetEntries(
        SetOf<QVTNGenericTextEntrySet>({TextEntry(8500, 3000, {"Ada", "Speaker"})}));
    c.GetTitleTextsManager().SetEntries(
        SetOf<QVTNGenericTextEntrySet>({TextEntry(0, 2500, {"Welcome"}, 2)}));
    c.SetClosedCaptionEnabled(true);
    c.SetIsCCGenerated(true);
    // The edges are sums of powers of two and fit in five decimals, so they survive the conversion
    // to text and back without loss.
    c.GetAnnotationManager().push_back(QVTNAnnotation(QVRect(0.125, 0.25, 0.5, 0.75), 123456789,
                                                      20000000, kQVTNAnnotationClockwise));
    QVTNBrandingInfo& b = c.GetBrandingInfoRW();
    b.m_backgroundON = true;
    b.m_background = "slate";
    // The begin video is on and the end video off, with different names and lengths, so a mix-up
    // of the two shows in the round trip. The icons below are set up the same way.
    b.m_beginBrandVideo = MakeVideo(true, "inkdrop-white", 8000);
    // Paths keep their double quotes: a file name here may hold one.
    b.m_endBrandVideo = MakeVideo(false, "/videos/\"outro\".mp4", 4000);
    b.m_leftBrandIconON = true;
    b.m_leftBrandIcon = QVFile("/icons/\"quoted\"/left.png");
    b.m_rightBrandIconON = false;
    b.m_rightBrandIcon = QVFile("/icons/right.png");
    // Clip times count within the clip's own media, which is why all three start at 0. The last
    // argument is the recording number, and the branding clip has -1 because it belongs to no
    // recording.
    AddClip(0, 8000, kClipTypeBrandBegin, -1);
    AddClip(0, 10000, kClipTypeRecording, 1);
    AddClip(0, 5000, kClipTypeRecording, 2);
  }

  static QVTNBrandingVideoInfo MakeVideo(bool on, const char* value, unsigned durationMS) {
    QVTNBrandingVideoInfo video;
    video.m_on = on;
    video.m_value = value;
    video.m_durationMS = durationMS;
    return video;
  }

  // Parses the file on disk afresh on every call, independently of QVTNProjectLoader, so the
  // layout checks do not rest on the loader agreeing with the saver.
  QVXMLElementNode ManifestRoot() { return qvtest::ParseRoot(InProject("tnmanifest.xml")); }

  void WriteManifest(const std::string& text) {
    qvtest::WriteFileBytes(InProject("tnmanifest.xml"), text);
  }
};

// Names are compared as ordered lists, so an attribute or element that is added, dropped or moved
// fails here. The values checked afterwards are samples that fix the number formats; the round
// trip below covers the rest.
TEST_F(QVTNProjectManifestTest, RootAttributesAndChildrenComeInTheirOrder) {
  FillProject();
  QVTNProjectSaver(*m_context).Save();
  // UTF-8 without a byte-order mark.
  EXPECT_EQ(qvtest::ReadFileBytes(InProject("tnmanifest.xml")).rfind("<?xml", 0), 0u);
  const QVXMLElementNode root = ManifestRoot();
  EXPECT_EQ(root.getNodeName(), "lecture_data");
  EXPECT_EQ(AttributeNames(root), (std::vector<std::string>{"presentationVideoSource",
                                                            "duration",
                                                            "playhead",
                                                            "videoWidth",
                                                            "videoHeight",
                                                            "presentationVideoWidth",
                                                            "presentationVideoHeight",
                                                            "presenterVideoWidth",
                                                            "presenterVideoHeight",
                                                            "presenterVideoSource",
                                                            "studentVideoSource",
                                                            "captureMouse",
                                                            "autoColour",
                                                            "autoContrast",
                                                            "autoTone",
                                                            "adaptiveNoiseReduction",
                                                            "defaultPresenterPositionInPIP",
                                                            "defaultPresenterPositionInSideBySide",
                                                            "publishQuality",
                                                            "subRecordingCount",
                                                            "creator",
                                                            "xml_version",
                                                            "guid"}));
  EXPECT_EQ(ChildNames(root),
            (std::vector<std::string>{"ppt_slide_switches", "application_switches", "switchovers",
                                      "trims", "prtr_pan_zooms", "prtn_pan_zooms", "branding_info",
                                      "triggers", "lower_thirds", "title_texts", "closed_caption",
                                      "annotations"}));
  // The version inside this text has commas between its numbers, unlike the dotted text from
  // GetFourDigitAppVersionNumber.
  EXPECT_EQ(AttributeValue(root, "creator"), "Dolvera Reelmaker 9,0,0,130");
  EXPECT_EQ(AttributeValue(root, "xml_version"), "2");
  EXPECT_EQ(AttributeValue(root, "presentationVideoSource"), "presentation_video.xml");
  EXPECT_EQ(AttributeValue(root, "presenterVideoSource"), "presenter_video.xml");
  // The attribute is written even though it has no value.
  EXPECT_EQ(AttributeValue(root, "studentVideoSource"), "");
  EXPECT_EQ(AttributeValue(root, "captureMouse"), "false");
  EXPECT_EQ(AttributeValue(root, "publishQuality"), "1");

  // The indexes below follow the order of child names checked above: 2 is switchovers, 3 trims, 5
  // prtn_pan_zooms, 6 branding_info, 7 triggers, 8 lower_thirds, 9 title_texts, 10 closed_caption
  // and 11 annotations. Inserting an element means renumbering them.
  const std::vector<QVXMLElementNode> children = ChildElements(root);
  const std::vector<QVXMLElementNode> trims = ChildElements(children[3]);
  ASSERT_EQ(trims.size(), 2u);
  // Trims put the duration before the start, the reverse of the text entries further down.
  EXPECT_EQ(AttributeNames(trims[0]), (std::vector<std::string>{"durationMS", "startTimeMS"}));
  const QVXMLElementNode switchOver = ChildElements(children[2])[1];
  EXPECT_EQ(AttributeNames(switchOver), (std::vector<std::string>{"type", "time"}));
  // Switch-over times are written with two decimals although they are whole milliseconds in
  // memory.
  EXPECT_EQ(AttributeValue(switchOver, "time"), "8000.00");
  const QVXMLElementNode panZoom = ChildElements(children[5])[1];
  EXPECT_EQ(AttributeNames(panZoom), (std::vector<std::string>{"time", "x", "y", "zoom", "speed"}));
  EXPECT_EQ(AttributeValue(panZoom, "x"), "0.1234");
  EXPECT_EQ(
      AttributeNames(children[6]),
      (std::vector<std::string>{"backgroundON", "background", "beginBrandVideoON",
                                "beginBrandVideo", "beginBrandVideoDurationMS", "endBrandVideoON",
                                "endBrandVideo", "endBrandVideoDurationMS", "leftBrandIconON",
                                "leftBrandIcon", "rightBrandIconON", "rightBrandIcon"}));
  EXPECT_EQ(AttributeNames(ChildElements(children[7])[0]),
            (std::vector<std::string>{"name", "type", "time"}));
  // A lower third has a second text where a title, checked next, has its position.
  EXPECT_EQ(
      AttributeNames(ChildElements(children[8])[0]),
      (std::vector<std::string>{"startTimeMS", "durationMS", "title_text", "sub_title_text"}));
  EXPECT_EQ(AttributeNames(ChildElements(children[9])[0]),
            (std::vector<std::string>{"startTimeMS", "durationMS", "title_text", "position"}));
  EXPECT_EQ(AttributeNames(children[10]), (std::vector<std::string>{"ccstate", "ccgenerated"}));
  const QVXMLElementNode annotation = ChildElements(children[11])[0];
  // The order is left, top, bottom, right; the bottom edge comes before the right one.
  EXPECT_EQ(AttributeNames(annotation),
            (std::vector<std::string>{"annotation_left", "annotation_top", "annotation_bottom",
                                      "annotation_right", "annotation_timestamp",
                                      "annotation_duration", "annotation_direction"}));
  // Annotation edges carry five decimals, one more than the pan and zoom coordinates.
  EXPECT_EQ(AttributeValue(annotation, "annotation_left"), "0.12500");
  EXPECT_EQ(AttributeValue(annotation, "annotation_timestamp"), "123456789");
}

// Saves a filled project, reads it through a second context and compares part by part. Settings
// that have no reader of their own are read from the root's attributes at the end.
TEST_F(QVTNProjectManifestTest, SaveThenLoadReproducesTheProject) {
  FillProject();
  // The recordings' sounds, as long as their clips: a clip is read only as far as its media.
  for (const auto& [number, seconds] : {std::pair<int, size_t>{1, 10}, {2, 5}}) {
    const auto folder = InProject("mt/presentation_video" + std::to_string(number));
    std::filesystem::create_directories(folder);
    // One channel of 8 bits at 8000 Hz takes 8000 bytes per second, so recording 1 gets 80000 for
    // its 10 seconds, which matches its clip of 10000 ms.
    qvtest::WriteFileBytes(folder / "SubAudioData.wav", qvtest::CanonicalWav(1, 8000, 8, 8000 * seconds));
  }
  QVTNProjectSaver(*m_context).Save();
  const QVTNContext& saved = *m_context;

  // A separate context makes sure that what the loader returns comes from the files and not from
  // values still held by the saved one.
  std::unique_ptr<QVTNContext> opened = MakeProjectContext();
  QVTNProjectLoader loader(*opened);
  loader.Load();
  // FillProject does not set this size, so the default of the context is what was saved and comes
  // back.
  EXPECT_EQ(loader.ReadVideoSize(), QVUINTSize(1280, 720));
  EXPECT_EQ(loader.ReadPresentationVideoSize(), QVUINTSize(1920, 1080));
  EXPECT_EQ(loader.ReadPresenterVideoSize(), QVUINTSize(640, 480));
  EXPECT_TRUE(loader.HasPresentationVideoSource());
  EXPECT_TRUE(loader.HasPresenterVideoSource());
  EXPECT_EQ(loader.ReadPresentationVideoSource(), saved.GetPresentationFile());
  EXPECT_EQ(loader.ReadPresenterVideoSource(), saved.GetPresenterFile());
  EXPECT_EQ(loader.ReadGUID(), saved.GetProjectGUID());

  QVTNTriggerEntrySet triggers;
  loader.ReadTriggers(triggers);
  EXPECT_EQ(triggers, saved.GetTriggerEntries());
  QVTNSwitchOverEntrySet switchOvers;
  loader.ReadSwitchOvers(switchOvers);
  EXPECT_EQ(switchOvers, saved.GetSwitchOverEntries());
  QVTNTrimEntrySet trims;
  loader.ReadTrims(trims);
  EXPECT_EQ(trims, saved.GetTrimEntries());
  QVTNPanZoomEntrySet presenter;
  QVTNPanZoomEntrySet presentation;
  // One reader serves both lists and the element name selects which. The lists differ in length,
  // one key against two, so reading the wrong element cannot pass.
  loader.ReadPanZooms("prtr_pan_zooms", presenter);
  loader.ReadPanZooms("prtn_pan_zooms", presentation);
  EXPECT_EQ(presenter, saved.GetPresenterPanZoomsManager().GetEntries());
  EXPECT_EQ(presentation, saved.GetPresentationPanZoomsManager().GetEntries());
  QVTNGenericTextEntrySet lowerThirds;
  QVTNGenericTextEntrySet titleTexts;
  loader.ReadLowerThirds(lowerThirds);
  loader.ReadTitleTexts(titleTexts);
  EXPECT_EQ(lowerThirds, saved.GetLowerThirdEntries());
  EXPECT_EQ(titleTexts, saved.GetTitleTextEntries());
  QVTNAnnotationManager annotations;
  annotations.push_back(QVTNAnnotation());  // emptied by the reader
  loader.ReadAnnotations(annotations);
  EXPECT_EQ(annotations.GetAnnotationList(), saved.GetAnnotationManager().GetAnnotationList());
  // Both flags start as the opposite of what was saved, so the checks pass only if the reader sets
  // them.
  bool ccEnabled = false;
  bool ccGenerated = false;
  loader.ReadClosedCaption(ccEnabled, ccGenerated);
  EXPECT_TRUE(ccEnabled);
  EXPECT_TRUE(ccGenerated);

  QVTNBrandingInfo branding;
  loader.ReadBrandingInfo(branding);
  const QVTNBrandingInfo& want = saved.GetBrandingInfo();
  EXPECT_EQ(branding.m_backgroundON, want.m_backgroundON);
  EXPECT_EQ(branding.m_background, want.m_background);
  // Pointers avoid copying the two videos, and the loop compares the same three fields for the
  // begin and the end video.
  for (auto [got, expected] : {std::make_pair(&branding.m_beginBrandVideo, &want.m_beginBrandVideo),
                               std::make_pair(&branding.m_endBrandVideo, &want.m_endBrandVideo)}) {
    EXPECT_EQ(got->m_on, expected->m_on);
    EXPECT_EQ(got->m_value, expected->m_value);
    EXPECT_EQ(got->m_durationMS, expected->m_durationMS);
  }
  EXPECT_EQ(branding.m_leftBrandIconON, want.m_leftBrandIconON);
  // The left icon's path holds double quotes, so this also checks that they are escaped on writing
  // and restored on reading.
  EXPECT_EQ(branding.m_leftBrandIcon, want.m_leftBrandIcon);
  EXPECT_EQ(branding.m_rightBrandIconON, want.m_rightBrandIconON);
  EXPECT_EQ(branding.m_rightBrandIcon, want.m_rightBrandIcon);

  // ReadClips takes the clips from the presentation's manifest or from the camera's, depending on
  // this flag in the context, so it has to be set before the call.
  opened->SetHasPresentation(loader.HasPresentationVideoSource());
  QVTNClipEntryList clips;
  loader.ReadClips(clips);
  EXPECT_EQ(clips, saved.GetClipEntries());

  // The settings the controller reads from the root itself.
  const QVXMLDOMNamedNodeMap& root = loader.GetAttributes();
  int duration = 0, playhead = 0, pip = 0, sideBySide = 0, quality = 0, count = 0, version = 0;
  // Each flag starts as the opposite of its expected value, and the numbers above start at 0 where
  // none is expected. An attribute that was not found would therefore show up as a difference.
  bool mouse = true, colour = true, contrast = true, tone = false, noise = true;
  QVTNUtils::ReadXMLNamedAttribute(root, "duration", duration);
  QVTNUtils::ReadXMLNamedAttribute(root, "playhead", playhead);
  QVTNUtils::ReadXMLNamedAttribute(root, "defaultPresenterPositionInPIP", pip);
  QVTNUtils::ReadXMLNamedAttribute(root, "defaultPresenterPositionInSideBySide", sideBySide);
  QVTNUtils::ReadXMLNamedAttribute(root, "publishQuality", quality);
  QVTNUtils::ReadXMLNamedAttribute(root, "subRecordingCount", count);
  QVTNUtils::ReadXMLNamedAttribute(root, "xml_version", version);
  QVTNUtils::ReadXMLNamedAttribute(root, "captureMouse", mouse);
  QVTNUtils::ReadXMLNamedAttribute(root, "autoColour", colour);
  QVTNUtils::ReadXMLNamedAttribute(root, "autoContrast", contrast);
  QVTNUtils::ReadXMLNamedAttribute(root, "autoTone", tone);
  QVTNUtils::ReadXMLNamedAttribute(root, "adaptiveNoiseReduction", noise);
  // Collecting the values into vectors checks them in one step; the order must match the expected
  // list.
  EXPECT_EQ(std::vector<int>({duration, playhead, pip, sideBySide, quality, count, version}),
            std::vector<int>({23000, 4000, kQVTNSpatialPositionTopRight, kQVTNSpatialPositionRight,
                              kQVTNPublishQualityMedium, 2, 2}));
  EXPECT_EQ(std::vector<bool>({mouse, colour, contrast, tone, noise}),
            std::vector<bool>({false, false, false, true, false}));
}

TEST_F(QVTNProjectManifestTest, EmptyProjectKeepsItsContainersAndHasNoAnnotations) {
  m_context->SetHasPresenter(false);
  QVTNProjectSaver(*m_context).Save();
  const QVXMLElementNode root = ManifestRoot();
  const std::vector<QVXMLElementNode> children = ChildElements(root);
  // One fewer than in a filled project: the other containers are written even when empty, but
  // annotations is left out.
  ASSERT_EQ(ChildNames(root).size(), 11u);
  // 6 and 10 are skipped because branding_info and closed_caption keep their data in attributes,
  // not in entries.
  for (size_t i : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
    EXPECT_TRUE(ChildElements(children[i]).empty()) << ChildNames(root)[i];
  }
  EXPECT_EQ(AttributeValue(root, "presenterVideoSource"), "");
  EXPECT_EQ(qvtest::ReadFileBytes(InProject("presenter_video.xml")), "");

  QVTNProjectLoader loader(*m_context);
  loader.Load();
  // An empty presenterVideoSource means that the project has no presenter track; it is not an
  // error as long as nobody asks for the source itself.
  EXPECT_FALSE(loader.HasPresenterVideoSource());
  QVTNAnnotationManager annotations;
  // The entry added beforehand must be gone afterwards, so the reader empties its target even when
  // the file has no annotations element.
  annotations.push_back(QVTNAnnotation());
  loader.ReadAnnotations(annotations);
  EXPECT_TRUE(annotations.GetAnnotationList().empty());
}

// A typed text keeps its double quotes through a save and a load (the file escapes them);
// what XML cannot carry is still dropped.
TEST_F(QVTNProjectManifestTest, TypedTextsKeepTheirDoubleQuotesAndDropWhatXMLCannotCarry) {
  // The loader refuses texts that start past the project's duration, and the lower third below
  // starts at 2000.
  m_context->SetProjectDuration(5000);
  m_context->GetTitleTextsManager().SetEntries(SetOf<QVTNGenericTextEntrySet>(
      {TextEntry(0, 1000, {QVString(u"Say \"hi\"\u0001 \U0001F600")}, 1)}));
  m_context->GetLowerThirdsManager().SetEntries(SetOf<QVTNGenericTextEntrySet>(
      {TextEntry(2000, 3000, {QVString(u"Ada \"Countess\""), QVString(u"The \"first\" coder")})}));
  QVTNProjectSaver(*m_context).Save();
  const std::string written = qvtest::ReadFileBytes(InProject("tnmanifest.xml"));
  // Looks at the raw bytes, because the parser would already have turned the escapes back into
  // quotes.
  EXPECT_NE(written.find("Say &quot;hi&quot;"), std::string::npos) << written;

  QVTNProjectLoader loader(*m_context);
  loader.Load();
  QVTNGenericTextEntrySet titles;
  loader.ReadTitleTexts(titles);
  ASSERT_EQ(titles.size(), 1u);
  // The control character U+0001 is gone but the space after it stays. The character above U+FFFF
  // survives, so its two UTF-16 halves are not filtered out one by one.
  EXPECT_EQ(titles.begin()->m_textStrings.at(0), QVString(u"Say \"hi\" \U0001F600"));
  QVTNGenericTextEntrySet lowerThirds;
  loader.ReadLowerThirds(lowerThirds);
  ASSERT_EQ(lowerThirds.size(), 1u);
  EXPECT_EQ(lowerThirds.begin()->m_textStrings,
            (std::vector<QVString>{QVString(u"Ada \"Countess\""), QVString(u"The \"first\" coder")}));
}

// A manifest written when double quotes were stored as apostrophes reads as it did.
TEST_F(QVTNProjectManifestTest, TextsStoredWithApostrophesReadBackWithThem) {
  // The texts are delimited by double quotes so that they can hold apostrophes as plain
  // characters. The loader must return them unchanged and not turn them into double quotes.
  qvtest::WriteFileBytes(
      InProject("tnmanifest.xml"),
      "<lecture_data><title_texts><title_text_entry startTimeMS='0' durationMS='1000' "
      "title_text=\"Say 'hi'\" position='5'/></title_texts><lower_thirds><lower_third_entry "
      "startTimeMS='0' durationMS='1000' title_text=\"Ada 'C'\" sub_title_text=\"'1st'\"/>"
      "</lower_thirds></lecture_data>");
  QVTNProjectLoader loader(*m_context);
  loader.Load();
  QVTNGenericTextEntrySet titles;
  loader.ReadTitleTexts(titles);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles.begin()->m_textStrings.at(0), QVString("Say 'hi'"));
  QVTNGenericTextEntrySet lowerThirds;
  loader.ReadLowerThirds(lowerThirds);
  ASSERT_EQ(lowerThirds.size(), 1u);
  EXPECT_EQ(lowerThirds.begin()->m_textStrings,
            (std::vector<QVString>{QVString("Ada 'C'"), QVString("'1st'")}));
}

// Builds the text of a manifest whose root holds `children`.
std::string Manifest(const std::string& rootAttributes, const std::string& children) {
  // Both arguments go in as they are, without escaping, so they have to be well-formed XML
  // already.
  return "<?xml version='1.0'?><lecture_data " + rootAttributes + ">" + children +
         "</lecture_data>";
}

// Holds the attributes that the branding reader insists on. The background and the two durations
// are left out on purpose: they are optional, and a test below checks what their absence does.
const char kBranding[] =
    "<branding_info beginBrandVideoON='true' beginBrandVideo='a' endBrandVideoON='false' "
    "endBrandVideo='b' leftBrandIconON='false' leftBrandIcon='' rightBrandIconON='true' "
    "rightBrandIcon='/r.png'/>";

using Reader = std::function<void(QVTNProjectLoader&)>;

// One manifest text and the outcome expected from it. With a null reader the error has to come
// from Load itself, which is how the rows for the source names show that those are checked at
// loading, while trims and other entries are checked when their reader runs.
struct LoadCase {
  const char* name;
  const char* manifest;   // nullptr: no manifest file
  Reader read;            // run after Load; null: Load alone
  const char* key;        // nullptr: no error
  const char* assertion;  // reported before the key; nullptr: none
};
QV_PRINT_CASE_NAME(LoadCase)

void ReadTrims(QVTNProjectLoader& loader) {
  // The entries are thrown away, since the table asks only whether reading raises an error. The
  // helpers below likewise fit one reader each to the common Reader signature.
  QVTNTrimEntrySet trims;
  loader.ReadTrims(trims);
}

void ReadPresenterPanZooms(QVTNProjectLoader& loader) {
  QVTNPanZoomEntrySet keys;
  loader.ReadPanZooms("prtr_pan_zooms", keys);
}

void ReadTriggers(QVTNProjectLoader& loader) {
  QVTNTriggerEntrySet triggers;
  loader.ReadTriggers(triggers);
}

void ReadAnnotations(QVTNProjectLoader& loader) {
  QVTNAnnotationManager annotations;
  loader.ReadAnnotations(annotations);
}

void ReadBranding(QVTNProjectLoader& loader) {
  QVTNBrandingInfo branding;
  loader.ReadBrandingInfo(branding);
}

void ReadPresentationSource(QVTNProjectLoader& loader) { loader.ReadPresentationVideoSource(); }

// Leaves out annotation_direction, the seventh attribute that the saver writes. It is a
// std::string so that it can be joined to other text with +.
const std::string kSixAttributeAnnotation =
    "<annotations><annotation_entry annotation_left='0.1' annotation_top='0.1' "
    "annotation_bottom='0.2' annotation_right='0.2' annotation_timestamp='5' "
    "annotation_duration='6'/></annotations>";

// A wrong number of attributes reports an assertion before the key. Values out of range, and
// source names other than the one expected for that track, raise the key alone. In the row for the
// longest time, start plus duration is 4294967294, beyond a 32-bit int, so the sum has to be
// checked without overflowing.
const LoadCase kLoadCases[] = {
    {"missing_manifest_is_not_a_project", nullptr, nullptr, "kQVTNWrongProject", nullptr},
    {"unparsable_manifest", "<lecture_data><trims></lecture_data>", nullptr,
     "kQVTNExceptionManifestFileParseError", "Parsing XML failed"},
    {"trim_with_three_attributes",
     "<lecture_data><trims><trim_entry durationMS='1' startTimeMS='2' "
     "x='3'/></trims></lecture_data>",
     ReadTrims, "kQVTNExceptionManifestFileCorrupt", "trim should have only two attributes"},
    {"trim_ending_past_the_longest_time",
     "<lecture_data><trims><trim_entry startTimeMS='2147483647' durationMS='2147483647'/>"
     "</trims></lecture_data>",
     ReadTrims, "kQVTNExceptionManifestFileCorrupt", nullptr},
    {"trim_of_negative_duration",
     "<lecture_data><trims><trim_entry startTimeMS='5000' durationMS='-4000'/>"
     "</trims></lecture_data>",
     ReadTrims, "kQVTNExceptionManifestFileCorrupt", nullptr},
    {"pan_zoom_with_four_attributes",
     "<lecture_data><prtr_pan_zooms><pan_zooms_entry time='1' x='0' y='0' zoom='1'/>"
     "</prtr_pan_zooms></lecture_data>",
     ReadPresenterPanZooms, "kQVTNExceptionManifestFileCorrupt",
     "pan zoom entries should have only five attributes"},
    {"trigger_with_two_attributes",
     "<lecture_data><triggers><trigger name='a' time='1'/></triggers></lecture_data>", ReadTriggers,
     "kQVTNExceptionManifestFileCorrupt", "triggers should have only three attributes"},
    {"annotation_with_five_attributes",
     "<lecture_data><annotations><annotation_entry annotation_left='0.1' annotation_top='0.1' "
     "annotation_bottom='0.2' annotation_right='0.2' annotation_timestamp='5'/></annotations>"
     "</lecture_data>",
     ReadAnnotations, "kQVTNExceptionManifestFileCorrupt",
     "Annotation should have only 6 attributes"},
    {"text_as_an_entry", "<lecture_data><trims>text</trims></lecture_data>", ReadTrims,
     "kQVTNExceptionManifestFileCorrupt", "root.getAttributes(attributes)"},
    {"branding_without_right_icon",
     "<lecture_data><branding_info beginBrandVideoON='true' beginBrandVideo='a' "
     "endBrandVideoON='false' endBrandVideo='b' leftBrandIconON='false' leftBrandIcon='' "
     "rightBrandIconON='true'/></lecture_data>",
     ReadBranding, "kQVTNExceptionManifestFileCorrupt", "attributes.item"},
    {"presentation_source_naming_another_file",
     "<lecture_data presentationVideoSource='../../.config/autostart/x.desktop'/>", nullptr,
     "kQVTNExceptionManifestFileCorrupt", nullptr},
    {"presenter_source_naming_the_project_manifest",
     "<lecture_data presenterVideoSource='tnmanifest.xml'/>", nullptr,
     "kQVTNExceptionManifestFileCorrupt", nullptr},
    {"sources_swapped", "<lecture_data presentationVideoSource='presenter_video.xml'/>", nullptr,
     "kQVTNExceptionManifestFileCorrupt", nullptr},
    {"empty_source_asked_for", "<lecture_data presentationVideoSource=''/>", ReadPresentationSource,
     "kQVTNExceptionManifestFileCorrupt", nullptr},
    {"root_name_is_not_checked", "<project/>", nullptr, nullptr, nullptr},
};

class QVTNProjectLoadTest : public qvtest::ProjectTest,
                            public ::testing::WithParamInterface<LoadCase> {};

TEST_P(QVTNProjectLoadTest, LoadsOrRaisesItsKey) {
  const LoadCase& row = GetParam();
  // A null manifest writes no file, which is the case of a folder that is not a project.
  if (row.manifest != nullptr) {
    qvtest::WriteFileBytes(InProject("tnmanifest.xml"), row.manifest);
  }
  // Created before the loader so that reports from loading and from reading are both counted.
  qvtest::AssertRecorder asserts;
  QVTNProjectLoader loader(*m_context);
  // Bundles both steps so that the key may come from either of them and QV_EXPECT_KEY gets a
  // single expression.
  auto run = [&] {
    loader.Load();
    // A reader given as nullptr makes an empty std::function; calling it would throw
    // std::bad_function_call, hence the test.
    if (row.read) row.read(loader);
  };
  if (row.key != nullptr) {
    QV_EXPECT_KEY(run(), row.key);
  } else {
    run();
  }
  if (row.assertion != nullptr) {
    EXPECT_TRUE(asserts.Saw(row.assertion));
  } else {
    // Holds for the failing rows too: refusing a bad value is an ordinary error and must not raise
    // an assertion.
    EXPECT_EQ(asserts.Count(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, QVTNProjectLoadTest, ::testing::ValuesIn(kLoadCases),
                         qvtest::CaseName());

TEST_F(QVTNProjectManifestTest, ReadersFollowTheirRulesForMissingAndRepeatedParts) {
  // Puts several irregularities into one file: empty and absent attributes, a container that
  // appears twice, a fractional time and entries without some of their attributes. Each block
  // below checks how one reader treats its part.
  WriteManifest(Manifest(
      "presentationVideoSource='' presenterVideoSource='presenter_video.xml' videoWidth='640' "
      "duration='700'",
      "<triggers><trigger name='first' type='0' time='100'/></triggers>"
      "<triggers><trigger name='again' type='1' time='100'/>"
      "<trigger name='later' type='1' time='900'/></triggers>"
      "<switchovers><switch_over_entry type='3' time='1500.75'/></switchovers>" +
          std::string(kBranding) + kSixAttributeAnnotation +
          "<title_texts><title_text_entry startTimeMS='4'/></title_texts>"));
  // This clip has no start time, and its recording number exists only as the digit at the end of
  // its name.
  qvtest::WriteFileBytes(InProject("presenter_video.xml"),
                         "<clips><clip videoTimeToMS='700' userData='kClipTypeRecording' "
                         "name='presenter_video1'/></clips>");
  QVTNProjectLoader loader(*m_context);
  loader.Load();

  // An absent size attribute reads as 0 without affecting the other one.
  EXPECT_EQ(loader.ReadVideoSize(), QVUINTSize(640, 0));
  EXPECT_EQ(loader.ReadGUID(), "");
  QVTNTriggerEntrySet triggers;
  loader.ReadTriggers(triggers);
  // Entries from both containers are merged. "again" has the same time as "first" and is dropped,
  // so the earlier one wins and two remain.
  ASSERT_EQ(triggers.size(), 2u);
  EXPECT_EQ(triggers.begin()->name, "first");

  QVTNSwitchOverEntrySet switchOvers;
  loader.ReadSwitchOvers(switchOvers);
  // The fraction is cut off, not rounded: 1500.75 becomes 1500.
  EXPECT_EQ(switchOvers, QVTNSwitchOverEntrySet({{kQVTNSwitchOverSideBySideRight, 1500}}));

  // Optional branding attributes that are absent keep what the record held.
  QVTNBrandingInfo branding;
  branding.m_beginBrandVideo.m_durationMS = 6000;
  branding.m_background = "kept";
  loader.ReadBrandingInfo(branding);
  EXPECT_EQ(branding.m_beginBrandVideo.m_durationMS, 6000u);
  EXPECT_EQ(branding.m_background, "kept");
  // Attributes present in the file do replace what the record held, in contrast to the two above.
  EXPECT_EQ(branding.m_rightBrandIcon, QVFile("/r.png"));

  // An annotation with six attributes is accepted; the seventh reads as 0.
  QVTNAnnotationManager annotations;
  loader.ReadAnnotations(annotations);
  ASSERT_EQ(annotations.GetAnnotationList().size(), 1u);
  EXPECT_EQ(annotations.GetAnnotationList()[0].direction, kQVTNAnnotationAntiClockwise);
  EXPECT_EQ(annotations.GetAnnotationList()[0].rectangle, QVRect(0.1, 0.1, 0.2, 0.2));

  QVTNGenericTextEntrySet titles;
  loader.ReadTitleTexts(titles);
  // Absent attributes read as 0 or an empty text. A position that is absent is accepted as 0,
  // whereas a written position='0' is refused, as the number table below shows.
  EXPECT_EQ(titles, QVTNGenericTextEntrySet({TextEntry(4, 0, {""}, 0)}));

  // Without a presentation track the clips come from the camera's manifest.
  EXPECT_FALSE(loader.HasPresentationVideoSource());
  // Makes ReadClips turn to presenter_video.xml. Without this call it would look for a
  // presentation manifest, which this project does not have.
  m_context->SetHasPresentation(false);
  QVTNClipEntryList clips;
  clips.push_back(QVTNClipEntry());  // emptied by the reader
  loader.ReadClips(clips);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips.front().videoTimeToMS, 700);
  // Taken from the name "presenter_video1".
  EXPECT_EQ(clips.front().recordingNumber, 1);
}

TEST_F(QVTNProjectManifestTest, TextEntryWithWrongTextCountFailsBeforeAnyFileChanges) {
  FillProject();
  // A first good save provides the files whose content must survive the failing one.
  QVTNProjectSaver(*m_context).Save();
  const std::string manifest = qvtest::ReadFileBytes(InProject("tnmanifest.xml"));
  const std::string media = qvtest::ReadFileBytes(InProject("presentation_video.xml"));
  // Lower thirds need two texts, so a single one is rejected while the XML is being built.
  m_context->GetLowerThirdsManager().SetEntries(
      SetOf<QVTNGenericTextEntrySet>({TextEntry(100, 1000, {"Only a title"})}));
  // Changes the clip list as well. Without this the media manifest would be the same after a
  // successful write, and comparing it would prove nothing.
  AddClip(0, 100, kClipTypeRecording, 3);

  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(QVTNProjectSaver(*m_context).Save(), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw(
      "QVTNProjectSaver::BuildLowerThirdsInXML, textStrings.size() != kLowerThirdNumTextFields"));
  EXPECT_EQ(qvtest::ReadFileBytes(InProject("tnmanifest.xml")), manifest);
  EXPECT_EQ(qvtest::ReadFileBytes(InProject("presentation_video.xml")), media);
}

// A way to make saving fail, with the key and the assertion it must lead to. The injection is a
// function because it may run only after the first good save.
struct FailedSaveCase {
  const char* name;
  std::function<void()> inject;
  const char* key;
  const char* assertion;
  // Rows that leave this out put no demand on the detail, as an empty text is found in any other.
  const char* detail = "";  // in the exception's detail: the file and the system's reason
};
QV_PRINT_CASE_NAME(FailedSaveCase)

void Fail(QVFaultOperation operation, const char* pathPart) {
  // Covers the rows that vary only in the operation and the part of the path or element name. A
  // row that needs another count calls FailForTesting itself.
  QVFaultInjection::FailForTesting(operation, -1, pathPart);
}

// Opening, writing and flushing the same file lead to one key, and the key depends on whether the
// project manifest or a media manifest was being written. Failures while the XML is built or
// serialized have encode keys of their own.
const FailedSaveCase kFailedSaveCases[] = {
    {"manifest_cannot_be_opened", [] { Fail(QVFaultOperation::kStreamOpenWrite, "tnmanifest"); },
     "kQVTNExceptionManifestFileWriteError",
     "QVStreamUtil::CreateFileStreamWrite(m_context.GetProjectManifestFile())"},
    {"disk_full_while_writing_the_manifest",
     [] {
       // Lets part of the data through before failing, so the error strikes in the middle of the
       // file and not when it is opened. The old manifest must still be whole afterwards.
       QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 100,
                                                  "tnmanifest");
     },
     "kQVTNExceptionManifestFileWriteError",
     "QVStreamUtil::CreateFileStreamWrite(m_context.GetProjectManifestFile())",
     "tnmanifest.xml failed: No space left on device"},
    {"disk_full_while_writing_the_media_manifest",
     [] {
       QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 10,
                                                  "presentation_video");
     },
     "kQVTNExceptionMediaManifestFileWriteError", "QVStreamUtil::CreateFileStreamWrite(WriteToFile)",
     "presentation_video.xml failed: No space left on device"},
    {"manifest_flush_fails", [] { Fail(QVFaultOperation::kStreamFlush, "tnmanifest"); },
     "kQVTNExceptionManifestFileWriteError",
     "QVStreamUtil::CreateFileStreamWrite(m_context.GetProjectManifestFile())"},
    {"presenter_manifest_cannot_be_opened",
     [] { Fail(QVFaultOperation::kStreamOpenWrite, "presenter_video"); },
     "kQVTNExceptionMediaManifestFileWriteError",
     "QVStreamUtil::CreateFileStreamWrite(WriteToFile)"},
    {"serializer_fails", [] { Fail(QVFaultOperation::kXMLSerialize, ""); },
     "kQVTNExceptionManifestEncodeError", "QVXMLDOMCreator::Serialize"},
    {"trim_element_cannot_be_created", [] { Fail(QVFaultOperation::kXMLCreate, "trim_entry"); },
     "kQVTNExceptionManifestEncodeError", "kExceptionXMLEncodeError-Trim_entry"},
    {"annotations_cannot_be_created", [] { Fail(QVFaultOperation::kXMLCreate, "annotations"); },
     "kQVTNExceptionManifestEncodeError", "kExceptionXMLEncodeError-BuildAnnotationInXML"},
    {"presenter_root_cannot_be_created",
     [] { QVFaultInjection::FailForTesting(QVFaultOperation::kXMLCreate, 1, "clips"); },
     "kQVTNExceptionMediaManifestEncodeError",
     "kExceptionXMLEncodeError-kMVXMLClips-pPresenterRootNode"},
};

// Derived from the manifest fixture to reuse FillProject and its helpers. Tests written for that
// fixture are not run again for this one, because googletest does not inherit tests.
class QVTNFailedSaveTest : public QVTNProjectManifestTest,
                           public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(QVTNFailedSaveTest, RaisesItsKeyAndLeavesTheOldFiles) {
  FillProject();
  QVTNProjectSaver(*m_context).Save();
  const std::vector<std::string> files = ProjectFiles();
  // Stops here if the first save left anything but these three files, since the comparison at the
  // end relies on this list.
  ASSERT_EQ(files, (std::vector<std::string>{"presentation_video.xml", "presenter_video.xml",
                                             "tnmanifest.xml"}));
  std::vector<std::string> before;
  for (const std::string& name : files) before.push_back(qvtest::ReadFileBytes(InProject(name)));
  // The new trim changes the project manifest and the new clip changes a media manifest, so a save
  // that replaced just one of them would be noticed.
  m_context->GetTrimsManager().SetEntries(SetOf<QVTNTrimEntrySet>({{100, 200}}));
  AddClip(0, 100, kClipTypeRecording, 3);

  qvtest::AssertRecorder asserts;
  // Has to come after the first save, which would otherwise be the one to fail.
  GetParam().inject();
  QV_EXPECT_KEY_DETAIL(QVTNProjectSaver(*m_context).Save(), GetParam().key, GetParam().detail);
  EXPECT_TRUE(asserts.Saw(GetParam().assertion));
  // Ends the injected failure before the files are read back, and keeps it from reaching later
  // tests.
  QVFaultInjection::ResetForTesting();
  // The same list as before also means that no temporary file of the failed save is left in the
  // folder.
  EXPECT_EQ(ProjectFiles(), files);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(qvtest::ReadFileBytes(InProject(files[i])), before[i]) << files[i];
  }
}

// The files go in place after the save's commit, the project manifest last: when that
// last step fails the save raises the manifest's key, and the next open puts the rest of
// the save in place, so the project never reads as a mix of two saves.
TEST_F(QVTNProjectManifestTest, FailedReplacementOfTheManifestIsFinishedAtTheNextOpen) {
  FillProject();
  QVTNProjectSaver(*m_context).Save();
  const std::string before = qvtest::ReadFileBytes(InProject("tnmanifest.xml"));
  // The playhead goes from 4000 to 9999, a value by which the old and the new manifest can be told
  // apart.
  m_context->SetProjectPlayhead(9999);
  qvtest::AssertRecorder asserts;
  // Fails the step that moves the finished manifest into place, not the writing of its content, so
  // the new content is already complete on disk.
  Fail(QVFaultOperation::kFileRename, "tnmanifest.xml");
  QV_EXPECT_KEY(QVTNProjectSaver(*m_context).Save(), "kQVTNExceptionManifestFileWriteError");
  // Right after the failure the old manifest is still there; the new one appears only when the
  // project is next opened.
  EXPECT_EQ(qvtest::ReadFileBytes(InProject("tnmanifest.xml")), before);
  // Opening the project repeats the failed step, so the injection has to be gone by then.
  QVFaultInjection::ResetForTesting();
  const std::unique_ptr<QVTNContext> reopened = MakeProjectContext();
  QVTNProjectLoader loader(*reopened);
  loader.Load();
  int playhead = 0;
  QVTNUtils::ReadXMLNamedAttribute(loader.GetAttributes(), "playhead", playhead);
  // Reads the value of the save that reported an error, which shows that the save was completed
  // and not rolled back.
  EXPECT_EQ(playhead, 9999);
  // After the recovery the folder holds the three project files and nothing kept for finishing the
  // save.
  EXPECT_EQ(ProjectFiles(), (std::vector<std::string>{"presentation_video.xml",
                                                      "presenter_video.xml", "tnmanifest.xml"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVTNFailedSaveTest, ::testing::ValuesIn(kFailedSaveCases),
                         qvtest::CaseName());

// Every number of the project files read at and past its edges. A value is taken as written
// or the file is refused as damaged in words naming the value; forms the writer never
// writes (" 9000", "+1500", "0x7d0", "1e3", "20000abc") are no numbers, whatever digits they
// start with.
struct NumberField {
  const char* name;
  // Either "tnmanifest.xml" or a clip list. The test goes by this name to choose the expected key
  // and to decide whether a manifest has to be added.
  const char* file;  // in the project folder
  // Has a single '%', as only the first one is replaced. The rest of the text must be valid, so
  // that a refusal can only be due to the inserted value.
  const char* text;  // the file, '%' where the value goes
  // The value read back, as text.
  std::function<std::string(QVTNProjectLoader&, QVTNContext&)> read;
  // Values at its edges: {value as written, read back (nullptr: refused)}.
  std::vector<std::pair<const char*, const char*>> edges;
};

// The first entry a reader gives.
template <class Set, class Read>
typename Set::value_type FirstOf(Read read) {
  // The set type is given by the caller, and the reader may be a generic lambda that takes it as
  // auto&. The result is copied out, since the set ends with the function. The reader must give at
  // least one entry, because begin() is dereferenced without a check.
  Set entries;
  read(entries);
  return *entries.begin();
}

QVTNTrimEntry FirstTrim(QVTNProjectLoader& l) {
  return FirstOf<QVTNTrimEntrySet>([&](auto& set) { l.ReadTrims(set); });
}

// The element name chooses the presenter's or the presentation's list.
QVTNPanZoomEntry FirstKey(QVTNProjectLoader& l, const char* element) {
  return FirstOf<QVTNPanZoomEntrySet>([&](auto& set) { l.ReadPanZooms(element, set); });
}

QVTNSwitchOverEntry FirstSwitchOver(QVTNProjectLoader& l) {
  return FirstOf<QVTNSwitchOverEntrySet>([&](auto& set) { l.ReadSwitchOvers(set); });
}

QVTNGenericTextEntry FirstTitle(QVTNProjectLoader& l) {
  return FirstOf<QVTNGenericTextEntrySet>([&](auto& set) { l.ReadTitleTexts(set); });
}

QVTNGenericTextEntry FirstLowerThird(QVTNProjectLoader& l) {
  return FirstOf<QVTNGenericTextEntrySet>([&](auto& set) { l.ReadLowerThirds(set); });
}

QVTNClipEntry FirstClip(QVTNContext& context) {
  // Clip lists are read through the media loader directly, because an error in them has its own
  // key. This path needs the context for the project folder but no QVTNProjectLoader. The list
  // must not be empty when front() is called.
  QVTNProjectMediaLoader media(context);
  media.Load(QVFile(context.GetProjectFolder(), QVString("presentation_video.xml")));
  QVTNClipEntryList clips;
  media.ReadClips(clips);
  return clips.front();
}

// Returns the table of number fields. As a static local it is built at the first call and keeps
// its address, so references to its rows, and the row indexes kept in NumberCase, stay valid.
const std::vector<NumberField>& NumberFields() {
  using L = QVTNProjectLoader;
  using C = QVTNContext;
  // Each limit has a pair of rows, the last value accepted and the first refused. Trims and text
  // starts are limited by the duration of 40000 in their own text, other project times by
  // 360000000, and sizes and clip ends by 2147483647. An empty attribute reads as 0, but an empty
  // recording number is refused, as it is part of a name.
  static const std::vector<NumberField> fields = {
      {"trim_start", "tnmanifest.xml",
       "<lecture_data duration='40000'><trims><trim_entry startTimeMS='%' durationMS='0'/>"
       "</trims></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstTrim(l).startTimeMS); },
       {{"-2147483649", nullptr}, {"-1", nullptr}, {"0", "0"}, {"40000", "40000"},
        {"40001", nullptr}, {"2147483648", nullptr}, {"", "0"}}},
      {"trim_length", "tnmanifest.xml",
       "<lecture_data duration='40000'><trims><trim_entry startTimeMS='0' durationMS='%'/>"
       "</trims></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstTrim(l).durationMS); },
       {{"-1", nullptr}, {"0", "0"}, {"40000", "40000"}, {"40001", nullptr},
        {"2147483648", nullptr}}},
      {"pan_zoom_speed", "tnmanifest.xml",
       "<lecture_data><prtr_pan_zooms><pan_zooms_entry time='1000' x='0.5' y='0.5' zoom='1.5' "
       "speed='%'/></prtr_pan_zooms></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstKey(l, "prtr_pan_zooms").speed); },
       {{"-2147483649", nullptr}, {"-1", nullptr}, {"0", "0"}, {"5", "5"}, {"6", nullptr},
        {"10", nullptr}, {"2147483647", nullptr}, {"2147483648", nullptr}, {"", "0"}}},
      {"pan_zoom_time", "tnmanifest.xml",
       "<lecture_data><prtn_pan_zooms><pan_zooms_entry time='%' x='0.5' y='0.5' zoom='1.5' "
       "speed='2'/></prtn_pan_zooms></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstKey(l, "prtn_pan_zooms").time); },
       {{"-1", nullptr}, {"0", "0"}, {"360000000", "360000000"}, {"360000001", nullptr},
        {"2147483648", nullptr}}},
      // Reals as the writer writes them: fixed point, finite, and in the picture.
      {"pan_zoom_x", "tnmanifest.xml",
       "<lecture_data><prtn_pan_zooms><pan_zooms_entry time='0' x='%' y='0.5' zoom='1.5' "
       "speed='2'/></prtn_pan_zooms></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstKey(l, "prtn_pan_zooms").x); },
       {{"0.2500", "0.250000"}, {"-1", nullptr}, {"1.0001", nullptr}, {"1", "1.000000"},
        {"inf", nullptr}, {".5", nullptr}, {"0.5.5", nullptr}, {"", "0.000000"}}},
      {"switch_over_time", "tnmanifest.xml",
       "<lecture_data><switchovers><switch_over_entry type='3' time='%'/></switchovers>"
       "</lecture_data>",
       [](L& l, C&) { return std::to_string(FirstSwitchOver(l).m_timeMs); },
       {{"-1", nullptr}, {"0", "0"}, {"1500.75", "1500"}, {"360000000.00", "360000000"},
        {"360000001", nullptr}, {"2147483648", nullptr}}},
      {"switch_over_type", "tnmanifest.xml",
       "<lecture_data><switchovers><switch_over_entry type='%' time='0.00'/></switchovers>"
       "</lecture_data>",
       [](L& l, C&) { return std::to_string(FirstSwitchOver(l).m_type); },
       {{"-1", nullptr}, {"0", "0"}, {"6", "6"}, {"7", nullptr}, {"2147483648", nullptr}}},
      // Texts from a time past the project's end no one could see or reach.
      {"title_start", "tnmanifest.xml",
       "<lecture_data duration='40000'><title_texts><title_text_entry startTimeMS='%' "
       "durationMS='0' title_text='T' position='2'/></title_texts></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstTitle(l).startTimeMS); },
       {{"-1", nullptr}, {"0", "0"}, {"40000", "40000"}, {"40001", nullptr},
        {"360000000", nullptr}}},
      {"lower_third_start", "tnmanifest.xml",
       "<lecture_data duration='40000'><lower_thirds><lower_third_entry startTimeMS='%' "
       "durationMS='0' title_text='A' sub_title_text='B'/></lower_thirds></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstLowerThird(l).startTimeMS); },
       {{"0", "0"}, {"40000", "40000"}, {"40001", nullptr}, {"360000000", nullptr}}},
      // A place on the three-by-three grid.
      {"title_position", "tnmanifest.xml",
       "<lecture_data><title_texts><title_text_entry startTimeMS='0' durationMS='0' "
       "title_text='T' position='%'/></title_texts></lecture_data>",
       [](L& l, C&) { return std::to_string(FirstTitle(l).position); },
       {{"-2147483649", nullptr}, {"-1", nullptr}, {"0", nullptr}, {"1", "1"}, {"9", "9"},
        {"10", nullptr}, {"2147483648", nullptr}}},
      {"annotation_time", "tnmanifest.xml",
       "<lecture_data><annotations><annotation_entry annotation_left='0.1' annotation_top='0.1' "
       "annotation_bottom='0.2' annotation_right='0.2' annotation_timestamp='%' "
       "annotation_duration='0' annotation_direction='1'/></annotations></lecture_data>",
       [](L& l, C&) {
         // Annotations are kept in a manager and not in a set, so FirstOf does not fit. Their
         // times count 10000 units per millisecond: the limit of 3600000000000 is the 360000000 ms
         // of the other times multiplied by 10000, and it needs more than 32 bits.
         QVTNAnnotationManager annotations;
         l.ReadAnnotations(annotations);
         return std::to_string(annotations.GetAnnotationList()[0].timestamp);
       },
       {{"-1", nullptr}, {"0", "0"}, {"2147483648", "2147483648"},
        {"3600000000000", "3600000000000"}, {"3600000000001", nullptr},
        {"18446744073709551616", nullptr}}},
      {"playhead", "tnmanifest.xml", "<lecture_data playhead='%'/>",
       [](L& l, C&) { return std::to_string(l.ReadPlayheadMS()); },
       {{"-1", nullptr}, {"0", "0"}, {"360000000", "360000000"}, {"360000001", nullptr},
        {"", "0"}}},
      {"video_width", "tnmanifest.xml", "<lecture_data videoWidth='%'/>",
       [](L& l, C&) { return std::to_string(l.ReadVideoSize().width); },
       {{"-1", nullptr}, {"0", "0"}, {"2147483647", "2147483647"}, {"2147483648", nullptr}}},
      {"branding_length", "tnmanifest.xml",
       "<lecture_data><branding_info beginBrandVideoON='true' beginBrandVideo='a' "
       "endBrandVideoON='false' endBrandVideo='b' leftBrandIconON='false' leftBrandIcon='' "
       "rightBrandIconON='true' rightBrandIcon='/r.png' beginBrandVideoDurationMS='%'/>"
       "</lecture_data>",
       [](L& l, C&) {
         // The record is new for each read, so the number comes from the attribute and not from an
         // earlier row.
         QVTNBrandingInfo branding;
         l.ReadBrandingInfo(branding);
         return std::to_string(branding.m_beginBrandVideo.m_durationMS);
       },
       {{"-1", nullptr}, {"0", "0"}, {"360000000", "360000000"}, {"360000001", nullptr}}},
      // The clip lists beside the manifest.
      {"clip_end", "presentation_video.xml",
       "<clips><clip videoTimeFromMS='0' videoTimeToMS='%' userData='kClipTypeRecording' "
       "name='presentation_video1'/></clips>",
       [](L&, C& c) { return std::to_string(FirstClip(c).videoTimeToMS); },
       {{"-1", nullptr}, {"0", "0"}, {"2147483647", "2147483647"}, {"2147483648", nullptr}}},
      {"clip_recording", "presentation_video.xml",
       "<clips><clip videoTimeFromMS='0' videoTimeToMS='10' userData='kClipTypeRecording' "
       "name='presentation_video%'/></clips>",
       [](L&, C& c) { return std::to_string(FirstClip(c).recordingNumber); },
       {{"-1", nullptr}, {"1", "1"}, {"2147483647", "2147483647"}, {"2147483648", nullptr},
        {"99999999999999999999", nullptr}, {"", nullptr}}},
  };
  return fields;
}

// Forms no field takes as a number.
const char* const kNoNumbers[] = {"1e300", "NaN", " 9000", "9000 ", "1e3", "14000e0",
                                  "20000abc", "+1500", "0x7d0"};

// One field combined with one value, which makes a test of its own.
struct NumberCase {
  std::string name;
  // Index into NumberFields(). Keeping the index avoids copying the row with its function and its
  // list of edges into each case.
  size_t field;
  std::string value;
  const char* taken;  // nullptr: refused
};

// Expands the table into single cases: for every field its own edges, followed by the nine forms
// in kNoNumbers, which are expected to be refused everywhere. A new field therefore gets those
// nine tests without further work.
std::vector<NumberCase> NumberCases() {
  std::vector<NumberCase> cases;
  // Turns a value into text allowed in a test name: "-1" becomes "minus_1" and "1500.75" becomes
  // "1500_point_75". The names within one field must stay different, so " 9000" and "9000 " give
  // "_9000" and "9000_".
  const auto label = [](const std::string& value) {
    std::string name;
    for (const char c : value) {
      // The cast is required because std::isalnum is undefined for negative values, which a plain
      // char can have.
      name += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c)
              : c == '-'                                  ? std::string("minus_")
              : c == '+'                                  ? std::string("plus_")
              : c == '.'                                  ? std::string("_point_")
                                                          : std::string("_");
    }
    // An empty value would leave nothing after the field's name, so it gets a word of its own.
    return name.empty() ? std::string("empty") : name;
  };
  for (size_t f = 0; f < NumberFields().size(); ++f) {
    const NumberField& field = NumberFields()[f];
    for (const auto& [value, taken] : field.edges) {
      cases.push_back({std::string(field.name) + "_" + label(value), f, value, taken});
    }
    for (const char* value : kNoNumbers) {
      // nullptr marks the value as refused.
      cases.push_back({std::string(field.name) + "_" + label(value), f, value, nullptr});
    }
  }
  return cases;
}

class QVTNProjectNumberTest : public qvtest::ProjectTest,
                              public ::testing::WithParamInterface<NumberCase> {};

TEST_P(QVTNProjectNumberTest, IsTakenAsWrittenOrRefusedNamingIt) {
  const NumberCase& row = GetParam();
  const NumberField& field = NumberFields()[row.field];
  std::string text = field.text;
  // A text without '%' would make find return npos, and replace would then throw
  // std::out_of_range.
  text.replace(text.find('%'), 1, row.value);
  const bool manifest = std::string(field.file) == "tnmanifest.xml";
  qvtest::WriteFileBytes(InProject(field.file), text);
  // Load refuses a folder without a project manifest, so the rows for clip lists get a minimal
  // one.
  if (!manifest) qvtest::WriteFileBytes(InProject("tnmanifest.xml"), "<lecture_data/>");

  qvtest::AssertRecorder asserts;
  QVTNProjectLoader loader(*m_context);
  // Stands outside the try block below, so the bad number must be refused by the field's reader
  // and an exception from Load fails the test.
  loader.Load();
  if (row.taken != nullptr) {
    EXPECT_EQ(field.read(loader, *m_context), row.taken);
    // The checks for a refused value do not apply to one that was taken.
    return;
  }
  try {
    const std::string read = field.read(loader, *m_context);
    // Reached only if the reader raised nothing; the message shows which number it made of the
    // text.
    ADD_FAILURE() << "taken as " << read;
  } catch (const QVTNException& e) {
    // The key tells which of the two kinds of file is damaged.
    EXPECT_EQ(e.GetReason().GetUTF8String(), manifest ? "kQVTNExceptionManifestFileCorrupt"
                                                      : "kQVTNExceptionMediaManifestFileCorrupt");
    const std::string detail = e.GetDetail().GetUTF8String();
    // The detail must hold the value as it stands in the file, including spaces and signs. For an
    // empty value this check cannot fail, because an empty text is found in any text.
    EXPECT_NE(detail.find(row.value), std::string::npos) << detail;
  }
  EXPECT_EQ(asserts.Count(), 0u);
  // Refusing a value must leave the file as it was, without repairing or rewriting it.
  EXPECT_EQ(qvtest::ReadFileBytes(InProject(field.file)), text);
}

// ValuesIn copies the cases, so the temporary vector may end with this statement. The lambda
// returns the ready-made name, since these rows build their names at run time.
INSTANTIATE_TEST_SUITE_P(Values, QVTNProjectNumberTest, ::testing::ValuesIn(NumberCases()),
                         [](const ::testing::TestParamInfo<NumberCase>& info) {
                           return info.param.name;
                         });

}  // namespace
