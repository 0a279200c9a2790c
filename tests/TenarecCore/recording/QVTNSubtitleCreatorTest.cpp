// The caption creator over a project folder: captions of about three seconds from
// speech-to-text tokens, the project caption file laid along the clips (a recording split
// by another), the per-recording files written back from the entries, and SubRip cues read
// back by FFmpeg across a begin video and a trim.
#include "tenareccore/recording/QVTNSubtitleCreator.h"

#include "../QVTNContextFixture.h"

#include "QVFaultInjection.h"

#include "ExpectKey.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using qvtest::ReadFileBytes;
using qvtest::WriteFileBytes;

class SubtitleCreatorTest : public qvtest::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    m_folder = TempDir() / "Talk1";
    fs::create_directories(m_folder);
    m_context = MakeContext();
    m_context->SetProjectFolder(QVFile(QVPath(m_folder)));
  }

  // Recordings `count`, with the clips given as {recording, from, to}; recording 0 is a
  // begin-branding clip of `to` ms.
  void SetClips(unsigned count, const std::vector<std::vector<int>>& clips) {
    m_context->SetSubRecordingCount(count);
    QVTNClipEntryList& list = m_context->GetClipsManager().GetEntries();
    list.clear();
    for (const std::vector<int>& clip : clips) {
      QVTNClipEntry entry;
      entry.m_clipType = clip[0] == 0 ? kClipTypeBrandBegin : kClipTypeRecording;
      entry.recordingNumber = clip[0] == 0 ? -1 : clip[0];
      entry.videoTimeFromMS = clip[1];
      entry.videoTimeToMS = clip[2];
      list.push_back(entry);
    }
  }

  // The recording of 20 s split at 8 s by an inserted recording of 5 s, after a begin video.
  void SetSplitProject() { SetClips(2, {{0, 0, 8000}, {1, 0, 8000}, {2, 0, 5000}, {1, 8000, 20000}}); }

  fs::path RecordingFile(int n, const char* name) const {
    return m_folder / "mt" / ("presentation_video" + std::to_string(n)) / name;
  }
  fs::path ProjectCaptions() const { return m_folder / "ClosedCaption.txt"; }

  void SetEntries(const std::vector<QVTNGenericTextEntry>& entries) {
    auto set = std::make_unique<QVTNGenericTextEntrySet>(entries.begin(), entries.end());
    m_context->GetClosedCaptionManager().SetEntries(std::move(set));
  }

  fs::path m_folder;
  std::unique_ptr<QVTNContext> m_context;
};

QVTNGenericTextEntry Caption(int start, int duration, const char* text, int recording) {
  QVTNGenericTextEntry entry;
  entry.startTimeMS = start;
  entry.durationMS = duration;
  entry.m_textStrings = {QVString(text)};
  entry.recordingNumber = recording;
  return entry;
}

// The project caption file read back as the controller reads it into entries.
std::vector<QVTNGenericTextEntry> ReadEntries(const fs::path& file) {
  std::vector<QVTNGenericTextEntry> entries;
  std::istringstream in(ReadFileBytes(file));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) {
      ADD_FAILURE() << "line '" << line << "'";
      continue;
    }
    const int start = std::stoi(fields[0]);
    entries.push_back(
        Caption(start, std::stoi(fields[1]) - start, fields[2].c_str(), std::stoi(fields[3])));
  }
  return entries;
}

// Speech-to-text tokens grouped into captions, in the recording's file and on the project.
struct SentenceCase {
  const char* name;
  const char* tokens;     // "S2Toutput.txt"
  const char* recording;  // "RecClosedCaption.txt"
  const char* project;    // "ClosedCaption.txt" (one clip showing the whole recording)
};
QV_PRINT_CASE_NAME(SentenceCase)

