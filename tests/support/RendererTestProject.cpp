/*
 * Builds a small recorded project on disk out of generated media and gives a renderer everything
 * it needs to play it under test control. Each generated track picture carries its track's colour,
 * a corner mark and its own number; ReadTrackPicture later recovers these from rendered pixels,
 * which tells a test which track and which moment it sees. The project constructor fills a
 * context, writes the media and saves, in that order. The fixture drives time by a manual clock
 * that AdvanceUI moves between message pumps, while the doubles log the renderer's calls as text.
 */
#include "RendererTestProject.h"

#include "../QVMP4Encoder/MP4TestMedia.h"
#include "AudioTestClips.h"
#include "OpenGLTestSupport.h"
#include "TempFiles.h"
#include "TestEnvironment.h"

#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/compositing/QVTNRenderStringParamsManager.h"
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "QVAudioController.h"
#include "QVDShowDevices.h"
#include "QVMP4Writer.h"
#include "QVRDMP4Encoder.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVTime.h"
#include "QVTimerService.h"
#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Undoes what the fixture's SetUp leaves set for the whole process: the device lists, the silent
// sink and the clock function. TearDown stops just the timer service, so state newly forced in
// SetUp needs its reset added here.
QV_TEST_STATE_RESET([] {
  QVTNContextSeams::Reset();
  QVDShowDevices::ResetForTesting();
  QVTNTransformManager::m_switchOverTransitionTimeMS = 1000;
  QVTNRenderStringParamsManager::ResetFadeDurationsForTesting();
  QVAudioController::ForceSilentSinkForTesting(false);
  QVTime::SetClockForTesting(nullptr);
});

// Side of the white corner square: 48 for a height of 240, and 2 for a height of 8, where a fifth
// would be 1. TrackPicture and ReadTrackPicture must both take it from here, or the reader samples
// beside the mark.
int MarkSize(int height) { return std::max(height / 5, 2); }

// Colours come back changed by lossy encoding and colour conversion, so a channel may be off by 40
// either way: an expected 255 accepts 215 and rejects 214.
bool Near(int value, int expected) { return std::abs(value - expected) <= 40; }

// Writes `frames` pictures of the colour at `frameRate` through the writer (32 bits a
// pixel, top row first).
// With `quadrants` every picture is QuadrantPicture instead.
void WriteTrack(QVMP4Writer& writer, const fs::path& file, const TrackColour& colour, int width,
                int height, double frameRate, int frames, bool quadrants = false) {
  // A failed assertion below leaves this function alone; its caller carries on with the next
  // track, and the test is reported as failed.
  fs::create_directories(file.parent_path());
  QVH264VideoSettings video = VideoSettings(width, height, frameRate);
  // Must agree with the `i % 10 == 0` passed for each sample below, which marks pictures 0, 10, 20
  // and so on as key frames.
  video.m_keyFrameInterval = 10;
  QVMP4MuxerSettings muxer = MuxerSettings(file);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, nullptr, &muxer)) << file;
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> picture =
        quadrants ? QuadrantPicture(width, height) : TrackPicture(colour, width, height, i);
    // Ten million units a second, so 100 ns each. Taken from `i` afresh instead of adding up a
    // rounded step, so rounding does not build up: at 30 pictures a second, picture 1 is at 333333
    // and picture 3 at exactly 1000000.
    const auto time = static_cast<uint64_t>(std::llround(i * 10000000.0 / frameRate));
    ASSERT_EQ(kQVErrSuccess, writer.WriteVideoSample(picture.data(), width, 32, time, i % 10 == 0))
        << file;
  }
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting()) << file;
}

// Rounds up so that the pictures cover the whole length: 1000 ms at 30 a second gives 30, 1010 ms
// gives 31. A length of 0 still gives one picture.
int FrameCount(int ms, double frameRate) {
  return std::max(1, static_cast<int>(std::ceil(ms * frameRate / 1000.0)));
}

}  // namespace

