/*
 * Tests a decoder that plays the clips of an XML list as one timeline. The fixture writes a
 * project folder with numbered videos and a list, opens the decoder on it, and reads painted frame
 * numbers to see which clip and which moment in it a time leads to. At 10 frames a second, the
 * expected number is ten times the clip's start in its file plus the time since the clip began on
 * the timeline. Faulty lists and files are checked through the exception's key, its words and the
 * recorded assertions. Media and list must be on disk before Open, since the constructor reads
 * them.
 */
#include "DecoderTestMedia.h"

#include "QVGenericMultiVideoDecoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "QVTNException.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A clip file no decoder reads: the loader's key for a damaged project.
constexpr char kUnreadableKey[] = "kQVTNExceptionManifestFileCorrupt";
// A file that is absent has its own key, apart from one that is there but cannot be read.
constexpr char kMissingKey[] = "kQVTNExceptionMediaFileMissing";

// The two times are a range in milliseconds within the clip's own file, not on the timeline. Where
// the clip starts on the timeline follows from the lengths of the clips listed before it. The path
// type comes last so that a list in braces can leave it out.
struct Clip {
  std::string format;
  std::string name;
  int fromMS;
  int toMS;
  std::string pathType = "prjRelative";
};

// The values go into the XML without escaping, so names must not contain quotes, ampersands or
// angle brackets.
std::string ClipListXML(const std::vector<Clip>& clips) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clips>\n";
  for (const Clip& c : clips) {
    xml += "  <clip videoTimeFromMS=\"" + std::to_string(c.fromMS) + "\" videoTimeToMS=\"" +
           std::to_string(c.toMS) + "\" userData=\"kClipTypeRecording\" format=\"" + c.format +
           "\" name=\"" + c.name + "\" pathType=\"" + c.pathType + "\"/>\n";
  }
  return xml + "</clips>\n";
}

// A project folder with "mt/a.mp4" (60 frames, 6 s) and "mt/b.mp4" (50 frames, 5 s).
class MultiVideoDecoderTest : public qvtest::TestHome {
 protected:
  MultiVideoDecoderTest() : project(TempDir() / "project"), list(project / "presentation_video.xml") {
    fs::create_directories(project / "mt");
  }
  // Separate from the constructor because lists of dummies and faulty lists are tested without
  // media.
  void WriteMedia() {
    qvtest::WriteTenFPSMP4(project / "mt" / "a.mp4", 60);
    qvtest::WriteTenFPSMP4(project / "mt" / "b.mp4", 50);
  }
  // Replaces an earlier list at the same path, which the reload test relies on.
  void WriteList(const std::string& xml) { qvtest::WriteFileBytes(list, xml); }
  std::unique_ptr<QVGenericMultiVideoDecoder> Open(const std::vector<Clip>& clips) {
    WriteList(ClipListXML(clips));
    return Open();
  }
  // Opens whatever list is on disk, or none at all; the tests of bad lists need that.
  std::unique_ptr<QVGenericMultiVideoDecoder> Open() {
    return std::make_unique<QVGenericMultiVideoDecoder>(
        QVString(project.string()), QVString(list.string()), IQVMediaDecoder::kQVVideoFourCC24Bit,
        qvtest::kDecoderMode);
  }

  // Declared before `list`, whose initializer uses it: members are set up in the order of their
  // declaration.
  fs::path project;
  fs::path list;
  qvtest::AssertRecorder asserts;
};