const SentenceCase kSentenceCases[] = {
    {"token_past_3000_ms_closes_the_caption",
     "0\t1000\ta\t1\n1000\t1000\tb\t1\n2000\t1001\tc\t1\n3001\t500\td\t1\n",
     "0 3001\ta b c \n3001 3501\td \n", "0\t3001\ta b c \t1\n3001\t3501\td \t1\n"},
    {"exactly_3000_ms_stays_open", "0\t1000\ta\t1\n1000\t1000\tb\t1\n2000\t1000\tc\t1\n",
     "0 3000\ta b c \n", "0\t3000\ta b c \t1\n"},
    {"silence_then_word_starts_at_the_silence", "0\t2500\t<SIL>\t0\n2500\t600\tword\t0\n",
     "0 3100\tword \n", "0\t3100\tword \t1\n"},
    {"caption_starts_after_the_previous_end", "5999\t3001\ta\t1\n8900\t3500\tb\t1\n",
     "5999 9000\ta \n9000 12400\tb \n", "5999\t9000\ta \t1\n9000\t12400\tb \t1\n"},
    {"marks_alone_give_one_space", "0\t500\t<s>\t1\n", "0 500\t \n", "0\t500\t \t1\n"},
    {"utf8_text_kept_byte_for_byte", "0\t500\tGr\xC3\xBC\xC3\x9F" "e\t1\n",
     "0 500\tGr\xC3\xBC\xC3\x9F" "e \n", "0\t500\tGr\xC3\xBC\xC3\x9F" "e \t1\n"},
};

class SentenceBuilderTest : public SubtitleCreatorTest,
                            public ::testing::WithParamInterface<SentenceCase> {};

TEST_P(SentenceBuilderTest, GroupsTokensIntoCaptions) {
  SetClips(1, {{1, 0, 60000}});
  WriteFileBytes(RecordingFile(1, "S2Toutput.txt"), GetParam().tokens);
  QVTNSubtitleCreator::CreateSubtitleFromS2T(*m_context);
  EXPECT_EQ(ReadFileBytes(RecordingFile(1, "RecClosedCaption.txt")), GetParam().recording);
  EXPECT_EQ(ReadFileBytes(ProjectCaptions()), GetParam().project);
}
INSTANTIATE_TEST_SUITE_P(Tokens, SentenceBuilderTest, ::testing::ValuesIn(kSentenceCases),
                         qvtest::CaseName());

TEST_F(SubtitleCreatorTest, MissingSpeechOutputMakesNoRecordingFileSoALaterRunCaptionsIt) {
  SetClips(1, {{1, 0, 60000}});
  fs::create_directories(RecordingFile(1, "").parent_path());
  QVTNSubtitleCreator::CreateSubtitleFromS2T(*m_context);
  EXPECT_FALSE(fs::exists(RecordingFile(1, "RecClosedCaption.txt")));
  EXPECT_EQ(ReadFileBytes(ProjectCaptions()), "");

  // The speech-to-text output arrives; a new run (without the old project file) uses it.
  WriteFileBytes(RecordingFile(1, "S2Toutput.txt"), "0\t500\thello\t1\n");
  fs::remove(ProjectCaptions());
  QVTNSubtitleCreator::CreateSubtitleFromS2T(*m_context);
  EXPECT_EQ(ReadFileBytes(ProjectCaptions()), "0\t500\thello \t1\n");
}

TEST_F(SubtitleCreatorTest, ExistingProjectCaptionFileChangesNothing) {
  SetClips(1, {{1, 0, 60000}});
  WriteFileBytes(ProjectCaptions(), "1\t2\told\t1\n");
  WriteFileBytes(RecordingFile(1, "S2Toutput.txt"), "0\t500\thello\t1\n");
  QVTNSubtitleCreator::CreateSubtitleFromS2T(*m_context);
  EXPECT_EQ(ReadFileBytes(ProjectCaptions()), "1\t2\told\t1\n");
  EXPECT_FALSE(fs::exists(RecordingFile(1, "RecClosedCaption.txt")));
}