// The number is drawn as eight bars across the bottom quarter, white for a 1 bit and black for a 0
// bit. Just its low eight bits fit, so picture 256 looks like picture 0 and a reading is unique
// within 256 pictures.
std::vector<uint8_t> TrackPicture(const TrackColour& colour, int width, int height, int number) {
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  const int mark = MarkSize(height);
  // For a height of 240 the bars start at row 180; ReadTrackPicture samples them at row 210, the
  // middle of the band, away from edges blurred by encoding.
  const int barsFrom = height - height / 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 4];
      int r = colour.red, g = colour.green, b = colour.blue;
      if (x < mark && y < mark) {
        r = g = b = 255;
      } else if (y >= barsFrom) {
        // The highest bit is leftmost. At a width of 320 each bar is 40 wide: x 0 to 39 shows bit
        // 7, x 280 to 319 bit 0. Number 5 lights the sixth and the eighth bar.
        const int bit = 7 - x * 8 / width;
        r = g = b = ((number >> bit) & 1) ? 255 : 0;
      }
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      p[3] = 255;
    }
  }
  return picture;
}

std::vector<uint8_t> QuadrantPicture(int width, int height) {
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Index 0 is top left, 1 top right, 2 bottom left, 3 bottom right. With an odd size the
      // middle row or column goes to the lower or right half.
      const TrackColour& c = kQuadrantColours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(c.blue);
      p[1] = static_cast<uint8_t>(c.green);
      p[2] = static_cast<uint8_t>(c.red);
      p[3] = 255;
    }
  }
  return picture;
}

// Judges the picture by eleven single pixels: the centre, two top corners and one per bar. Rows
// must be packed without padding, and a pixel must hold at least blue, green and red, in that
// order.
TrackReading ReadTrackPicture(const uint8_t* pixels, int width, int height, int bytesPerPixel,
                              bool topRowFirst, const TrackColour& colour) {
  // (x, y) with y from the top.
  auto at = [&](int x, int y) {
    // With the bottom row first, y 0 of a picture 240 high is read from row 239, so everything
    // below can count from the top.
    const int row = topRowFirst ? y : height - 1 - y;
    const uint8_t* p = pixels + (static_cast<size_t>(row) * width + x) * bytesPerPixel;
    return TrackColour{p[2], p[1], p[0]};
  };
  auto is = [](const TrackColour& c, const TrackColour& expected) {
    return Near(c.red, expected.red) && Near(c.green, expected.green) &&
           Near(c.blue, expected.blue);
  };
  const TrackColour white{255, 255, 255};
  const int mark = MarkSize(height);
  TrackReading reading;
  // The centre lies clear of both the mark and the bars: at a height of 240, row 120 is between
  // the mark's end at 48 and the bars' start at 180.
  reading.colour = is(at(width / 2, height / 2), colour);
  // The right corner is checked too, since a picture mirrored left to right has its mark there
  // instead of the track's colour.
  reading.markTopLeft = is(at(mark / 2, mark / 2), white) &&
                        is(at(width - 1 - mark / 2, mark / 2), colour);
  const int barsRow = height - height / 8;
  int number = 0;
  for (int bit = 7; bit >= 0; --bit) {
    // The middle of each bar: 20, 60, 100 and so on to 300 at a width of 320.
    const int green = at((7 - bit) * width / 8 + width / 16, barsRow).green;
    // A middling green is neither black nor white, as when two pictures are blended. One such bar
    // makes the whole number unreadable, so `number` keeps its default while the colour and mark
    // results already set are returned.
    if (green > 60 && green < 190) return reading;
    number = number * 2 + (green >= 190 ? 1 : 0);
  }
  reading.number = number;
  return reading;
}

// ---- The project ---------------------------------------------------------------------------

