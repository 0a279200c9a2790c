// The page's pan and zoom, picture group and branding clips against the real application:
// what a person does on the page shows in the published video, read back with ffmpeg.
#include "MainUIApplication.h"

#include <cmath>

namespace {

// The test project's presentation is four coloured quarters, so a zoom shows as a change of
// colour; its theme's clips play before and after the recording.
class PicturePageTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.presentationQuadrants = true;
    options.recordingMS = 6000;
    options.beginBrandingMS = 1000;
    options.endBrandingMS = 1000;
  }
};

// How many pixels of the published frame nearest `seconds` show each of the quarter colours
// (in kQuadrantColours' order, within `tolerance` in each channel), wherever the layout put
// the picture.
std::vector<int> QuarterCounts(const fs::path& video, double seconds, int tolerance = 40) {
  const std::vector<uint8_t> rgb = qvtest::DecodeFrameNearestRGB(video, seconds);
  std::vector<int> counts(4, 0);
  for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
    for (int q = 0; q < 4; ++q) {
      const qvtest::TrackColour& c = qvtest::kQuadrantColours[q];
      if (std::abs(rgb[at] - c.red) < tolerance && std::abs(rgb[at + 1] - c.green) < tolerance &&
          std::abs(rgb[at + 2] - c.blue) < tolerance) {
        ++counts[q];
      }
    }
  }
  return counts;
}

// A rectangle dragged over the presentation's top-left quarter (on its whole picture, shown
// over the preview) at 3 s zooms the preview while the pointer moves and the published
// picture from 3 s on (before the key's move, the four quarters show);
// taking the theme's clips out shortens the video to the recording; the tone filter is
// kept in the project. "Whole picture" afterwards takes the zoom back out of the preview.
TEST_F(PicturePageTest, ADraggedRectangleZoomsThePublishedPictureAndTheThemeClipsComeOut) {
  m_finalScreenshot = "picture_published";
  EXPECT_EQ(RunApplication("picture_zoom", true, [this] { SaveScreenshot("picture_zoomed"); }),
            kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["theme"], "plain");
  // The theme's clips last eight seconds each, whatever the project said.
  EXPECT_EQ(seen["durationBefore"], "0:22.000");
  EXPECT_EQ(seen["durationAfter"], "0:06.000");
  EXPECT_EQ(seen["clipsAfter"], "false");
  EXPECT_EQ(seen["toneBefore"], "false");
  EXPECT_EQ(seen["toneReply"], "<string>success</string>");
  EXPECT_EQ(seen["editorOverPreview"], "true") << seen["editorBox"] << " over " << seen["previewBox"];
  EXPECT_EQ(seen["fadedWhileDragging"], "true");
  EXPECT_EQ(seen["previewFollowed"], "true");
  EXPECT_EQ(seen["endReply"], "<string>success</string>");
  EXPECT_EQ(seen["key"], "0:03.000 zoom 2.2×");
  EXPECT_EQ(seen["fadedAfter"], "false");
  EXPECT_EQ(seen["micDisabled"], "true") << "no microphone is listed";
  EXPECT_EQ(seen["tooltips"], "") << "controls without a tooltip";
  EXPECT_EQ(seen["leaksEdited"], "");
  EXPECT_EQ(seen["leaksPublished"], "");
  EXPECT_EQ(seen["errorsShown"], "");
  EXPECT_EQ(seen["published"], "true");
  EXPECT_EQ(seen["keysAfterReset"], "[]") << "an unzoomed first key is dropped";
  EXPECT_EQ(seen["previewWhole"], "true");

  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  const fs::path& video = published[0];
  EXPECT_NEAR(std::stod(qvtest::ProbeStream(video, "v:0").at("duration")), 6.0, 0.25)
      << "the theme's clips are out";
  // After the fade in, before the zoom's move starts (1.5 s ahead of its key at 3 s): the
  // whole picture, four quarters of about the same size.
  const std::vector<int> whole = QuarterCounts(video, 1.2);
  for (int q = 0; q < 4; ++q) EXPECT_GT(whole[q], 200) << "quarter " << q;
  // From the key on, the top-left quarter fills the picture, twice as wide and high.
  const std::vector<int> zoomed = QuarterCounts(video, 4.0);
  EXPECT_GT(zoomed[0], 3 * whole[0]);
  for (int q = 1; q < 4; ++q) EXPECT_LT(zoomed[q], whole[q] / 10) << "quarter " << q;

  const std::string manifest =
      ReadText(project->Context().GetProjectManifestFile().GetPathString().GetUTF8String());
  EXPECT_EQ(XmlAttribute(manifest, "autoTone"), "true") << manifest;
}