TEST_F(SubtitleCreatorTest, SplitRecordingsCaptionsAreLaidAlongTheClips) {
  SetSplitProject();
  WriteFileBytes(RecordingFile(1, "RecClosedCaption.txt"),
                 "1000 3000\tone\n7000 9000\tacross\n10000\t12000\tlater\n");
  WriteFileBytes(RecordingFile(2, "RecClosedCaption.txt"), "500\t2000\tinserted\n");
  QVTNSubtitleCreator::CreateSubtitleFromS2T(*m_context);
  EXPECT_EQ(ReadFileBytes(ProjectCaptions()),
            "1000\t3000\tone\t1\n7000\t8000\tacross\t1\n8500\t10000\tinserted\t2\n"
            "15000\t17000\tlater\t1\n");
}

TEST_F(SubtitleCreatorTest, EntriesWrittenPerRecordingComeBackThroughTheClips) {
  SetSplitProject();
  const std::vector<QVTNGenericTextEntry> entries = {
      Caption(1000, 2000, "one", 1), Caption(8500, 1500, "Gr\xC3\xBC\xC3\x9F" "e", 2),
      Caption(15000, 2000, "later", 1), Caption(21000, 1500, "last", 1)};
  SetEntries(entries);
  fs::create_directories(RecordingFile(1, "").parent_path());
  fs::create_directories(RecordingFile(2, "").parent_path());
  QVTNSubtitleCreator::ReGenerateEachVideoClosedCaptionTimeFile(*m_context);
  EXPECT_EQ(ReadFileBytes(RecordingFile(1, "RecClosedCaption.txt")),
            "1000\t3000\tone\n10000\t12000\tlater\n16000\t17500\tlast\n");
  EXPECT_EQ(ReadFileBytes(RecordingFile(2, "RecClosedCaption.txt")),
            "500\t2000\tGr\xC3\xBC\xC3\x9F" "e\n");

  QVTNSubtitleCreator::CreateSubtitleFromS2T(*m_context);
  EXPECT_EQ(ReadEntries(ProjectCaptions()), entries);
}

// The file holds exactly the entries: once the last one is deleted it is empty (it used to
// keep that caption, which came back at the next open); a project that never had a caption
// file gets none.
TEST_F(SubtitleCreatorTest, ProjectFileFromEntriesIsUTF8AndHoldsOnlyTheEntries) {
  SetClips(1, {{1, 0, 60000}});
  EXPECT_TRUE(QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(*m_context));
  EXPECT_FALSE(fs::exists(ProjectCaptions()));

  SetEntries({Caption(2000, 1000, "Gr\xC3\xBC\xC3\x9F" "e", 1), Caption(500, 700, "first", 1)});
  EXPECT_TRUE(QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(*m_context));
  EXPECT_EQ(ReadFileBytes(ProjectCaptions()),
            "500\t1200\tfirst\t1\n2000\t3000\tGr\xC3\xBC\xC3\x9F" "e\t1\n");

  SetEntries({});
  EXPECT_TRUE(QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(*m_context));
  EXPECT_EQ(ReadFileBytes(ProjectCaptions()), "");
}