TEST_F(MultiVideoDecoderTest, ClipsPlayOneAfterAnotherOnOneTimeline) {
  WriteMedia();
  qvtest::LogCapture log;
  // "a" takes 0 to 5 s of the timeline. "b" takes 5 to 7 s and starts 2 s into its own file.
  auto decoder = Open({{"mp4", "a", 0, 5000}, {"mp4", "b", 2000, 4000}});
  EXPECT_EQ(0, qvtest::FrameNumberAt(*decoder, 0.0));
  EXPECT_EQ(40, qvtest::FrameNumberAt(*decoder, 4.0));
  EXPECT_EQ(50, qvtest::FrameNumberAt(*decoder, 5.0));  // the boundary stays in the first clip
  // One millisecond into "b" is 2.001 s of its file, still frame 20.
  EXPECT_EQ(20, qvtest::FrameNumberAt(*decoder, 5.001));
  EXPECT_TRUE(log.Contains("MVDec:presentation_video: Switch 5001 b"));
  // The same time gave frame 50 above. Both clips include the boundary and the current one keeps
  // it, so the order of these reads is part of the test.
  EXPECT_EQ(20, qvtest::FrameNumberAt(*decoder, 5.0));  // ... and in the second when it is current
  EXPECT_EQ(40, qvtest::FrameNumberAt(*decoder, 7.0));

  // 2.5 s after the start of "b" is 4.5 s of its file: the read goes on beyond the clip's own end
  // at 4 s, up to what the file holds.
  EXPECT_EQ(45, qvtest::FrameNumberAt(*decoder, 7.5));  // past the end: the last clip
  EXPECT_TRUE(log.Contains("MVDec:presentation_video: All clips outside 7500 ?"));
  EXPECT_EQ(0, qvtest::FrameNumberAt(*decoder, -1.0));  // before the start: the first clip

  IQVVideoDecoderData video;
  ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDetailsAtTime(6.0, &video, nullptr));
  // The details describe the whole file, 50 frames, not the 20 that the clip uses.
  EXPECT_EQ(50, video.m_frameCount);
  ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDetailsAtTime(1.0, &video, nullptr));
  EXPECT_EQ(60, video.m_frameCount);
}

TEST_F(MultiVideoDecoderTest, ADummyClipReadsBlackAndLendsTheDetailsOfAClipWithADecoder) {
  WriteMedia();
  auto decoder = Open({{"dummy", "x", 0, 1000}, {"mp4", "b", 0, 2000}});
  // The buffer starts with a value other than zero, so black can only come from the decoder
  // writing it.
  std::vector<unsigned char> frame(qvtest::kFrameBytes24, 0xAB);
  EXPECT_EQ(kQVErrSuccess, decoder->GetVideoDataAtTime(frame.data(), qvtest::kFrameBytes24, 0.5,
                                                       false, nullptr));
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](unsigned char b) { return b == 0; }));
  IQVVideoDecoderData video;
  ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDetailsAtTime(0.5, &video, nullptr));
  // The time lies in the dummy, which has no file of its own; the count is that of "b".
  EXPECT_EQ(50, video.m_frameCount);
  // "b" starts at 1 s on the timeline, so this is 0.5 s into its file.
  EXPECT_EQ(5, qvtest::FrameNumberAt(*decoder, 1.5));
}

// Spans of up to 2^31 - 1 ms each add up past the 32-bit range: the timeline still holds
// every clip where the list puts it.
TEST_F(MultiVideoDecoderTest, SpansAddUpPastThe32BitRange) {
  WriteMedia();
  qvtest::LogCapture log;
  // The timeline ends at 2,147,484,647 ms, 1000 above the largest int. A sum kept in 32 bits would
  // wrap to -2,147,482,649 and put the end of "b" before its start.
  auto decoder = Open({{"mp4", "a", 0, 1000}, {"mp4", "b", 0, 2147483647}});
  EXPECT_EQ(5, qvtest::FrameNumberAt(*decoder, 1.5));
  // The largest int still lies 1000 ms before the end of "b", so the seek must find a clip.
  EXPECT_EQ(kQVErrSuccess, decoder->SeekTo(2147483647));
  EXPECT_FALSE(log.Contains("All clips outside")) << log.Text();
}

TEST_F(MultiVideoDecoderTest, AListOfDummiesHasNoDetailsToLend) {
  // No media is written first: dummies name no file that has to exist.
  auto decoder = Open({{"dummy", "x", 0, 1000}, {"dummy", "y", 0, 1000}});
  EXPECT_EQ(0, decoder->GetDecoderCountForTesting());
  IQVVideoDecoderData video;
  QV_EXPECT_KEY(decoder->GetVideoDetailsAtTime(0.5, &video, nullptr), "kQVErrorInternal");
}

