// The video renderer's test bench: a project folder whose two tracks are written by the
// project's own writers (a screen recording for the presentation, an MP4 camera file for the
// presenter), its media manifests and project manifest, the real project context over it,
// recording doubles of the renderer's callback and of the UI's DOM host communicator, a
// graphics window, and a fixture that runs the UI timers on the Win32 layer's manual clock.
//
// Every source picture is one flat colour per track with a white square in its top-left
// corner and its frame number painted as eight bars (bit 7 on the left; white 1, black 0)
// across its bottom quarter, so a read-back pixel tells the track, its orientation and its
// time.
#pragma once

#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "renderer/QVTNVideoRenderer.h"

#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/compositing/QVFontManager.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "renderer/IQVTNVideoRendererCallback.h"
#include "TestHome.h"

#include "QVUINTSize.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct HWND__;

namespace qvtest {

// A track's colour, red, green and blue.
struct TrackColour {
  int red, green, blue;
};
constexpr TrackColour kPresentationColour{40, 90, 210};
constexpr TrackColour kPresenterColour{60, 190, 70};
constexpr TrackColour kBrandingColour{200, 70, 160};
// The quadrants of a picture when a project asks for them: top left, top right, bottom
// left, bottom right.
constexpr TrackColour kQuadrantColours[4] = {
    {220, 40, 40}, {40, 200, 60}, {40, 60, 220}, {230, 220, 40}};

// A source picture of the test bench: blue, green, red, alpha bytes, top row first.
std::vector<uint8_t> TrackPicture(const TrackColour& colour, int width, int height, int number);
// A picture of four flat quadrants in kQuadrantColours, the same bytes as TrackPicture's, so
// that a zoom or a pan shows in the output as a change of colour where the picture moved.
std::vector<uint8_t> QuadrantPicture(int width, int height);

// What a picture shows, read from `bytesPerPixel` (3 or 4) blue-green-red[-alpha] pixels
// with the top row first when `topRowFirst`.
struct TrackReading {
  bool colour = false;         // the centre has the track's colour
  bool markTopLeft = false;    // the white square is top left (and not top right)
  int number = -1;             // the painted frame number; -1 when unreadable
};
TrackReading ReadTrackPicture(const uint8_t* pixels, int width, int height, int bytesPerPixel,
                              bool topRowFirst, const TrackColour& colour);

struct RendererProjectOptions {
  QVUINTSize projectSize{320, 180};
  int sourceWidth = 160;
  int sourceHeight = 90;
  double frameRate = 10.0;   // of both recordings
  int recordingMS = 4000;    // the length of each recording (and of the timeline without branding)
  bool presentation = true;
  bool presenter = true;
  bool audio = true;         // a constant-level sound in the presentation recording
  bool presentationQuadrants = false;  // the presentation as QuadrantPicture, not TrackPicture
  bool presenterQuadrants = false;     // the presenter likewise
  // Branding clips before and after the recording (0: none); their pictures have the
  // branding colour.
  int beginBrandingMS = 0;
  int endBrandingMS = 0;
  // {type, time ms}; the default shows both tracks side by side from the start.
  std::vector<std::pair<int, int>> switchOvers{{2, 0}};
  // {start ms, duration ms}.
  std::vector<std::pair<int, int>> trims;
  // The project folder's name, which is also the project's name.
  std::string folderName = "Talk";
};

// The project folder "<folder>/<folderName>" with its media, manifests and context. Branding
// videos go into the assets folder; the publish output is "<folder>/Published/<folderName>.mp4"
// (the folder is not made).
class RendererTestProject {
 public:
  RendererTestProject(const std::filesystem::path& folder,
                      const std::filesystem::path& assetsFolder,
                      const RendererProjectOptions& options);
  ~RendererTestProject();
  RendererTestProject(const RendererTestProject&) = delete;
  RendererTestProject& operator=(const RendererTestProject&) = delete;

