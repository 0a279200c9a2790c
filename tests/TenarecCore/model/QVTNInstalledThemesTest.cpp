// The branding theme the build installs ("inkdrop-white", made by TenarecThemeGen): each
// size folder's clips, their sounds and the background as any reader sees them, and the
// branding lookups of a new project finding them in the build's assets folder.
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/context/QVTNContext.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "../QVTNContextFixture.h"

#include "QVUINTSize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Fixed at compile time by the build. Both tests start from it: one reads the files below it, the
// other expects the lookups to return paths below it.
const fs::path kBuildAssets = QV_BUILD_ASSETS_DIR;

// The name doubles as a path component, so it must match the installed folder exactly. The size is
// both what the media must measure and the size given to the project.
struct ThemeCase {
  const char* name;  // the size folder
  unsigned width;
  unsigned height;
};
QV_PRINT_CASE_NAME(ThemeCase)

const ThemeCase kThemeCases[] = {
    {"hd_ws", 1280, 720},
    {"hd_ws_mac", 1280, 800},
    {"sd_ws", 640, 360},
};

class InstalledThemeTest : public qvtest::ContextTest,
                           public ::testing::WithParamInterface<ThemeCase> {
 protected:
  // Depends on GetParam, so it can be called only from within a running parameterized test.
  fs::path Folder() const {
    return kBuildAssets / "branding" / "videos" / GetParam().name;
  }
};

TEST_P(InstalledThemeTest, ClipsAreEightSecondsOfH264AndAACWithAWavBeside) {
  const ThemeCase& size = GetParam();
  // The trace adds the clip's name to a failure, since both clips go through the same checks.
  for (const char* clip : {"inkdrop-white-begin", "inkdrop-white-end"}) {
    SCOPED_TRACE(clip);
    const fs::path mp4 = Folder() / (std::string(clip) + ".mp4");
    // The maps are not const because operator[] inserts an empty string for a missing key; an
    // absent property then fails its comparison instead of throwing.
    std::map<std::string, std::string> video = qvtest::ProbeStream(mp4, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], std::to_string(size.width));
    EXPECT_EQ(video["height"], std::to_string(size.height));
    // Values are compared as text, so the six decimals matter. Picture, AAC sound and WAV must all
    // last equally long.
    EXPECT_EQ(video["duration"], "8.000000");
    std::map<std::string, std::string> audio = qvtest::ProbeStream(mp4, "a:0");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "44100");
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_EQ(audio["duration"], "8.000000");

    std::map<std::string, std::string> wav =
        qvtest::ProbeStream(Folder() / (std::string(clip) + ".wav"), "a:0");
    EXPECT_EQ(wav["codec_name"], "pcm_s16le");
    EXPECT_EQ(wav["sample_rate"], "44100");
    EXPECT_EQ(wav["channels"], "2");
    EXPECT_EQ(wav["duration"], "8.000000");
  }
  // The still image is probed as a video stream, hence "v:0". It sits outside the loop because
  // both clips share one background.
  std::map<std::string, std::string> background =
      qvtest::ProbeStream(Folder() / "inkdrop-white-background.png", "v:0");
  EXPECT_EQ(background["codec_name"], "png");
  EXPECT_EQ(background["width"], std::to_string(size.width));
  EXPECT_EQ(background["height"], std::to_string(size.height));
}

// A new project's default theme is found in the assets folder for a project of this size.
TEST_P(InstalledThemeTest, NewProjectFindsTheThemeInTheAssets) {
  // Set before the context is made, so the lookups see it whenever they read it. The 1 replaces a
  // value already present, and the setting outlasts this test within the process.
  setenv("TENAREC_ASSETS_DIR", kBuildAssets.c_str(), 1);
  const auto context = MakeContext();
  // Height counts as well as width: 1280x720 must lead to hd_ws and 1280x800 to hd_ws_mac.
  context->SetProjectVideoSize(QVUINTSize(GetParam().width, GetParam().height));
  EXPECT_EQ(QVTNBrandingInfo::GetBeginBrandingVideoPath(*context).GetUTF8Path(),
            (Folder() / "inkdrop-white-begin.mp4").string());
  EXPECT_EQ(QVTNBrandingInfo::GetEndBrandingVideoPath(*context).GetUTF8Path(),
            (Folder() / "inkdrop-white-end.mp4").string());
  EXPECT_EQ(QVTNBrandingInfo::GetBackgroundPath(*context).GetUTF8Path(),
            (Folder() / "inkdrop-white-background.png").string());
}

// Three sizes times two tests give six runs.
INSTANTIATE_TEST_SUITE_P(SizeFolders, InstalledThemeTest, ::testing::ValuesIn(kThemeCases),
                         qvtest::CaseName());

}  // namespace