// A project whose preview cannot be made (its camera file names a codec no decoder knows):
// the theme's clips can still be taken out from the page, and the project on disk goes
// without them.
TEST_F(PicturePageTest, WithoutAPreviewTheThemeClipsCanStillBeTakenOut) {
  const fs::path camera = project->Folder() / "mt" / "presenter_video1.mp4";
  std::string bytes = qvtest::ReadFileBytes(camera);
  const size_t codec = bytes.find("avc1", bytes.find("stsd"));
  ASSERT_NE(codec, std::string::npos);
  bytes.replace(codec, 4, "qvxx");
  qvtest::WriteFileBytes(camera, bytes);
  EXPECT_EQ(RunApplication("branding_without_preview", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["playerReady"], "false");
  EXPECT_EQ(seen["themeDisabled"], "false");
  EXPECT_EQ(seen["reply"], "<string>success</string>");
  EXPECT_EQ(seen["clipsAfter"], "false");
  EXPECT_EQ(seen["durationAfter"], "0:06.000");
  const std::string manifest =
      ReadText(project->Context().GetProjectManifestFile().GetPathString().GetUTF8String());
  EXPECT_EQ(XmlAttribute(manifest, "beginBrandVideoON"), "false") << manifest;
  EXPECT_EQ(XmlAttribute(manifest, "endBrandVideoON"), "false") << manifest;
}

// A theme listed with its opening clip but without its closing one (an installation half
// removed): choosing it is refused in words naming the missing clip, and the page shows
// again the theme the project plays, which the project file still names.
TEST_F(PicturePageTest, AThemeRefusedInWordsLeavesTheThemeInUseShown) {
  const fs::path videos = AssetsDir() / "branding" / "videos" / "sd_ws";
  fs::copy_file(videos / "plain-begin.mp4", videos / "half-begin.mp4");
  m_finalScreenshot = "branding_theme_refused";
  EXPECT_EQ(RunApplication("branding_theme_refused", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["themeBefore"], "plain");
  EXPECT_EQ(seen["reply"], "<string>failure</string>");
  EXPECT_NE(seen["refusal"].find("The branding theme \"half\" has no closing video installed"),
            std::string::npos)
      << seen["refusal"];
  EXPECT_EQ(seen["themeAfter"], "plain");
  EXPECT_EQ(seen["clipsAfter"], "true");
  EXPECT_EQ(seen["durationAfter"], seen["durationBefore"]);
  const std::string manifest =
      ReadText(project->Context().GetProjectManifestFile().GetPathString().GetUTF8String());
  EXPECT_EQ(XmlAttribute(manifest, "beginBrandVideo"), "plain") << manifest;
  EXPECT_EQ(XmlAttribute(manifest, "endBrandVideo"), "plain") << manifest;
}

// The camera's recording moved away (a sync tool, a disk gone) while the project is open
// again with its theme clips off: switching them on is refused in words naming the file,
// the preview plays on with what it had, the project file keeps the clips off, and the
// project opens with its camera once the file is back. The close before the second open is
// answered late (after that open), which must not close the page's project.
TEST_F(PicturePageTest, ClipsSwitchedOnAfterTheCameraFileWentAreRefusedAndThePreviewPlaysOn) {
  const fs::path recordings = project->Folder() / "mt";
  const fs::path away = project->Folder().parent_path() / "moved-away";
  fs::create_directories(away);
  // Moved when the page reports the project open again, before the page's next step.
  QVAnimationOnTestReportForTesting([&](const std::string& body) {
    if (body.find("reopened=true") == std::string::npos) return;
    for (const auto& entry : fs::directory_iterator(recordings)) {
      if (entry.path().filename().string().rfind("presenter_video1", 0) == 0) {
        fs::rename(entry.path(), away / entry.path().filename());
      }
    }
  });
  // Dropped however the test ends: it refers to this test's folders.
  struct DropAction {
    ~DropAction() { QVAnimationOnTestReportForTesting({}); }
  } dropAction;
  m_finalScreenshot = "branding_recording_gone";
  EXPECT_EQ(RunApplication("branding_recording_gone", true,
                           [this] { SaveScreenshot("branding_recording_gone_reopened"); }),
            kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_TRUE(fs::exists(away / "presenter_video1.mp4"));
  EXPECT_EQ(seen["offReply"], "<string>success</string>");
  // The close answered late leaves the project opened since on show.
  EXPECT_EQ(seen["nameAfterLateClose"], seen["reopenedName"]);
  EXPECT_EQ(seen["onReply"], "<string>failure</string>");
  EXPECT_NE(seen["refusal"].find("presenter_video1.mp4, which is missing"), std::string::npos)
      << seen["refusal"];
  EXPECT_EQ(seen["clipsAfter"], "false");
  EXPECT_EQ(seen["durationAfter"], "0:06.000");
  EXPECT_EQ(seen["seeked"], "0:03.000");

  const std::string manifest =
      ReadText(project->Context().GetProjectManifestFile().GetPathString().GetUTF8String());
  EXPECT_EQ(XmlAttribute(manifest, "beginBrandVideoON"), "false") << manifest;
  EXPECT_EQ(XmlAttribute(manifest, "endBrandVideoON"), "false") << manifest;

  // The recording put back, the project opens again with its camera.
  for (const auto& entry : fs::directory_iterator(away)) {
    fs::rename(entry.path(), recordings / entry.path().filename());
  }
  EXPECT_EQ(RunApplication("open_recent", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
}

// The volume slider follows the microphone chosen in the recording panel: disabled without
// one, then the device's volume, which moving the slider sets.
TEST_F(PicturePageTest, TheMicrophoneVolumeFollowsTheChosenMicrophoneAndSetsIt) {
  UseSyntheticDevices();
  QVDShowSetSyntheticMicrophoneVolume(0.4f);
  EXPECT_EQ(RunApplication("picture_microphone", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["disabledBefore"], "true");
  EXPECT_EQ(seen["before"], "40");
  EXPECT_EQ(seen["shown"], "40 %");
  EXPECT_EQ(seen["after"], "75 %");
  EXPECT_EQ(seen["reply"], "<string>success</string>");
  EXPECT_EQ(seen["tooltip"], "The recording volume of the chosen microphone");
  EXPECT_EQ(seen["errorsShown"], "");
  EXPECT_NEAR(QVDShowGetSyntheticMicrophoneVolume(), 0.75f, 0.001f);
}

// The presenter alone fills the picture and shows four coloured quarters, top left red,
// top right green, bottom left blue, bottom right yellow; 2 s of its 8 s (from 0.5 s) are
// cut out.
class PanZoomQuadrantPageTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.presenterQuadrants = true;
    options.recordingMS = 8000;
    options.trims = {{500, 2000}};
    options.switchOvers = {{0, 0}};
  }
};

// The presenter's still over the preview is upright as the preview shows it: a rectangle
// dragged over where it shows the bottom-left quarter at 3 s of the edited video makes that
// quarter fill the published picture once the key's move has ended; the key is listed at
// that time.
TEST_F(PanZoomQuadrantPageTest, TheQuarterDraggedOnThePresentersStillFillsThePublishedPicture) {
  m_finalScreenshot = "panzoom-quadrant-published";
  EXPECT_EQ(RunApplication("panzoom_quadrant", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["still"], "red green blue yellow") << "the quarters as the still shows them";
  EXPECT_EQ(seen["endReply"], "<string>success</string>");
  EXPECT_EQ(seen["key"].rfind("0:03.000 zoom ", 0), 0u) << seen["key"];
  EXPECT_EQ(seen["errorsShown"], "");

  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  // Before the key's move starts (1.5 s ahead of it) the whole picture; from the key on,
  // the bottom-left quarter alone. The presenter's filters make its colours purer than the
  // recording's.
  constexpr int kTolerance = 70;
  const std::vector<int> whole = QuarterCounts(published[0], 1.2, kTolerance);
  for (int q = 0; q < 4; ++q) EXPECT_GT(whole[q], 200) << "quarter " << q;
  const std::vector<int> zoomed = QuarterCounts(published[0], 4.0, kTolerance);
  EXPECT_GT(zoomed[2], 3 * whole[2]);
  for (int q : {0, 1, 3}) EXPECT_LT(zoomed[q], whole[q] / 10) << "quarter " << q;
}

}  // namespace