// What the reader takes from the project's caption file the writer writes back, and every
// line the reader leaves out stays as it stood: a file in the writer's own layout (its
// byte-order mark, its captions in start order, a caption at the 100 hours' edge, then the
// lines that give none) comes back byte for byte. The writer used to write the captions
// alone, and every line the reader had left out was gone.
TEST_F(SubtitleCreatorTest, TheCaptionFileComesBackAsItWasWithTheLinesLeftOut) {
  SetClips(2, {{1, 0, 4000}, {2, 0, 4000}});
  const std::string original =
      "\xEF\xBB\xBF"
      "1000\t1500\tFIRST\t1\n"
      "2000\t2500\tGr\xC3\xBC\xC3\x9F" "e\t2\n"
      "3000\t3500\tno recording kept\t1\n"
      "359999000\t360000000\tAT THE EDGE\t1\n"
      "-5\t900\tNEGATIVE\t1\n"
      "1000\t2147483647\tENDLESS\t1\n"
      "1000\t1200\tSAME START\t1\n"
      "4000\t4500\tESC \x1b[31mRED\t1\n"
      "4600\t4700\tLONE\rCR\t1\n"
      "4800\t4900\tFIVE\t1\t2\n"
      "5000\t5500\tZERO\t0\n"
      "5600\t5700\tHUGE\t99999999999999999999\n"
      "5800\t5900\tNO SUCH\t3\n"
      "not a caption at all\r\n";
  WriteFileBytes(ProjectCaptions(), original);
  const CCFileText read = QVTNSubtitleCreator::ReadCaptionFileText(original, 2);
  EXPECT_TRUE(read.utf8Mark);
  std::vector<QVTNGenericTextEntry> taken;
  std::string leftOut;
  for (const CCFileLine& line : read.lines) {
    if (line.leftOut == nullptr) {
      taken.push_back(Caption(static_cast<int>(line.caption.start),
                              static_cast<int>(line.caption.end - line.caption.start),
                              line.caption.text.GetUTF8String().c_str(), line.caption.recording));
    } else {
      leftOut += std::to_string(line.number) + " ";
    }
  }
  EXPECT_EQ(taken.size(), 4u);
  EXPECT_EQ(leftOut, "5 6 7 8 9 10 11 12 13 14 ");
  SetEntries(taken);
  EXPECT_TRUE(QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(*m_context));
  EXPECT_TRUE(ReadFileBytes(ProjectCaptions()) == original) << ReadFileBytes(ProjectCaptions());
}

// A file with no caption whose first line left out begins with a byte-order mark's bytes
// (after an empty line) keeps that line as a line: written first, a UTF-16 mark's bytes made
// the whole file read as UTF-16 (no caption, and never replaced again), a UTF-8 mark's were
// read as the file's mark.
TEST_F(SubtitleCreatorTest, ALineLeftOutThatBeginsWithAMarksBytesStaysALine) {
  SetClips(1, {{1, 0, 60000}});
  for (const std::string mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
    const std::string line = mark + "no caption\tafter a mark";
    WriteFileBytes(ProjectCaptions(), "\n" + line + "\n");
    const CCFileText before = QVTNSubtitleCreator::ReadCaptionFileText(ReadFileBytes(ProjectCaptions()), 1);
    ASSERT_EQ(before.lines.size(), 1u);
    ASSERT_NE(before.lines[0].leftOut, nullptr);
    SetEntries({});
    EXPECT_TRUE(QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(*m_context));
    const std::string written = ReadFileBytes(ProjectCaptions());
    const CCFileText after = QVTNSubtitleCreator::ReadCaptionFileText(written, 1);
    EXPECT_FALSE(after.utf16);
    EXPECT_FALSE(after.utf8Mark);
    ASSERT_EQ(after.lines.size(), 1u) << written;
    EXPECT_EQ(after.lines[0].bytes, line);
    EXPECT_NE(after.lines[0].leftOut, nullptr);
  }
}

// A caption file the reader could not read whole is never replaced by the writer (a caption
// typed, speech to text): refused in words, the file as it was. It used to be replaced by the
// captions held, which held none of it.
TEST_F(SubtitleCreatorTest, ACaptionFileNotReadWholeIsNotReplaced) {
  SetClips(1, {{1, 0, 60000}});
  SetEntries({Caption(500, 700, "typed", 1)});
  const std::vector<std::string> unread = {
      "\xFF\xFE" + std::string("1\0\t\0", 4), "\xFE\xFF" + std::string("\0" "1\0\t", 4),
      "0\t1000\tHello\t1\n" + std::string(5 << 20, ' ')};
  for (const std::string& bytes : unread) {
    WriteFileBytes(ProjectCaptions(), bytes);
    QV_EXPECT_KEY(QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(*m_context),
                  "kQVTNCaptionFileNotReplaced");
    EXPECT_TRUE(ReadFileBytes(ProjectCaptions()) == bytes);
  }
  fs::remove(ProjectCaptions());
  ASSERT_EQ(mkfifo(ProjectCaptions().c_str(), 0600), 0);
  QV_EXPECT_KEY(QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(*m_context),
                "kQVTNCaptionFileNotReplaced");
  EXPECT_TRUE(fs::is_fifo(ProjectCaptions()));
}