RendererTestProject::RendererTestProject(const fs::path& folder, const fs::path& assetsFolder,
                                         const RendererProjectOptions& options)
    : m_options(options), m_folder(folder / options.folderName), m_assetsFolder(assetsFolder) {
  fs::create_directories(m_folder);
  m_context = std::make_unique<QVTNContext>(m_beaconry, m_cmdOptions, "en_US", kQVTNAppModeUI,
                                            kQVTNAppTypeStandalone);
  QVTNContext& context = *m_context;
  context.SetProjectFolder(QVFile(QVPath(m_folder.string())));
  context.SetPublishFolder(QVFile(QVPath((folder / "Published").string())));
  context.SetCurrentPublishContentFile(context.GetDefaultPublishContentFile());
  context.SetProjectVideoSize(options.projectSize);
  context.SetHasPresentation(options.presentation);
  context.SetHasPresenter(options.presenter);
  context.SetPresenterVideoCaptureFormat(kQVVideoResourceTypeMP4);
  context.SetPresentationVideoSize(QVUINTSize(options.sourceWidth, options.sourceHeight));
  context.SetPresenterVideoSize(QVUINTSize(options.sourceWidth, options.sourceHeight));

  // Clips are appended, so the order of the calls below is the order of the entries: begin
  // branding, recording, end branding. Each clip's times count from its own start, not from the
  // project's.
  auto addClip = [&context](QVTNClipType type, int lengthMS, int recordingNumber) {
    QVTNClipEntry clip;
    clip.m_clipType = type;
    clip.videoTimeFromMS = 0;
    clip.videoTimeToMS = lengthMS;
    clip.recordingNumber = recordingNumber;
    context.GetClipsManager().GetEntries().push_back(clip);
  };
  QVTNBrandingInfo& branding = context.GetBrandingInfoRW();
  branding.m_beginBrandVideo.m_on = options.beginBrandingMS > 0;
  // The name ties the setting to the files plain-begin.mp4 and plain-end.mp4 that WriteMedia
  // writes; change them together.
  branding.m_beginBrandVideo.m_value = "plain";
  branding.m_beginBrandVideo.m_durationMS = options.beginBrandingMS;
  branding.m_endBrandVideo.m_on = options.endBrandingMS > 0;
  branding.m_endBrandVideo.m_value = "plain";
  branding.m_endBrandVideo.m_durationMS = options.endBrandingMS;
  if (options.beginBrandingMS > 0) addClip(kClipTypeBrandBegin, options.beginBrandingMS, -1);
  addClip(kClipTypeRecording, options.recordingMS, 1);
  if (options.endBrandingMS > 0) addClip(kClipTypeBrandEnd, options.endBrandingMS, -1);
  context.SetSubRecordingCount(1);
  context.SetProjectDuration(static_cast<unsigned>(DurationMS()));
  SetSwitchOvers(options.switchOvers);
  SetTrims(options.trims);
  WriteMedia();
  Save();
}

RendererTestProject::~RendererTestProject() = default;

// Trims are not taken off: 500 ms of begin branding, 3000 of recording and 500 of end branding
// give 4000 whatever SetTrims was given.
int RendererTestProject::DurationMS() const {
  return m_options.beginBrandingMS + m_options.recordingMS + m_options.endBrandingMS;
}

// Replaces the whole set and hands it over to the manager. It does not save: the constructor does
// that afterwards, and a test calling this later must call Save itself if the files matter.
void RendererTestProject::SetTrims(const std::vector<std::pair<int, int>>& trims) {
  auto set = std::make_unique<QVTNTrimEntrySet>();
  for (const auto& t : trims) set->insert(QVTNTrimEntry(t.first, t.second));
  m_context->GetTrimsManager().SetEntries(std::move(set));
}

void RendererTestProject::SetSwitchOvers(const std::vector<std::pair<int, int>>& entries) {
  auto set = std::make_unique<QVTNSwitchOverEntrySet>();
  for (const auto& e : entries) {
    // The first of the pair is the entry type as a plain number, cast without a check.
    set->insert(QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(e.first), e.second));
  }
  m_context->GetSwitchOversManager().SetEntries(std::move(set));
}

void RendererTestProject::Save() { QVTNProjectSaver(*m_context).Save(); }