TEST_F(MultiVideoDecoderTest, ClipsOfOneFileShareADecoder) {
  WriteMedia();
  // Three clips on two files. The third one returns to "a" at another place, so the shared decoder
  // has to be positioned for the clip that is playing.
  auto decoder = Open({{"mp4", "a", 0, 1000}, {"mp4", "b", 0, 1000}, {"mp4", "a", 3000, 4000}});
  EXPECT_EQ(2u, decoder->GetDecoderCountForTesting());
  EXPECT_EQ(5, qvtest::FrameNumberAt(*decoder, 0.5));
  // The third clip begins at 2 s on the timeline and 3 s into its file, which makes this 3.5 s of
  // "a".
  EXPECT_EQ(35, qvtest::FrameNumberAt(*decoder, 2.5));
  // Neither call has its result compared; the test asks only that they raise no assertion with
  // shared decoders.
  decoder->SetParam(1, 0);
  decoder->SetMouseOverlay(1);
  EXPECT_EQ(0u, asserts.Count());
}

TEST_F(MultiVideoDecoderTest, MasterPlayStateIsLoggedAndSetOnTheCurrentClip) {
  WriteMedia();
  qvtest::LogCapture log;
  // "a" fills the first second and the dummy the next one.
  auto decoder = Open({{"mp4", "a", 0, 1000}, {"dummy", "gap", 0, 1000}});
  EXPECT_EQ(kQVErrSuccess, decoder->Play());
  // The two spaces before the name are part of the logged text.
  EXPECT_TRUE(log.Contains("MVDec:presentation_video: Master Play  a"));
  EXPECT_TRUE(log.Contains("MVDec:presentation_video: Play a"));
  // Moves into the dummy, so that the state changes below meet a clip without a decoder.
  EXPECT_EQ(kQVErrSuccess, decoder->SeekTo(1500));
  EXPECT_EQ(kQVErrSuccess, decoder->Pause());
  EXPECT_TRUE(log.Contains("MVDec:presentation_video: Master Pause gap"));
  // The master state is logged for a dummy too, but the line for the clip itself must not appear.
  EXPECT_FALSE(log.Contains("MVDec:presentation_video: Pause gap"));
  EXPECT_EQ(kQVErrSuccess, decoder->Stop());
  EXPECT_TRUE(log.Contains("MVDec:presentation_video: Master Stop gap"));
}

TEST_F(MultiVideoDecoderTest, ReloadReadsTheListAgain) {
  WriteMedia();
  auto decoder = Open({{"mp4", "a", 0, 1000}});
  EXPECT_EQ(5, qvtest::FrameNumberAt(*decoder, 0.5));
  // The list changes on disk while the decoder is open, and to a file it has not used before.
  WriteList(ClipListXML({{"mp4", "b", 3000, 4000}}));
  EXPECT_EQ(kQVErrSuccess, decoder->Reload());
  // 0.5 s into a clip that starts at 3 s of "b"; the old list would still give 5.
  EXPECT_EQ(35, qvtest::FrameNumberAt(*decoder, 0.5));
}

// A list saved while a recording was away names the capture settings' format, not the
// file's: once the file is back it plays, whichever of MP4 and WMV the list says. A file in
// neither format is missing, named as the list names it.
TEST_F(MultiVideoDecoderTest, ARecordingPlaysInTheFormatItHasWhateverItsListSays) {
  WriteMedia();
  // Only the name changes; the content stays MP4. The list below then has the wrong format for
  // both files, once in each direction.
  fs::rename(project / "mt" / "b.mp4", project / "mt" / "b.wmv");
  auto decoder = Open({{"wmv", "a", 0, 1000}, {"mp4", "b", 3000, 4000}});
  EXPECT_EQ(5, qvtest::FrameNumberAt(*decoder, 0.5));
  EXPECT_EQ(35, qvtest::FrameNumberAt(*decoder, 1.5));
  try {
    // Neither c.wmv nor c.mp4 exists, and the message must keep the ending from the list.
    Open({{"wmv", "c", 0, 1000}});
    ADD_FAILURE() << "opened";
  } catch (const QVTNException& e) {
    EXPECT_EQ(e.GetDetail().GetUTF8String(), "A clip in presentation_video.xml plays " +
                                                 (project / "mt" / "c.wmv").string() +
                                                 ", which is missing.");
  }
}

