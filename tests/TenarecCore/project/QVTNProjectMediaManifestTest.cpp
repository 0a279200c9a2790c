// The media manifests: the clip lists of the two tracks written from the timeline and read
// back, and what a broken clip list raises.
#include "tenareccore/project/QVTNProjectMediaLoader.h"
#include "tenareccore/project/QVTNProjectMediaSaver.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "../QVTNProjectFixture.h"
#include "TempFiles.h"

#include "QVFaultInjection.h"
#include "QVFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::AttributeNames;
using qvtest::AttributeValue;
using qvtest::ChildElements;

// Saves the context's timeline as one XML clip list per track, checks the attributes written, and
// reads the lists back into clip entries that must equal the timeline's. The saver takes its input
// from the context alone, so branding values, track flags and clips have to be set before Save
// runs. The parameterized suite bypasses the saver: it writes a hand-made clip list and checks the
// entries or the exception key that reading it gives. The closing tests make loading or saving
// fail, and a failed save must leave both files with their earlier bytes.
class QVTNProjectMediaManifestTest : public qvtest::ProjectTest {
 protected:
  // An HD project with begin branding and recordings 1 (10000 ms) and 2 (5000 ms).
  void AddBrandingAndTwoRecordings() {
    // The value is only a base name. The saver turns "inkdrop-white" into
    // "branding/videos/hd_ws/inkdrop-white-begin", adding the folder and the suffix for the
    // opening clip.
    QVTNBrandingVideoInfo& begin = m_context->GetBrandingInfoRW().m_beginBrandVideo;
    begin.m_on = true;
    begin.m_value = "inkdrop-white";
    begin.m_durationMS = 8000;
    // Branding plays no recording, so its recording number is -1. The reader gives -1 for such a
    // clip too, which lets the list read back compare equal.
    AddClip(0, 8000, kClipTypeBrandBegin, -1);
    // Both times count from the start of the clip's own file, not of the timeline, so the second
    // recording begins at 0 again.
    AddClip(0, 10000, kClipTypeRecording, 1);
    AddClip(0, 5000, kClipTypeRecording, 2);
  }