class SubRipTest : public SubtitleCreatorTest {
 protected:
  fs::path WriteSubRip(const std::string& captions) {
    m_context->SetSubRecordingCount(1);
    const fs::path publish = TempDir() / "Published Talk";
    fs::create_directories(publish);
    m_context->SetPublishFolder(QVFile(QVPath(publish)));
    WriteFileBytes(ProjectCaptions(), captions);
    QVTNSubtitleCreator::GenerateSubtitleFileFromClosedCaptionFile(*m_context);
    return publish / "Published Talk.srt";
  }
};

TEST_F(SubRipTest, CuesFollowTheBeginVideoAndSkipTheTrim) {
  QVTNBrandingInfo& branding = m_context->GetBrandingInfoRW();
  branding.m_beginBrandVideo.m_on = true;
  branding.m_beginBrandVideo.m_durationMS = 8000;
  SetTrims(*m_context, {{12000, 4000}});  // timeline ms: caption time 4000 to 8000
  const fs::path srt = WriteSubRip(
      "1000\t3000\tbefore\t1\n3000\t5000\tinto the trim\t1\n5000\t7000\tinside\t1\n"
      "9000\t10000\tGr\xC3\xBC\xC3\x9F" "e\t1\n");

  const std::vector<qvtest::SubtitleCue> cues = qvtest::SubtitleCues(srt);
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].startMS, 9000);
  EXPECT_EQ(cues[0].endMS, 11000);
  EXPECT_EQ(cues[0].text, "before");
  EXPECT_EQ(cues[1].startMS, 11000);
  EXPECT_EQ(cues[1].endMS, 12000);
  EXPECT_EQ(cues[1].text, "into the trim");
  EXPECT_EQ(cues[2].startMS, 13000);
  EXPECT_EQ(cues[2].endMS, 14000);
  EXPECT_EQ(cues[2].text, "Gr\xC3\xBC\xC3\x9F" "e");
  // The dropped caption takes no number.
  EXPECT_NE(ReadFileBytes(srt).find("3\n00:00:13,000 --> 00:00:14,000\n"), std::string::npos);
}

TEST_F(SubRipTest, TimeStampsHaveTwoDigitFieldsAndThreeDigitMilliseconds) {
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_on = false;
  const fs::path srt = WriteSubRip("3723045\t3723100\tlate\t1\n61005\t62000\tearly\t1\n");
  EXPECT_EQ(ReadFileBytes(srt),
            "1\n01:02:03,045 --> 01:02:03,100\nlate\n\n"
            "2\n00:01:01,005 --> 00:01:02,000\nearly\n\n");
}

// Speech to text writes a caption without words as " ": as a cue it would hold an empty
// line, which ends the cue in SubRip, so it gives none and takes no number.
TEST_F(SubRipTest, ABlankCaptionGivesNoCueAndTakesNoNumber) {
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_on = false;
  const fs::path srt = WriteSubRip("0\t3090\tthanks for listening\t1\n3090\t3330\t \t1\n"
                                   "3330\t3500\t\t1\n3500\t4000\tbye\t1\n");
  EXPECT_EQ(ReadFileBytes(srt),
            "1\n00:00:00,000 --> 00:00:03,090\nthanks for listening\n\n"
            "2\n00:00:03,500 --> 00:00:04,000\nbye\n\n");
}

// The SubRip file made from the caption file holds what the project's reader takes from it:
// a line it leaves out (a control character in the text, a fifth field, no such recording,
// a start taken) gives no cue. The escape sequences used to reach the viewer's player.
TEST_F(SubRipTest, ALineTheReaderLeavesOutGivesNoCue) {
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_on = false;
  const fs::path srt = WriteSubRip(
      "0\t1000\tESC \x1b[31mRED\t1\n1000\t2000\tBELL\x07\t1\n2000\t3000\tNUL" +
      std::string(1, '\0') + "X\t1\n3000\t4000\tLONE\rCR\t1\n4000\t5000\tFIVE\t1\t2\n"
      "5000\t6000\tNO SUCH\t2\n6000\t7000\tkept\t1\n6000\t6500\tSAME START\t1\n");
  EXPECT_EQ(ReadFileBytes(srt), "1\n00:00:06,000 --> 00:00:07,000\nkept\n\n");
}

