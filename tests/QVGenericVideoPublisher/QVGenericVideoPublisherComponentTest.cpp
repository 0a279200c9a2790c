// The library's component object and its static utilities.
#include "../QVMP4Encoder/MP4TestMedia.h"

#include "QVGenericVideoPublisherComponent.h"
#include "QVGenericVideoPublisherUtils.h"

#include "QVMP4IniConfigData.h"
#include "QVStringDictionary.h"

#include "TestEnvironment.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The mouse editing switch lives in a process-wide object and one test turns it on. Without the
// reset the outcome of its first check would depend on which tests ran before.
QV_TEST_STATE_RESET([] { QVMP4IniConfigData::Get().SetDisableMouseEditing(false); });

class PublisherComponentTest : public qvtest::TestHome {};

TEST_F(PublisherComponentTest, OneComponentWhoseOperationsAnswerZeroButTheSecond) {
  IQVComponent* component = GetGenericVideoPublisherComponent();
  ASSERT_NE(nullptr, component);
  EXPECT_EQ(component, GetGenericVideoPublisherComponent());
  EXPECT_EQ(60, component->GetComponentId());
  EXPECT_EQ(0, component->Startup());
  EXPECT_EQ(0, component->OnHook1());
  EXPECT_EQ(0, component->OnHook2());
  EXPECT_EQ(0, component->OnHook3());
  EXPECT_EQ(0, component->OnHook4());
  EXPECT_EQ(0, component->OnHook5());
  EXPECT_EQ(0, component->OnHook6());
  EXPECT_EQ(0, component->Shutdown());
  EXPECT_EQ(0, component->Shutdown());  // no manager left: nothing to destroy
}

TEST_F(PublisherComponentTest, RegistersItsTextsInTheProcessDictionary) {
  IQVStringDictionary* dictionary = QVStringDictionary::GetStringDictionary();
  // The dictionary belongs to the process and may exist already, so one is created just when there
  // is none. It has to be in place before the texts are registered.
  if (dictionary == nullptr) {
    dictionary = QVStringDictionary::CreateStringDictionary();
  }
  ASSERT_NE(nullptr, dictionary);
  EXPECT_EQ(0, GetGenericVideoPublisherComponent()->RegisterStrings());
  EXPECT_EQ(QVString("Publishing Video..."),
            dictionary->GetKeyValue("kQVVideoTranscodingProgress"));
  EXPECT_EQ(QVString("Extracting Audio..."), dictionary->GetKeyValue("kQVExtractingAudio"));
}

TEST_F(PublisherComponentTest, UtilitiesAnswerFromTheMP4Library) {
  EXPECT_EQ(0.1, QVGenericVideoPublisherUtils::GetMinimumVideoDuration());
  EXPECT_EQ(30.0, QVGenericVideoPublisherUtils::GetMaximumVideoDuration());
  EXPECT_FALSE(QVGenericVideoPublisherUtils::DisableMouseEditing());
  // The second answer must follow the switch, so the utility cannot hold on to the value it gave
  // first.
  QVMP4IniConfigData::Get().SetDisableMouseEditing(true);
  EXPECT_TRUE(QVGenericVideoPublisherUtils::DisableMouseEditing());

  const auto video = TempDir() / "brand.mp4";
  qvtest::NumberedMP4 media;
  ASSERT_TRUE(qvtest::WriteNumberedMP4(video, media));
  EXPECT_TRUE(QVGenericVideoPublisherUtils::IsGlintSupportedVideo(QVFile(QVString(video.string()))));
  std::vector<unsigned> keys;
  QVGenericVideoPublisherUtils::GetKeyFramePositions(QVFile(QVString(video.string())), &keys);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(0u, keys[0]);

  const auto text = TempDir() / "notes.mp4";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is examined. The name ends in .mp4, so the refusal has to come from the
  // content.
  std::ofstream(text) << "not a video";
  EXPECT_FALSE(QVGenericVideoPublisherUtils::IsGlintSupportedVideo(QVFile(QVString(text.string()))));
}

}  // namespace
