/*
 * Checks how decoders are handed out and given back through a manager shared by the whole process.
 * Request asks the current manager for a 24-bit MP4 decoder rooted in the test's temporary folder,
 * and an AssertRecorder collects the messages raised on the way. Get after Destroy has to yield a
 * usable manager again, which the tests rely on when they give back decoders made earlier.
 */
#include "DecoderTestMedia.h"

#include "QVGenericVideoDecoder.h"
#include "QVGenericVideoDecoderManager.h"
#include "QVGenericVideoDecoderReleaser.h"

#include "AssertRecorder.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The manager is process-wide: every test starts without one.
QV_TEST_STATE_RESET([] { QVGenericVideoDecoderManager::Destroy(); });

class DecoderManagerTest : public qvtest::TestHome {
 protected:
  QVGenericVideoDecoder* Request(const fs::path& file) {
    return QVGenericVideoDecoderManager::Get()->GetGenericVideoDecoder(
        QVString(TempDir().string()), QVString(file.string()), kQVVideoResourceTypeMP4,
        IQVMediaDecoder::kQVVideoFourCC24Bit, qvtest::kDecoderMode);
  }
  qvtest::AssertRecorder asserts;
};

TEST_F(DecoderManagerTest, EveryRequestMakesADecoderOfItsOwn) {
  const fs::path file = TempDir() / "a.mp4";
  qvtest::WriteTenFPSMP4(file, 10);
  QVGenericVideoDecoder* first = Request(file);
  QVGenericVideoDecoder* second = Request(file);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(4, qvtest::FrameNumberAt(*second, 0.4));
  // Decoders outlive the manager and are still given back through it.
  QVGenericVideoDecoderManager::Destroy();
  // This manager did not make the decoder; the destroyed one did. Giving a decoder back therefore
  // cannot depend on a record that the manager kept when it was requested.
  QVGenericVideoDecoderManager::Get()->SleepGenericVideoDecoder(first, false);
  QVGenericVideoDecoderReleaser release(second, true);
}

TEST_F(DecoderManagerTest, AFileThatCannotBeOpenedGivesNull) {
  EXPECT_EQ(nullptr, Request(TempDir() / "missing.mp4"));
  EXPECT_TRUE(asserts.Saw("File doesn't exist"));
  EXPECT_TRUE(asserts.Saw("GenericVideoDecoder Creation Failed"));
}

TEST_F(DecoderManagerTest, DestroyTwiceAndNullDecodersAreHarmless) {
  QVGenericVideoDecoderManager* manager = QVGenericVideoDecoderManager::Get();
  EXPECT_EQ(manager, QVGenericVideoDecoderManager::Get());
  QVGenericVideoDecoderManager::Destroy();
  QVGenericVideoDecoderManager::Destroy();
  QVGenericVideoDecoderManager::Get()->SleepGenericVideoDecoder(nullptr, false);
  { QVGenericVideoDecoderReleaser release(nullptr, false); }
  // The count covers the whole test, so neither the second Destroy nor the two null decoders may
  // raise an assertion.
  EXPECT_EQ(0u, asserts.Count());
}

}  // namespace