// The SubRip file saved from the project's captions over an older one: the replacing write
// alone puts the new file in place, so a write that fails keeps the older file (it used to
// be deleted first); without a cue the older file, whose captions the project no longer
// holds, is removed.
enum class StreamFault { kNone, kOpen, kWrite };

struct SubRipOverCase {
  const char* name;
  std::vector<const char*> captions;
  StreamFault fault;
  const char* expectKey;     // "" when the save goes through
  const char* expectFile;    // nullptr: no file left
};
QV_PRINT_CASE_NAME(SubRipOverCase)

const char kOlderSubRip[] = "1\n00:00:01,000 --> 00:00:02,000\nolder\n\n";

const SubRipOverCase kSubRipOverCases[] = {
    {"captions_replace_it", {"new"}, StreamFault::kNone, "",
     "1\n00:00:00,000 --> 00:00:01,000\nnew\n\n"},
    {"no_caption_removes_it", {}, StreamFault::kNone, "", nullptr},
    {"blank_captions_remove_it", {" "}, StreamFault::kNone, "", nullptr},
    {"a_write_that_cannot_open_keeps_it", {"new"}, StreamFault::kOpen,
     "kQVTNSaveFileError", kOlderSubRip},
    {"a_failed_write_keeps_it", {"new"}, StreamFault::kWrite, "kQVTNSaveFileError",
     kOlderSubRip},
};

class SubRipOverOlderFileTest : public SubtitleCreatorTest,
                                public ::testing::WithParamInterface<SubRipOverCase> {
 protected:
  void TearDown() override {
    QVFaultInjection::ResetForTesting();
    SubtitleCreatorTest::TearDown();
  }
};

TEST_P(SubRipOverOlderFileTest, LeavesTheCaptionsTheProjectHolds) {
  const SubRipOverCase& row = GetParam();
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_on = false;
  const fs::path publish = TempDir() / "Published Talk";
  fs::create_directories(publish);
  m_context->SetPublishFolder(QVFile(QVPath(publish)));
  const fs::path srt = publish / "Published Talk.srt";
  WriteFileBytes(srt, kOlderSubRip);
  std::vector<QVTNGenericTextEntry> entries;
  for (size_t i = 0; i < row.captions.size(); ++i) {
    entries.push_back(Caption(static_cast<int>(i) * 2000, 1000, row.captions[i], 1));
  }
  SetEntries(entries);
  if (row.fault != StreamFault::kNone) {
    QVFaultInjection::FailForTesting(row.fault == StreamFault::kOpen
                                         ? QVFaultOperation::kStreamOpenWrite
                                         : QVFaultOperation::kStreamWrite,
                                     -1, ".srt");
  }

  if (*row.expectKey != '\0') {
    QV_EXPECT_KEY(QVTNSubtitleCreator::GenerateSubtitleFileFromClosedCaptionEntries(*m_context),
                  row.expectKey);
  } else {
    const QVPath written =
        QVTNSubtitleCreator::GenerateSubtitleFileFromClosedCaptionEntries(*m_context);
    EXPECT_EQ(written.GetUTF8Path(), row.expectFile ? srt.string() : std::string());
  }
  QVFaultInjection::ResetForTesting();
  if (row.expectFile == nullptr) {
    EXPECT_FALSE(fs::exists(srt));
  } else {
    EXPECT_EQ(ReadFileBytes(srt), row.expectFile);
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, SubRipOverOlderFileTest, ::testing::ValuesIn(kSubRipOverCases),
                         qvtest::CaseName());

}  // namespace