void RendererTestProject::WriteMedia() {
  const RendererProjectOptions& o = m_options;
  // Presentation and presenter get the same count and rate, so at any moment both tracks show the
  // same number and a test can compare their readings.
  const int frames = FrameCount(o.recordingMS, o.frameRate);
  const fs::path recording = m_folder / "mt" / "presentation_video1";
  if (o.presentation) {
    QVRDMP4Encoder encoder(true, false, false);
    WriteTrack(encoder, recording / "SubRecordingVideo.mp4", kPresentationColour, o.sourceWidth,
               o.sourceHeight, o.frameRate, frames, o.presentationQuadrants);
  }
  if (o.audio) {
    // Needed for a project with audio but no presentation, where WriteTrack has not made this
    // folder.
    fs::create_directories(recording);
    // Widened before multiplying: in 32 bits the product would overflow from about 48.7 seconds of
    // recording. 3000 ms gives 132300 sample frames.
    const int64_t sampleFrames = static_cast<int64_t>(o.recordingMS) * 44100 / 1000;
    WriteFileBytes(recording / "SubAudioData.wav",
                   Pcm16Wav(2, 44100, ConstantStereo(sampleFrames, 3000)));
  }
  if (o.presenter) {
    QVMP4Writer writer(true, false, false);
    WriteTrack(writer, m_folder / "mt" / "presenter_video1.mp4", kPresenterColour, o.sourceWidth,
               o.sourceHeight, o.frameRate, frames, o.presenterQuadrants);
  }
  // Exactly 1280 x 720 selects hd_ws; any other project size, larger ones included, selects sd_ws.
  // The pictures themselves keep the source size.
  const std::string sizeFolder =
      (o.projectSize.width == 1280 && o.projectSize.height == 720) ? "hd_ws" : "sd_ws";
  // Branding lies under the assets folder, not the project's, so projects sharing that folder and
  // a size folder use the same files.
  const fs::path brandingFolder = m_assetsFolder / "branding" / "videos" / sizeFolder;
  if (o.beginBrandingMS > 0) {
    QVMP4Writer writer(true, false, false);
    WriteTrack(writer, brandingFolder / "plain-begin.mp4", kBrandingColour, o.sourceWidth,
               o.sourceHeight, o.frameRate, FrameCount(o.beginBrandingMS, o.frameRate));
  }
  if (o.endBrandingMS > 0) {
    QVMP4Writer writer(true, false, false);
    WriteTrack(writer, brandingFolder / "plain-end.mp4", kBrandingColour, o.sourceWidth,
               o.sourceHeight, o.frameRate, FrameCount(o.endBrandingMS, o.frameRate));
  }
}

// ---- Recording doubles ---------------------------------------------------------------------

namespace {

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

void CallLog::Add(const std::string& call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(call);
}

// Gives a copy made under the lock, so a test can walk through it while another thread is still
// adding calls.
std::vector<std::string> CallLog::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

int CallLog::Count(const std::string& prefix) const {
  // Calls() takes the mutex itself; locking it here as well would deadlock. Matching by prefix
  // lets "OnPublishFinished(1" count just the cancelled ones, and an empty prefix counts every
  // call.
  const std::vector<std::string> calls = Calls();
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c.compare(0, prefix.size(), prefix) == 0;
  }));
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

void RecordingRendererCallback::OnPlayheadChanged() { Add("OnPlayheadChanged"); }
void RecordingRendererCallback::OnPlaybackFinished() { Add("OnPlaybackFinished"); }
void RecordingRendererCallback::OnPublishFinished(bool cancelled, bool succeeded) {
  Add("OnPublishFinished(" + Flag(cancelled) + "," + Flag(succeeded) + ")");
}
void RecordingRendererCallback::OnPublishProgress(int percent) {
  Add("OnPublishProgress(" + std::to_string(percent) + ")");
}
void RecordingRendererCallback::OnRendererEvent(int event) {
  Add("OnRendererEvent(" + std::to_string(event) + ")");
}
void RecordingRendererCallback::OnPanZoomEnabled(bool presentation, bool presenter) {
  Add("OnPanZoomEnabled(" + Flag(presentation) + "," + Flag(presenter) + ")");
}
void RecordingRendererCallback::OnAudioReloaded() { Add("OnAudioReloaded"); }
void RecordingRendererCallback::OnUnknownException() { Add("OnUnknownException"); }
void RecordingRendererCallback::OnException(const QVTNException& exception) {
  Add("OnException(" + std::string(exception.what()) + ")");
}

