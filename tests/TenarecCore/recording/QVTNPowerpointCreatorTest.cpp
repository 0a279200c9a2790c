// The deck creator over the in-process presentation application: the saved deck (again
// once it holds the video), the slide size, the add-in's call with its five texts, the
// retried steps and the three errors.
#include "tenareccore/recording/QVTNPowerpointCreator.h"

#include "../QVTNContextFixture.h"

#include "../../QVMP4Encoder/MP4TestMedia.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestEnvironment.h"

#include "QVFile.h"
#include "QVOfficeTesting.h"
#include "QVPath.h"
#include "oleauto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DISPID kPresentationSaveAs = 2036;
constexpr DISPID kSlidesAdd = 2004;
constexpr DISPID kPageSetupSlideWidth = 2005;

class CreatorTest : public qvtest::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    QVOfficeTesting::ResetForTesting();
    m_context = MakeContext();
    m_context->SetProjectVideoSize(QVUINTSize(1280, 720));
    m_context->SetProjectDuration(60000);
    SetTrims(*m_context, {{10000, 5000}});
    m_published = qvtest::CurrentTestFolders().temp / "Talk.mp4";
    m_context->SetCurrentPublishContentFile(QVFile(QVPath(m_published.string())));
  }
  void TearDown() override { QVOfficeTesting::ResetForTesting(); }

  void WritePublishedVideo() {
    qvtest::NumberedMP4 media;
    media.frameCount = 5;
    ASSERT_TRUE(qvtest::WriteNumberedMP4(m_published, media));
  }
  // The decks saved into the Documents folder.
  static std::vector<fs::path> SavedDecks() {
    std::vector<fs::path> decks;
    for (const auto& entry : fs::directory_iterator(qvtest::CurrentTestFolders().documents)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Record", 0) == 0 && entry.path().extension() == ".pptx") {
        decks.push_back(entry.path());
      }
    }
    return decks;
  }
  static int Calls(QVOfficeObjectKind kind, DISPID dispid) {
    int count = 0;
    for (const QVOfficeCall& call : QVOfficeTesting::CallsForTesting()) {
      if (call.kind == kind && call.dispid == dispid) ++count;
    }
    return count;
  }

  std::unique_ptr<QVTNContext> m_context;
  fs::path m_published;
};

TEST_F(CreatorTest, DeckIsSavedSizedAndGetsThePublishedVideoThroughTheAddIn) {
  WritePublishedVideo();
  fs::create_directories(qvtest::CurrentTestFolders().documents);
  const QVString returned = QVTNPowerpointCreator::CreatePPT(*m_context);

  const std::vector<fs::path> decks = SavedDecks();
  ASSERT_EQ(1u, decks.size());
  EXPECT_EQ(decks[0].string(), returned.GetUTF8String());
  // The package names its parts in the clear: the video went into the saved file.
  const std::string package = qvtest::ReadFileBytes(decks[0]);
  EXPECT_NE(package.find("ppt/media/"), std::string::npos) << "saved again with its video";
  EXPECT_NE(package.find("ppt/slides/slide1.xml"), std::string::npos);
  const std::vector<QVOfficePresentation> open = QVOfficeTesting::PresentationsForTesting();
  ASSERT_EQ(1u, open.size()) << "the deck stays open";
  const QVOfficePresentation& deck = open[0];
  EXPECT_EQ(decks[0].string(), deck.savedPath.GetUTF8String());
  EXPECT_EQ(decks[0].filename().string(), deck.name.GetUTF8String());
  EXPECT_FLOAT_EQ(960.0f, deck.slideWidthPt) << "a 1280 x 720 project gets 960 x 540 slides";
  EXPECT_FLOAT_EQ(540.0f, deck.slideHeightPt);
  ASSERT_EQ(1u, deck.slides.size());
  ASSERT_EQ(1u, deck.slides[0].movies.size());
  const QVOfficeMovie& movie = deck.slides[0].movies[0];
  EXPECT_EQ(m_published.string(), movie.path.GetUTF8String());
  EXPECT_FLOAT_EQ(960.0f, movie.widthPt);
  EXPECT_FLOAT_EQ(540.0f, movie.heightPt);
  EXPECT_EQ(55000, movie.durationMS) << "the project's duration less its trim";
  EXPECT_FALSE(movie.posterPNG.empty());
  EXPECT_EQ(2, Calls(QVOfficeObjectKind::Presentation, kPresentationSaveAs))
      << "saved when made, and again with the video";
  EXPECT_EQ(0, QVOfficeTesting::ComInitCountForTesting()) << "COM use handed back";
  EXPECT_TRUE(QVTNPowerpointCreator::IsQuicktimeAvailable());
}

TEST_F(CreatorTest, AProjectOfAnotherSizeKeepsItAndNoAddInLeavesTheDeckWithoutVideo) {
  WritePublishedVideo();
  m_context->SetProjectVideoSize(QVUINTSize(640, 360));
  QVOfficeTesting::SetAddInsForTesting({{QVString("Other.Addin"), true}});
  QVTNPowerpointCreator::CreatePPT(*m_context);
  const std::vector<QVOfficePresentation> open = QVOfficeTesting::PresentationsForTesting();
  ASSERT_EQ(1u, open.size());
  EXPECT_FLOAT_EQ(640.0f, open[0].slideWidthPt);
  EXPECT_FLOAT_EQ(360.0f, open[0].slideHeightPt);
  ASSERT_EQ(1u, open[0].slides.size());
  EXPECT_TRUE(open[0].slides[0].movies.empty());
}