TEST_F(MultiVideoDecoderTest, UnsupportedOperationsRaiseTheInternalError) {
  WriteMedia();
  auto decoder = Open({{"mp4", "a", 0, 1000}});
  QVAudioResourceTypeEnum type = kQVAudioResourceTypeNone;
  QV_EXPECT_KEY(decoder->GetExtractedAudioType(type), "kQVErrorInternal");
  QV_EXPECT_KEY(decoder->ExtractAudio(QVString("x.wav"), nullptr), "kQVErrorInternal");
  QV_EXPECT_KEY(decoder->IsInPreviewMode(), "kQVErrorInternal");
  QV_EXPECT_KEY(decoder->SwitchToPreviewMode(true), "kQVErrorInternal");
  // Checked before the GetVideoDetails call, whose own assertion contains the same words and would
  // hide that the calls above raised none.
  EXPECT_TRUE(asserts.Saw("Not Implemented"));
  IQVVideoDecoderData video;
  // The call without a time is refused even with a single clip; details are to be had through
  // GetVideoDetailsAtTime.
  QV_EXPECT_KEY(decoder->GetVideoDetails(&video, nullptr), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("QVGenericMultiVideoDecoder::GetVideoDetails Not Implemented"));
}

// Each clip name resolves to a file (or recording folder) beside the project, in the assets
// folder or at an absolute path; the frame read proves the file opened.
struct PathCase {
  const char* name;
  const char* format;
  const char* clipName;  // "<abs>" is replaced by the absolute file's path
  const char* pathType;
  const char* file;      // relative to the test's temporary folder
};
QV_PRINT_CASE_NAME(PathCase)

const PathCase kPathCases[] = {
    {"project_mp4", "mp4", "a", "prjRelative", "project/mt/a.mp4"},
    {"project_recording_folder", "rdmp4", "presentation_video1", "prjRelative",
     "project/mt/presentation_video1"},
    {"assets_mp4", "mp4", "branding/videos/sd_ws/plain-begin", "exeRelative",
     "assets/branding/videos/sd_ws/plain-begin.mp4"},
    {"absolute_mp4", "mp4", "<abs>", "absolute", "elsewhere/custom.mp4"},
    {"absolute_recording_folder", "rdmp4", "<abs>", "absolute", "elsewhere/presentation_video7"},
};

class ClipPathTest : public MultiVideoDecoderTest,
                     public ::testing::WithParamInterface<PathCase> {};

TEST_P(ClipPathTest, OpensTheFileTheNameResolvesTo) {
  const PathCase& c = GetParam();
  // A path that begins with "assets/" goes below AssetsDir() without those seven characters, so
  // "assets/branding/x.mp4" becomes "branding/x.mp4" there. The others go below the temporary
  // folder.
  const fs::path target = c.file[0] == 'a' && std::string(c.file).rfind("assets/", 0) == 0
                              ? AssetsDir() / std::string(c.file).substr(7)
                              : TempDir() / c.file;
  fs::create_directories(target.parent_path());
  // For a recording the target is the folder itself, with the video inside it.
  if (std::string(c.format) == "rdmp4") {
    qvtest::WriteRecording(target, 20);
  } else {
    qvtest::WriteTenFPSMP4(target, 20);
  }
  // An absolute name is the complete path including its ending, whereas the project and assets
  // rows name the file without one.
  const std::string name = std::string(c.clipName) == "<abs>" ? target.string() : c.clipName;
  auto decoder = Open({{c.format, name, 1000, 2000, c.pathType}});
  // The clip starts at 1 s of its file, so 0.5 s on the timeline is frame 15 of the 20 written.
  EXPECT_EQ(15, qvtest::FrameNumberAt(*decoder, 0.5));
  EXPECT_EQ(0u, asserts.Count());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipPathTest, ::testing::ValuesIn(kPathCases), qvtest::CaseName());

TEST_F(MultiVideoDecoderTest, AnInstalledClipMissingFromTheAssetsIsLookedForBesideTheProgram) {
  // The assets hold no such file, so two assertions are expected: one for the failed look in the
  // assets and one for the decoder that could not be made.
  QV_EXPECT_KEY(Open({{"mp4", "branding/videos/sd_ws/gone-begin", 0, 1000, "exeRelative"}}),
                kMissingKey);
  EXPECT_TRUE(asserts.Saw("Should not get here if you have the Assets installed"));
  EXPECT_TRUE(asserts.Saw("GenericVideoDecoder Creation Failed"));
}

// Clip lists that cannot be played: each is a damaged project named in words (the list and
// the step that failed) after its assertion, where it used to be the bare internal error.
struct BadListCase {
  const char* name;
  const char* xml;  // nullptr: no list file
  const char* assertion;
};
QV_PRINT_CASE_NAME(BadListCase)

