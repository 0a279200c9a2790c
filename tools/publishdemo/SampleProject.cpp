/*
 * Builds a small project on disk that can be published without a real recording. The constructor
 * does all the work in order: it fills a context from the options, writes the media unless usable
 * files are to be kept, and saves the project last. The media are two MP4 tracks and a WAV file,
 * computed from frame and sample numbers alone, so equal options give equal input. The path
 * methods are used for writing, for the reuse check and for the publish target, which keeps these
 * in step.
 */
#include "SampleProject.h"

#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"

#include "QVH264VideoSettings.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4Writer.h"
#include "QVRDMP4Encoder.h"

#include "QVFile.h"
#include "QVPath.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace publishdemo {

namespace fs = std::filesystem;

namespace {

// Stores one pixel as blue, green, red and an opaque alpha, the reverse of the argument order.
void Put(unsigned char* p, int red, int green, int blue) {
  p[0] = static_cast<unsigned char>(blue);
  p[1] = static_cast<unsigned char>(green);
  p[2] = static_cast<unsigned char>(red);
  p[3] = 255;
}

// Writes `frames` pictures through the writer (32 bits a pixel, top row first).
void WriteTrack(QVMP4Writer& writer, const fs::path& file, QVUINTSize size, double frameRate,
                int frames,
                std::vector<unsigned char> (*picture)(int width, int height, int frame)) {
  fs::create_directories(file.parent_path());
  QVH264VideoSettings video;
  video.m_width = static_cast<int32_t>(size.width);
  video.m_height = static_cast<int32_t>(size.height);
  video.m_frameRate = frameRate;
  // The frame rate cut to a whole number, the same step at which the loop below asks for a key
  // frame: 29.97 gives 29. The rate must be at least 1, because the loop divides by this number.
  video.m_keyFrameInterval = static_cast<int32_t>(frameRate);
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = QVString(file.string());
  if (writer.BeginWriting(&video, nullptr, &muxer) != kQVErrSuccess) {
    throw std::runtime_error("cannot begin " + file.string());
  }
  for (int i = 0; i < frames; ++i) {
    std::vector<unsigned char> pixels =
        picture(static_cast<int>(size.width), static_cast<int>(size.height), i);
    // Time in units of 100 ns, worked out from the frame number instead of added up, so rounding
    // errors don't accumulate. At 30 frames a second the times are 0, 333333, 666667 and 1000000.
    const auto time = static_cast<uint64_t>(std::llround(i * 10000000.0 / frameRate));
    if (writer.WriteVideoSample(pixels.data(), static_cast<int32_t>(size.width), 32, time,
                                i % static_cast<int>(frameRate) == 0) != kQVErrSuccess) {
      throw std::runtime_error("cannot write " + file.string());
    }
  }
  if (writer.EndWriting() != kQVErrSuccess) {
    throw std::runtime_error("cannot finish " + file.string());
  }
}

// Lowest byte first, whatever the machine's own order: 44100 (0xAC44) in 4 bytes becomes 44 AC 00
// 00.
void WriteLittleEndian(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 16-bit stereo PCM at 44.1 kHz: a soft tone whose pitch steps every second.
void WriteTone(const fs::path& file, int durationMS) {
  fs::create_directories(file.parent_path());
  // A frame is one sample for each of the two channels, 4 bytes together; 1500 ms make 66150
  // frames. The product is taken in 64 bits because 32 signed bits would overflow from 48,696 ms
  // on.
  const uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(durationMS) * 44100 / 1000);
  std::ofstream out(file, std::ios::binary);
  out.write("RIFF", 4);
  // The size of all that follows this field: 36 bytes of header and the samples. For 66150 frames
  // that is 264636.
  WriteLittleEndian(out, 36 + frames * 4, 4);
  out.write("WAVEfmt ", 8);
  WriteLittleEndian(out, 16, 4);
  WriteLittleEndian(out, 1, 2);  // PCM
  WriteLittleEndian(out, 2, 2);
  WriteLittleEndian(out, 44100, 4);
  WriteLittleEndian(out, 44100 * 4, 4);
  WriteLittleEndian(out, 4, 2);
  WriteLittleEndian(out, 16, 2);
  out.write("data", 4);
  WriteLittleEndian(out, frames * 4, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    // The pitch goes 330, 385, 440, 495 Hz and then starts again. As these are whole numbers, each
    // second ends on a full cycle and the steps make no click.
    const double pitch = 330.0 + 55.0 * static_cast<double>((i / 44100) % 4);
    const auto sample = static_cast<int16_t>(6000 * std::sin(2 * M_PI * pitch * i / 44100.0));
    WriteLittleEndian(out, static_cast<uint16_t>(sample), 2);
    WriteLittleEndian(out, static_cast<uint16_t>(sample), 2);
  }
  // A failed open or write leaves the stream in its failed state, so one check after the loop
  // covers them.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

SampleProject::SampleProject(const fs::path& folder, const std::string& name,
                             const SampleProjectOptions& options, bool reuseMedia)
    : m_options(options), m_folder(folder / name) {
  fs::create_directories(m_folder);
  m_context = std::make_unique<QVTNContext>(m_beaconry, m_cmdOptions, "en_US", kQVTNAppModeUI,
                                            kQVTNAppTypeStandalone);
  QVTNContext& context = *m_context;
  context.SetProjectFolder(QVFile(QVPath(m_folder.string())));
  context.SetPublishFolder(QVFile(QVPath((folder / "Published").string())));
  // Output() derives its path from m_folder, which the initializer list has already set. With
  // folder "demo" and name "a", the project lies in demo/a and its target is demo/Published/a.mp4.
  context.SetCurrentPublishContentFile(QVFile(QVPath(Output().string())));
  context.SetProjectVideoSize(options.projectSize);
  context.SetPublishFPS(options.publishFPS);
  context.SetHasPresentation(true);
  context.SetHasPresenter(true);
  context.SetPresenterVideoCaptureFormat(kQVVideoResourceTypeMP4);
  context.SetPresentationVideoSize(options.presentationSize);
  context.SetPresenterVideoSize(options.presenterSize);
  QVTNBrandingInfo& branding = context.GetBrandingInfoRW();
  // Both brand videos are switched off, as the sample writes no media for them.
  branding.m_beginBrandVideo.m_on = false;
  branding.m_endBrandVideo.m_on = false;

  // One clip spans the whole duration. Its recording number 1 matches the 1 in the media names
  // below and the count of one sub-recording, so these change together.
  QVTNClipEntry clip;
  clip.m_clipType = kClipTypeRecording;
  clip.videoTimeFromMS = 0;
  clip.videoTimeToMS = options.durationMS;
  clip.recordingNumber = 1;
  context.GetClipsManager().GetEntries().push_back(clip);
  context.SetSubRecordingCount(1);
  context.SetProjectDuration(static_cast<unsigned>(options.durationMS));

  // The managers take over whole sets, so each is built first and then moved in. Empty options
  // give empty sets.
  auto switchOvers = std::make_unique<QVTNSwitchOverEntrySet>();
  for (const auto& entry : options.switchOvers) {
    switchOvers->insert(
        QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(entry.first), entry.second));
  }
  context.GetSwitchOversManager().SetEntries(std::move(switchOvers));
  auto trims = std::make_unique<QVTNTrimEntrySet>();
  for (const auto& trim : options.trims) trims->insert(QVTNTrimEntry(trim.first, trim.second));
  context.GetTrimsManager().SetEntries(std::move(trims));

  // One missing file makes all three be written again. Only their presence is checked, so reuse
  // expects the same sizes, frame rate and duration as when they were made.
  const bool mediaThere = fs::exists(PresentationVideo()) && fs::exists(PresenterVideo()) &&
                          fs::exists(Sound());
  if (!reuseMedia || !mediaThere) WriteMedia();
  // Saved even when the media are reused, since the trims, switch-overs or publish settings may
  // differ this time.
  QVTNProjectSaver(context).Save();
}

SampleProject::~SampleProject() = default;

fs::path SampleProject::PresentationVideo() const {
  return m_folder / "mt" / "presentation_video1" / "SubRecordingVideo.mp4";
}

fs::path SampleProject::PresenterVideo() const { return m_folder / "mt" / "presenter_video1.mp4"; }

fs::path SampleProject::Sound() const {
  return m_folder / "mt" / "presentation_video1" / "SubAudioData.wav";
}

fs::path SampleProject::Output() const {
  return m_folder.parent_path() / "Published" / (m_folder.filename().string() + ".mp4");
}

void SampleProject::WriteMedia() {
  // Rounded up so that the pictures cover the full duration: 1001 ms at 30 frames a second is
  // 30.03, which gives 31 frames.
  const int frames = static_cast<int>(
      std::ceil(m_options.durationMS * m_options.sourceFrameRate / 1000.0));
  QVRDMP4Encoder screen(true, false, false);
  WriteTrack(screen, PresentationVideo(), m_options.presentationSize, m_options.sourceFrameRate,
             frames, &PresentationPicture);
  QVMP4Writer camera(true, false, false);
  WriteTrack(camera, PresenterVideo(), m_options.presenterSize, m_options.sourceFrameRate, frames,
             &PresenterPicture);
  WriteTone(Sound(), m_options.durationMS);
}

// The background colour changes every 45 frames and repeats after 180. A white bar moves 4 pixels
// a frame and starts again at the left edge: at width 1280, frame 320 puts it back at 0. This
// makes both cuts and steady motion visible in the result.
std::vector<unsigned char> SampleProject::PresentationPicture(int width, int height, int frame) {
  static const int kSlides[4][3] = {{40, 90, 210}, {230, 160, 40}, {60, 170, 120}, {170, 60, 90}};
  const int* slide = kSlides[(frame / 45) % 4];
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  const int bar = (frame * 4) % width;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      // Tested first, so the band in the top sixth covers the bar.
      if (y < height / 6) {
        Put(p, 250, 250, 250);  // the slide's title band
      } else if (std::abs(x - bar) < width / 40) {
        Put(p, 255, 255, 255);
      } else {
        Put(p, slide[0] + (y * 30) / height, slide[1], slide[2] + (x * 30) / width);
      }
    }
  }
  return pixels;
}

// A disc on a sloping colour background stands in for the presenter. Its centre swings a quarter
// of the width and a sixth of the height around the middle. With a radius of a quarter of the
// height it stays inside the picture as long as the width is no less than the height.
std::vector<unsigned char> SampleProject::PresenterPicture(int width, int height, int frame) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  const double cx = width / 2.0 + width / 4.0 * std::sin(frame / 10.0);
  const double cy = height / 2.0 + height / 6.0 * std::cos(frame / 13.0);
  const double radius = height / 4.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      const bool disc = std::hypot(x - cx, y - cy) < radius;
      if (disc) {
        Put(p, 240, 200, 150);
      } else {
        Put(p, 50 + (x * 40) / width, 110, 80 + (y * 60) / height);
      }
    }
  }
  return pixels;
}

}  // namespace publishdemo