TEST_F(CreatorTest, TheMakersAddInIsFoundAfterOthersAndOneWithoutObjectEndsTheSearch) {
  WritePublishedVideo();
  QVOfficeTesting::SetAddInsForTesting({{QVString("Other.Addin"), true},
                                        {QVString("OrvaneDolvera.COMAddin"), true}});
  QVTNPowerpointCreator::CreatePPT(*m_context);
  EXPECT_EQ(1u, QVOfficeTesting::PresentationsForTesting()[0].slides[0].movies.size());

  QVOfficeTesting::ResetForTesting();
  QVOfficeTesting::SetAddInsForTesting({{QVString("OrvaneDolvera.COMAddin"), false},
                                        {QVString("OrvaneDolvera.COMAddin"), true}});
  QVTNPowerpointCreator::CreatePPT(*m_context);
  EXPECT_TRUE(QVOfficeTesting::PresentationsForTesting()[0].slides[0].movies.empty());
}

// Steps that throw are tried again, ten times in all; then the run goes on without them.
struct RetryCase {
  const char* name;
  QVOfficeObjectKind kind;
  DISPID dispid;
  int firstFailure;  // the number of the call that fails first
  int failures;
  bool saved;
  size_t slides;  // the add-in gives a deck without slides a blank one for the video
  int calls;      // of the failing step, the final save included
  bool deckReturned;
};
QV_PRINT_CASE_NAME(RetryCase)

const RetryCase kRetryCases[] = {
    {"save_fails_nine_times", QVOfficeObjectKind::Presentation, kPresentationSaveAs, 1, 9, true, 1,
     11, true},
    {"save_fails_ten_times", QVOfficeObjectKind::Presentation, kPresentationSaveAs, 1, 10, false,
     1, 10, false},
    // The deck with its video never reached the file: no file is named for it.
    {"final_save_fails_ten_times", QVOfficeObjectKind::Presentation, kPresentationSaveAs, 2, 10,
     true, 1, 11, false},
    {"slide_fails_nine_times", QVOfficeObjectKind::Slides, kSlidesAdd, 1, 9, true, 1, 10, true},
    {"slide_fails_ten_times", QVOfficeObjectKind::Slides, kSlidesAdd, 1, 10, true, 1, 10, true},
};

class CreatorRetryTest : public CreatorTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(CreatorRetryTest, RetriesAStepTenTimesInAll) {
  const RetryCase& row = GetParam();
  WritePublishedVideo();
  QVOfficeTesting::FailCallsForTesting(row.kind, row.dispid, row.firstFailure, row.failures);
  const QVString deckFile = QVTNPowerpointCreator::CreatePPT(*m_context);
  EXPECT_EQ(row.calls, Calls(row.kind, row.dispid));
  EXPECT_EQ(row.deckReturned, !deckFile.IsEmpty());
  // A deck that was not made leaves no file; one that was is the file named.
  const std::vector<fs::path> decks = SavedDecks();
  EXPECT_EQ(row.deckReturned ? 1u : 0u, decks.size());
  if (row.deckReturned && !decks.empty()) {
    EXPECT_EQ(decks[0].string(), deckFile.GetUTF8String());
  }
  const QVOfficePresentation deck = QVOfficeTesting::PresentationsForTesting()[0];
  EXPECT_EQ(row.saved, !deck.savedPath.IsEmpty());
  ASSERT_EQ(row.slides, deck.slides.size());
  EXPECT_EQ(1u, deck.slides[0].movies.size()) << "the video is placed whatever failed before";
}

INSTANTIATE_TEST_SUITE_P(Cases, CreatorRetryTest, ::testing::ValuesIn(kRetryCases),
                         qvtest::CaseName());

TEST_F(CreatorTest, FailuresRaiseTheirKeysAndHandBackCom) {
  // No application: the launch error.
  QVOfficeTesting::SetApplicationUnavailableForTesting(true);
  QV_EXPECT_KEY(QVTNPowerpointCreator::CreatePPT(*m_context), "kQVTNPowerpointLaunchError");
  EXPECT_EQ(0, QVOfficeTesting::ComInitCountForTesting());
  QVOfficeTesting::SetApplicationUnavailableForTesting(false);

  // No published file: the error comes after the empty deck was saved, which goes with it.
  QV_EXPECT_KEY(QVTNPowerpointCreator::CreatePPT(*m_context), "kQVTNPublishedFileDoesntExist");
  EXPECT_EQ(QVOfficeTesting::PresentationsForTesting().at(0).savedPath.IsEmpty(), false)
      << "the empty deck was saved first";
  EXPECT_TRUE(SavedDecks().empty()) << "a failed deck leaves no file in Documents";
  EXPECT_EQ(0, QVOfficeTesting::ComInitCountForTesting());

  // An automation failure outside the retried steps: the export error.
  WritePublishedVideo();
  QVOfficeTesting::FailCallsForTesting(QVOfficeObjectKind::PageSetup, kPageSetupSlideWidth, 1);
  QV_EXPECT_KEY(QVTNPowerpointCreator::CreatePPT(*m_context), "kQVTNPowerPointExportError");
  EXPECT_EQ(0, QVOfficeTesting::ComInitCountForTesting());
  EXPECT_TRUE(SavedDecks().empty());
}

}  // namespace