#define QV_CLIP(attributes) "<clips><clip " attributes "/></clips>"
const BadListCase kBadListCases[] = {
    {"missing_list", nullptr, "QVGenericMultiVideoDecoder::SetupDecoder:: File doesn't exist"},
    {"not_xml", "<clips><clip", "!! domParser.parse(xmlDoc)"},
    {"no_clips", "<clips/>", "QVGenericMultiVideoDecoder::SetupDecoder:: m_clipInfos.size()"},
    {"no_format", QV_CLIP("name='a' videoTimeFromMS='0' videoTimeToMS='1' pathType='prjRelative'"),
     "! kMVXMLClipFormat"},
    {"unknown_format_before_times", QV_CLIP("format='avi' name='a' pathType='prjRelative'"),
     "QVGenericMultiVideoDecoder::LoadXML - Unknown Format"},
    {"no_name", QV_CLIP("format='mp4' videoTimeFromMS='0' videoTimeToMS='1' pathType='prjRelative'"),
     "! kMVXMLClipName"},
    {"no_from", QV_CLIP("format='mp4' name='a' videoTimeToMS='1' pathType='prjRelative'"),
     "! kMVXMLClipVideoTimeFromMS"},
    {"no_to", QV_CLIP("format='mp4' name='a' videoTimeFromMS='0' pathType='prjRelative'"),
     "! kMVXMLClipVideoTimeToMS"},
    {"no_path_type", QV_CLIP("format='mp4' name='a' videoTimeFromMS='0' videoTimeToMS='1'"),
     "! kMVXMLClipPathType"},
    {"time_not_a_number",
     QV_CLIP("format='mp4' name='a' videoTimeFromMS='-5' videoTimeToMS='1' pathType='prjRelative'"),
     "QVGenericMultiVideoDecoder::LoadXML - Bad Time"},
    {"unknown_path_type",
     QV_CLIP("format='mp4' name='a' videoTimeFromMS='0' videoTimeToMS='1' pathType='web'"),
     "QVGenericMultiVideoDecoder::QVGenericMultiVideoDecoder() - Unknown pathType"},
    {"project_name_up_a_folder",
     QV_CLIP("format='mp4' name='../a' videoTimeFromMS='0' videoTimeToMS='1' pathType='prjRelative'"),
     "QVGenericMultiVideoDecoder::SetupDecoders - Clip name is not a file name"},
    {"project_name_in_a_sub_folder",
     QV_CLIP("format='mp4' name='x/a' videoTimeFromMS='0' videoTimeToMS='1' pathType='prjRelative'"),
     "QVGenericMultiVideoDecoder::SetupDecoders - Clip name is not a file name"},
    {"assets_name_up_a_folder",
     QV_CLIP("format='mp4' name='../../a' videoTimeFromMS='0' videoTimeToMS='1' pathType='exeRelative'"),
     "QVGenericMultiVideoDecoder::SetupDecoders - Clip name leaves the assets"},
    {"absolute_file_missing",
     QV_CLIP("format='mp4' name='/nonexistent/a.mp4' videoTimeFromMS='0' videoTimeToMS='1' pathType='absolute'"),
     "QVGenericMultiVideoDecoder::SetupDecoders - Clip file doesn't exist"},
    {"absolute_name_relative",
     QV_CLIP("format='mp4' name='mt/a.mp4' videoTimeFromMS='0' videoTimeToMS='1' pathType='absolute'"),
     "QVGenericMultiVideoDecoder::SetupDecoders - Clip file doesn't exist"},
};
#undef QV_CLIP

// Most rows leave out or spoil a single thing. The row with the unknown format has no times
// either, and so also fixes the order of the checks: the format is looked at first.
class BadClipListTest : public MultiVideoDecoderTest,
                        public ::testing::WithParamInterface<BadListCase> {};