  QVTNContext& Context() { return *m_context; }
  const RendererProjectOptions& Options() const { return m_options; }
  std::filesystem::path Folder() const { return m_folder; }
  int DurationMS() const;
  // Replaces the timeline's trims or switch-overs ({start, duration} / {type, time}) in the
  // context (not on disk).
  void SetTrims(const std::vector<std::pair<int, int>>& trims);
  void SetSwitchOvers(const std::vector<std::pair<int, int>>& entries);
  // Writes the manifests again from the context.
  void Save();

 private:
  void WriteMedia();

  RendererProjectOptions m_options;
  std::filesystem::path m_folder;
  std::filesystem::path m_assetsFolder;
  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_cmdOptions;
  std::unique_ptr<QVTNContext> m_context;
};

// A thread-safe list of the calls a double received, one text each.
class CallLog {
 public:
  std::vector<std::string> Calls() const;
  // How many calls start with `prefix`.
  int Count(const std::string& prefix) const;
  void Clear();

 protected:
  void Add(const std::string& call);

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// Records every call of the renderer's callback and exception handler, one text each:
// "OnPlayheadChanged", "OnPanZoomEnabled(1,0)", "OnPublishFinished(0,1)",
// "OnPublishProgress(50)", "OnException(kQVErrorInternal)"; an exception with a detail
// adds it after the key: "OnException(kQVTNSaveFileError: write '...': ...)". Safe from
// any thread.
class RecordingRendererCallback : public IQVTNVideoRendererCallback,
                                  public IQVCustomExceptionHandler,
                                  public CallLog {
 public:
  void OnPlayheadChanged() override;
  void OnPlaybackFinished() override;
  void OnPublishFinished(bool cancelled, bool succeeded) override;
  void OnPublishProgress(int percent) override;
  void OnRendererEvent(int event) override;
  void OnPanZoomEnabled(bool presentation, bool presenter) override;
  void OnAudioReloaded() override;
  void OnUnknownException() override;
  void OnException(const QVTNException& exception) override;
};

// The UI bridge's communicator, recording each setter call as its name
// ("SetPresentationImageSize(160,90)", "SetPresenterImageBuffer", "SetPresentationPanZoom").
class RecordingDomHostCommunicator : public QVTNDOMHostObjectCommunicator, public CallLog {
 public:
  // Nobody to notify, no window and no context: the renderer alone talks to it.
  RecordingDomHostCommunicator() : QVTNDOMHostObjectCommunicator(nullptr, nullptr, nullptr) {}
  void SetPresentationImageSize(const int& width, const int& height) override;
  void SetPresentationImageBuffer(const unsigned char* buffer) override;
  void SetPresenterImageSize(const int& width, const int& height) override;
  void SetPresenterImageBuffer(const unsigned char* buffer) override;
  void SetPresentationPanZoom(const QVTNPanZoomEntry& entry) override;
  void SetPresenterPanZoom(const QVTNPanZoomEntry& entry) override;
};

// A Win32-layer window of the client size, for the renderer's graphics child window.
HWND__* CreateRendererWindow(int width, int height);

// Fixture of the renderer tests: the recording core's strings and seams as the controller
// sets them, no capture devices, the editing audio on the silent sink, the UI timer
// service on this thread, and the Win32 layer's manual clock driving both the UI timers
// and the foundation's clock (so the playback clock follows the ticks).
class RendererTest : public TestHome {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the project into the test's temporary folder.
  RendererTestProject& MakeProject(const RendererProjectOptions& options = {});
  // A renderer over the project in a window of the given client size.
  std::unique_ptr<QVTNVideoRenderer> MakeRenderer(RendererTestProject& project,
                                                  int windowWidth = 320, int windowHeight = 180);
  // Moves the manual clock by `ms` in steps of at most one playback period, running the UI
  // thread's due timers after each step.
  void AdvanceUI(uint64_t ms);
  // Runs whatever the UI thread's queue holds now (posted messages, due timers).
  static void PumpUI();

  RecordingRendererCallback m_callback;
  RecordingDomHostCommunicator m_domHost;
  // One for the process, as the application keeps one for its life and lends it to every
  // renderer: the fonts are read from the build's resources once, not for each case.
  QVFontManager& m_fontManager = ProcessFonts();
  std::unique_ptr<RendererTestProject> m_project;

 private:
  static QVFontManager& ProcessFonts();
};

}  // namespace qvtest