// Logs first, then passes the call on to the base class, so the communicator keeps working as
// usual. The buffer setters log just that they were called, not the pointer.
void RecordingDomHostCommunicator::SetPresentationImageSize(const int& width, const int& height) {
  Add("SetPresentationImageSize(" + std::to_string(width) + "," + std::to_string(height) + ")");
  QVTNDOMHostObjectCommunicator::SetPresentationImageSize(width, height);
}
void RecordingDomHostCommunicator::SetPresentationImageBuffer(const unsigned char* buffer) {
  Add("SetPresentationImageBuffer");
  QVTNDOMHostObjectCommunicator::SetPresentationImageBuffer(buffer);
}
void RecordingDomHostCommunicator::SetPresenterImageSize(const int& width, const int& height) {
  Add("SetPresenterImageSize(" + std::to_string(width) + "," + std::to_string(height) + ")");
  QVTNDOMHostObjectCommunicator::SetPresenterImageSize(width, height);
}
void RecordingDomHostCommunicator::SetPresenterImageBuffer(const unsigned char* buffer) {
  Add("SetPresenterImageBuffer");
  QVTNDOMHostObjectCommunicator::SetPresenterImageBuffer(buffer);
}
void RecordingDomHostCommunicator::SetPresentationPanZoom(const QVTNPanZoomEntry& entry) {
  Add("SetPresentationPanZoom");
  QVTNDOMHostObjectCommunicator::SetPresentationPanZoom(entry);
}
void RecordingDomHostCommunicator::SetPresenterPanZoom(const QVTNPanZoomEntry& entry) {
  Add("SetPresenterPanZoom");
  QVTNDOMHostObjectCommunicator::SetPresenterPanZoom(entry);
}

HWND__* CreateRendererWindow(int width, int height) { return CreateGLTestWindow(width, height); }

// ---- The fixture ---------------------------------------------------------------------------

void RendererTest::SetUp() {
  (void)kWGLResetRegistered;
  // Empty lists keep the tests independent of the cameras and microphones of the machine.
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  QVAudioController::ForceSilentSinkForTesting(true);
  QVWin32UseManualClockForTesting(1000);
  // Follows the manual clock in units of 100 ns, so its start at 1000 ms reads as 10000000, and
  // both clocks move together when AdvanceUI steps.
  QVTime::SetClockForTesting([] { return QVWin32NowMSForTesting() * 10000u; });
  ASSERT_TRUE(QVCreateTimerService());
}

void RendererTest::TearDown() { QVStopTimerServiceForTesting(); }

QVFontManager& RendererTest::ProcessFonts() {
  // Built at the first call and kept until the program ends, so all tests of the process share it,
  // along with whatever they load into it.
  static QVFontManager fonts;
  return fonts;
}

RendererTestProject& RendererTest::MakeProject(const RendererProjectOptions& options) {
  // The new project is built before the old one is destroyed; references from an earlier call are
  // dangling after that.
  m_project = std::make_unique<RendererTestProject>(TempDir(), AssetsDir(), options);
  return *m_project;
}

std::unique_ptr<QVTNVideoRenderer> RendererTest::MakeRenderer(RendererTestProject& project,
                                                             int windowWidth, int windowHeight) {
  HWND window = CreateRendererWindow(windowWidth, windowHeight);
  // The callback object is passed twice, filling two parameters, so calls of both kinds land in
  // one log in order. It, the DOM host and the fonts are the fixture's, and the context is the
  // project's: the renderer should go before them.
  return std::make_unique<QVTNVideoRenderer>(
      project.Context(), QVRect(), static_cast<uint32_t>(windowWidth),
      static_cast<uint32_t>(windowHeight), m_callback, &m_callback, window, m_domHost,
      m_fontManager);
}

void RendererTest::PumpUI() {
  // Takes what is queued and returns once the queue is empty, without waiting. Messages posted by
  // a handler meanwhile are dispatched too.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Moves the clock in steps of at most 67 ms and pumps after each: 200 ms becomes 67, 67 and 66.
// One large jump would leave a single pump for everything due in between. With 0 it just pumps
// once.
void RendererTest::AdvanceUI(uint64_t ms) {
  constexpr uint64_t kStepMS = 67;
  PumpUI();
  while (ms > 0) {
    const uint64_t step = std::min(ms, kStepMS);
    QVWin32AdvanceClockForTesting(step);
    PumpUI();
    ms -= step;
  }
}

}  // namespace qvtest