// No media is written here, so the list must be refused before a clip's file is opened. An
// absolute path to a missing file also gives the key for a damaged project, unlike a missing file
// in the project folder.
TEST_P(BadClipListTest, IsADamagedProjectNamedInWordsAfterItsAssertion) {
  const BadListCase& c = GetParam();
  // Without XML nothing is written, which leaves the list file absent.
  if (c.xml) WriteList(c.xml);
  QV_EXPECT_KEY_DETAIL(Open(), "kQVTNExceptionManifestFileCorrupt",
                       "The clip list " + list.filename().string() + " cannot be played (" +
                           c.assertion + ").");
  EXPECT_TRUE(asserts.Saw(c.assertion));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadClipListTest, ::testing::ValuesIn(kBadListCases),
                         qvtest::CaseName());

// A clip file no decoder reads (gone, no media at all, or a video in a codec none knows)
// makes the list a damaged project, named in words with the list and the file.
struct UnreadableClipCase {
  const char* name;
  const char* bytes;  // written over "mt/a.mp4"; nullptr: no file
  const char* from;   // with `bytes` null, renamed to `to` in a real MP4 ("" none)
  const char* to;
  const char* why;    // the decoder's reason in brackets after the words ("" none)
};
QV_PRINT_CASE_NAME(UnreadableClipCase)

const UnreadableClipCase kUnreadableClipCases[] = {
    {"missing", nullptr, "", "", ""},
    {"not_media", "no video in here", "", "", "Invalid data found"},
    {"unknown_codec", nullptr, "avc1", "qvxx", "no decodable video stream in"},
};

class UnreadableClipTest : public MultiVideoDecoderTest,
                           public ::testing::WithParamInterface<UnreadableClipCase> {};

TEST_P(UnreadableClipTest, IsADamagedProjectNamingTheFile) {
  const UnreadableClipCase& c = GetParam();
  const fs::path clip = project / "mt" / "a.mp4";
  if (c.bytes != nullptr) {
    qvtest::WriteFileBytes(clip, c.bytes);
  } else if (*c.from != '\0') {
    qvtest::WriteTenFPSMP4(clip, 20);
    std::string bytes = qvtest::ReadFileBytes(clip);
    // The search starts at the sample description box, because the same four letters may occur
    // earlier, for instance among the brands in the file's header. If the box is not found, the
    // second search fails too and the assertion below stops the test.
    const size_t at = bytes.find(c.from, bytes.find("stsd"));
    ASSERT_NE(at, std::string::npos);
    // Both codes are four characters long, so the sizes and offsets stored in the MP4 stay right
    // and only the codec becomes unknown.
    bytes.replace(at, std::strlen(c.to), c.to);
    qvtest::WriteFileBytes(clip, bytes);
  }
  try {
    Open({{"mp4", "a", 0, 1000}});
    // Reached only when the constructor did not throw; without it such a run would pass with
    // nothing checked.
    ADD_FAILURE() << "opened";
  } catch (const QVTNException& e) {
    const std::string said = e.GetDetail().GetUTF8String();
    // True only for the row that writes no file. It chooses the key as well as the words.
    const bool missing = c.bytes == nullptr && *c.from == '\0';
    // A file that is gone is said so first; nothing in the project's files is wrong.
    EXPECT_EQ(e.GetReason().GetUTF8String(),
              missing ? kMissingKey : kUnreadableKey);
    const std::string words = "A clip in presentation_video.xml plays " + clip.string() +
                              (missing ? ", which is missing" : ", which cannot be read as a video");
    // With no reason the message must match in full. Otherwise the beginning, a part of the reason
    // and the closing bracket are checked separately, which leaves the rest of the reason's
    // wording open.
    if (*c.why == '\0') {
      EXPECT_EQ(said, words + ".");
    } else {
      EXPECT_EQ(said.rfind(words + " (", 0), 0u) << said;
      EXPECT_NE(said.find(c.why), std::string::npos) << said;
      EXPECT_EQ(said.substr(said.size() - 2), ").") << said;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableClipTest, ::testing::ValuesIn(kUnreadableClipCases),
                         qvtest::CaseName());

TEST_F(MultiVideoDecoderTest, AFailedSetUpFreesTheDecodersAlreadyMade) {
  // "a" has to exist: if the first clip failed already, no decoder would have been made and
  // nothing could be left over.
  WriteMedia();
  // The first clip's decoder is made before the second clip fails; LeakSanitizer would
  // report it if the constructor kept it.
  QV_EXPECT_KEY(Open({{"mp4", "a", 0, 1000}, {"mp4", "gone", 0, 1000}}), kMissingKey);
}

}  // namespace