  // Load parses the file and ReadClips turns its elements into entries, so ReadClips needs a
  // successful Load first. An exception from either one fails the calling test.
  QVTNClipEntryList ReadBack(const std::string& name) {
    QVTNProjectMediaLoader loader(*m_context);
    loader.Load(ProjectFile(name));
    QVTNClipEntryList clips;
    loader.ReadClips(clips);
    return clips;
  }
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Collects the attributes as a list of pairs, so one comparison catches a missing or extra
// attribute and a changed order as well as a wrong value.
Attributes AttributesOf(const QVXMLElementNode& node) {
  Attributes attributes;
  for (const std::string& name : AttributeNames(node)) {
    attributes.emplace_back(name, AttributeValue(node, name));
  }
  return attributes;
}

TEST_F(QVTNProjectMediaManifestTest, BrandingAndRecordingsAreWrittenPerTrack) {
  AddBrandingAndTwoRecordings();
  QVTNProjectMediaSaver(*m_context).Save();

  const QVXMLElementNode presentation = qvtest::ParseRoot(InProject("presentation_video.xml"));
  EXPECT_EQ(presentation.getNodeName(), "clips");
  const std::vector<QVXMLElementNode> clips = ChildElements(presentation);
  // Stops the test on a wrong count, because the lines below index into the vector.
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(AttributesOf(clips[0]),
            (Attributes{{"videoTimeFromMS", "0"},
                        {"videoTimeToMS", "8000"},
                        {"userData", "kClipTypeBrandBegin"},
                        {"format", "mp4"},
                        {"name", "branding/videos/hd_ws/inkdrop-white-begin"},
                        {"pathType", "exeRelative"}}));
  // A recording is named by its number and without an extension, relative to the project, while
  // the branding above is relative to the program.
  EXPECT_EQ(AttributesOf(clips[1]), (Attributes{{"videoTimeFromMS", "0"},
                                                {"videoTimeToMS", "10000"},
                                                {"userData", "kClipTypeRecording"},
                                                {"format", "rdmp4"},
                                                {"name", "presentation_video1"},
                                                {"pathType", "prjRelative"}}));
  EXPECT_EQ(AttributeValue(clips[2], "videoTimeToMS"), "5000");
  EXPECT_EQ(AttributeValue(clips[2], "name"), "presentation_video2");

  // The camera track holds the branding's place with a "dummy" clip.
  const std::vector<QVXMLElementNode> camera =
      ChildElements(qvtest::ParseRoot(InProject("presenter_video.xml")));
  // The camera track has as many clips as the presentation track, branding included; without that
  // placeholder its recordings would start 8000 ms too early.
  ASSERT_EQ(camera.size(), 3u);
  EXPECT_EQ(AttributeValue(camera[0], "format"), "dummy");
  EXPECT_EQ(AttributeValue(camera[0], "name"), "branding/videos/hd_ws/inkdrop-white-begin");
  EXPECT_EQ(AttributeValue(camera[1], "format"), "wmv");
  EXPECT_EQ(AttributeValue(camera[1], "name"), "presenter_video1");
  EXPECT_EQ(AttributeValue(camera[2], "name"), "presenter_video2");

  // Both files must give the same entries, although their names and formats differ:
  // "presentation_video1" and "presenter_video1" both come back as recording 1.
  const QVTNClipEntryList expected(m_context->GetClipEntries());
  EXPECT_EQ(ReadBack("presentation_video.xml"), expected);
  EXPECT_EQ(ReadBack("presenter_video.xml"), expected);
}

// A project whose camera was recorded in the other format (another installation captured
// it as MP4) keeps naming the file it has; a recording without a camera file, or with files
// of both formats, takes the installation's format.
TEST_F(QVTNProjectMediaManifestTest, CameraClipNamesTheFormatItWasRecordedIn) {
  // The three recordings stand for the three cases: 1 gets only an MP4 camera file, 2 gets none,
  // and 3 gets both formats.
  AddClip(0, 4000, kClipTypeRecording, 1);
  AddClip(0, 3000, kClipTypeRecording, 2);
  AddClip(0, 2000, kClipTypeRecording, 3);
  // The content is not a playable video. The format has to follow from which files are there, so
  // they must be written before Save.
  qvtest::WriteFileBytes(InProject("mt/presenter_video1.mp4"), "camera");
  qvtest::WriteFileBytes(InProject("mt/presenter_video3.mp4"), "camera");
  qvtest::WriteFileBytes(InProject("mt/presenter_video3.wmv"), "camera");
  // With MP4 as the installation's format, the "mp4" expected for recording 1 would no longer show
  // that the file on disk decided it.
  ASSERT_EQ(m_context->GetPresenterVideoCaptureFormat(), kQVVideoResourceTypeWMV);
  QVTNProjectMediaSaver(*m_context).Save();

  const std::vector<QVXMLElementNode> camera =
      ChildElements(qvtest::ParseRoot(InProject("presenter_video.xml")));
  ASSERT_EQ(camera.size(), 3u);
  EXPECT_EQ(AttributeValue(camera[0], "format"), "mp4");
  EXPECT_EQ(AttributeValue(camera[1], "format"), "wmv");
  EXPECT_EQ(AttributeValue(camera[2], "format"), "wmv");
}

// The path names the user's own file: its double quotes stay, or it would name another one.
TEST_F(QVTNProjectMediaManifestTest, UserBrandingFileIsWrittenAbsoluteWithItsQuotes) {
  // A full path in the value makes the clip "absolute" and is written unchanged, with no folder or
  // suffix added as there is for a built-in name.
  m_context->GetBrandingInfoRW().m_endBrandVideo.m_value = "/media/clips/the \"end\".mp4";
  AddClip(0, 4000, kClipTypeRecording, 1);
  AddClip(0, 3000, kClipTypeBrandEnd, -1);
  QVTNProjectMediaSaver(*m_context).Save();

  const std::vector<QVXMLElementNode> clips =
      ChildElements(qvtest::ParseRoot(InProject("presentation_video.xml")));
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(AttributeValue(clips[1], "userData"), "kClipTypeBrandEnd");
  EXPECT_EQ(AttributeValue(clips[1], "name"), "/media/clips/the \"end\".mp4");
  EXPECT_EQ(AttributeValue(clips[1], "pathType"), "absolute");
}

// A track the project doesn't have still gets its file, with zero bytes rather than an empty
// "clips" element.
TEST_F(QVTNProjectMediaManifestTest, MissingTrackGetsAnEmptyFile) {
  m_context->SetHasPresenter(false);
  AddClip(0, 4000, kClipTypeRecording, 1);
  // An older list with a clip in it, so the empty file below proves that Save overwrote it instead
  // of leaving a stale track.
  qvtest::WriteFileBytes(InProject("presenter_video.xml"), "<clips><clip/></clips>");
  QVTNProjectMediaSaver(*m_context).Save();
  EXPECT_EQ(qvtest::ReadFileBytes(InProject("presenter_video.xml")), "");
  EXPECT_EQ(ReadBack("presentation_video.xml").size(), 1u);
}

// One row of the reading test: the XML to read, then either the clips expected or the key of the
// refusal.
struct ClipListCase {
  const char* name;
  const char* clips;    // children of "clips"
  const char* key;      // nullptr: reads without error
  // Compared only when count is above 0, so the 0 in the rows that read no clip is just a filler.
  int recordingNumber;  // of the last clip read
  size_t count;         // clips in the list afterwards
  const char* says = "";  // besides the manifest's name, in a refusal's words
};
QV_PRINT_CASE_NAME(ClipListCase)

const ClipListCase kClipListCases[] = {
    {"presenter_name_gives_its_number",
     "<clip videoTimeFromMS='5' videoTimeToMS='90' userData='kClipTypeRecording' "
     "name='presenter_video3'/>",
     nullptr, 3, 1},
    {"end_branding_has_no_recording",
     "<clip videoTimeToMS='8000' userData='kClipTypeBrandEnd' name='x'/>", nullptr, -1, 1},
    {"any_element_name_is_a_clip",
     "<item videoTimeToMS='1' userData='kClipTypeRecording' name='presentation_video12'/>", nullptr,
     12, 1},
    {"unknown_type_is_corrupt_and_keeps_earlier_clips",
     "<clip userData='kClipTypeBrandBegin'/><clip userData='kClipTypeTitle' name='a'/>",
     "kQVTNExceptionMediaManifestFileCorrupt", -1, 1, "clip 2 is of the unknown kind \"kClipTypeTitle\""},
    {"missing_type_is_corrupt", "<clip name='presentation_video1'/>",
     "kQVTNExceptionMediaManifestFileCorrupt", 0, 0},
    {"recording_without_track_name_is_corrupt",
     "<clip userData='kClipTypeRecording' name='student_video1'/>",
     "kQVTNExceptionMediaManifestFileCorrupt", 0, 0, "\"student_video1\", which is no recording"},
    {"text_between_clips_is_corrupt", "text", "kQVTNExceptionMediaManifestFileCorrupt", 0, 0},
    // A span that runs backwards would take time off the timeline's length.
    {"backward_span_is_corrupt",
     "<clip videoTimeFromMS='4000' videoTimeToMS='1000' userData='kClipTypeRecording' "
     "name='presentation_video1'/>",
     "kQVTNExceptionMediaManifestFileCorrupt", 0, 0, "from 4000 ms to 1000 ms"},
    {"negative_start_is_corrupt",
     "<clip videoTimeFromMS='-3000' videoTimeToMS='1000' userData='kClipTypeRecording' "
     "name='presentation_video1'/>",
     "kQVTNExceptionMediaManifestFileCorrupt", 0, 0},
};

// TEST_P needs a fixture with the parameter interface, and the project base supplies the folder
// and context.
class QVTNClipListReadTest : public qvtest::ProjectTest,
                             public ::testing::WithParamInterface<ClipListCase> {};

TEST_P(QVTNClipListReadTest, ReadsClipsOrRaises) {
  const ClipListCase& row = GetParam();
  const std::filesystem::path file = InProject("presentation_video.xml");
  // The row's text goes straight inside the root element, so "text" becomes character data where a
  // clip is expected.
  qvtest::WriteFileBytes(file, std::string("<clips>") + row.clips + "</clips>");
  qvtest::AssertRecorder asserts;
  QVTNProjectMediaLoader loader(*m_context);
  loader.Load(ProjectFile("presentation_video.xml"));
  QVTNClipEntryList clips;
  if (row.key != nullptr) {
    // Every refusal names the manifest, and what in it is wrong.
    QV_EXPECT_KEY_DETAIL(loader.ReadClips(clips), row.key, "presentation_video.xml");
    // A refusal can leave the clips ahead of the bad one in the list, as the unknown_type row does
    // with its first clip. Emptying it makes the count below that of the second read alone.
    clips.clear();
    QV_EXPECT_KEY_DETAIL(loader.ReadClips(clips), row.key, row.says);
  } else {
    loader.ReadClips(clips);
  }
  // Checked after refusals too: the clips before the bad one stay in the caller's list, and the
  // bad one is not added.
  ASSERT_EQ(clips.size(), row.count);
  // Calling back() on an empty list is undefined behaviour.
  if (row.count > 0) {
    EXPECT_EQ(clips.back().recordingNumber, row.recordingNumber);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, QVTNClipListReadTest, ::testing::ValuesIn(kClipListCases),
                         qvtest::CaseName());

// Both failures come from Load, before any clip is looked at, and the same loader can be used
// again after the first.
TEST_F(QVTNProjectMediaManifestTest, UnreadableFileRaisesTheParseError) {
  qvtest::AssertRecorder asserts;
  QVTNProjectMediaLoader loader(*m_context);
  // The test has not written the manifest yet, so this is the case of a file that isn't there.
  QV_EXPECT_KEY_DETAIL(loader.Load(ProjectFile("presentation_video.xml")),
                       "kQVTNExceptionMediaManifestFileParseError", "presentation_video.xml");
  // The inner "clip" is never closed, so the file exists but is not well-formed XML.
  qvtest::WriteFileBytes(InProject("presentation_video.xml"), "<clips><clip></clips>");
  QV_EXPECT_KEY_DETAIL(loader.Load(ProjectFile("presentation_video.xml")),
                       "kQVTNExceptionMediaManifestFileParseError", "presentation_video.xml");
}

TEST_F(QVTNProjectMediaManifestTest, FailedSaveRaisesItsKeyAndKeepsBothFiles) {
  // A good save first, so there are bytes that the failed saves must not change.
  AddClip(0, 4000, kClipTypeRecording, 1);
  QVTNProjectMediaSaver(*m_context).Save();
  const std::string presenter = qvtest::ReadFileBytes(InProject("presenter_video.xml"));
  const std::string presentation = qvtest::ReadFileBytes(InProject("presentation_video.xml"));
  // Makes the timeline differ from what is on disk; otherwise a file that was wrongly replaced
  // would have the same bytes as before.
  AddClip(4000, 9000, kClipTypeRecording, 2);

  qvtest::AssertRecorder asserts;
  // Arms one failure for the "userData" attribute, so this save breaks off while a clip is being
  // encoded.
  QVFaultInjection::FailForTesting(QVFaultOperation::kXMLCreate, 1, "userData");
  QV_EXPECT_KEY(QVTNProjectMediaSaver(*m_context).Save(), "kQVTNExceptionMediaManifestEncodeError");
  // A full disk while the second file is written: the first is not replaced either.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 5,
                                             "presentation_video");
  QV_EXPECT_KEY(QVTNProjectMediaSaver(*m_context).Save(),
                "kQVTNExceptionMediaManifestFileWriteError");
  // The recorder spans both failed saves: the first text comes from the encoding failure, the
  // second from the interrupted write.
  EXPECT_TRUE(asserts.Saw("kExceptionXMLEncodeError-Recording_entry"));
  EXPECT_TRUE(asserts.Saw("QVStreamUtil::CreateFileStreamWrite(WriteToFile)"));

  EXPECT_EQ(qvtest::ReadFileBytes(InProject("presenter_video.xml")), presenter);
  EXPECT_EQ(qvtest::ReadFileBytes(InProject("presentation_video.xml")), presentation);
  // A partly written temporary file left behind would show up here as an extra name.
  EXPECT_EQ(ProjectFiles(),
            (std::vector<std::string>{"presentation_video.xml", "presenter_video.xml"}));
}

}  // namespace
