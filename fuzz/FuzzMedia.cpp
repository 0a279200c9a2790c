/*
 * Produces the small media files the fuzz targets open: an MP4, a recording with mouse and
 * control-key side data, and a WMV taken from a simulated camera. The MP4 and the recording share
 * the same generated frames and settings, and each writer returns false when a step fails.
 * InChildProcess can run such a writer in a forked process, so that threads and global state it
 * creates end with the child.
 */
#include "FuzzMedia.h"

#include "QVEncoderParams.h"
#include "QVCaptureQuality.h"
#include "QVWMVCameraEncoder.h"

#include "QVAACAudioSettings.h"
#include "QVH264VideoSettings.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4Writer.h"
#include "QVRDMP4Encoder.h"

#include "QVDShowDevices.h"
#include "QVDShowTesting.h"
#include "dshow.h"

#include "QVCameraDeviceCapability.h"
#include "QVIntRect.h"
#include "QVPoint.h"
#include "QVString.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavutil/cpu.h>
}

namespace qvfuzz {
namespace {

// A gradient that moves with the frame number, 32 bits a pixel.
std::vector<uint8_t> Frame(int number) {
  std::vector<uint8_t> frame(static_cast<size_t>(kMediaWidth) * kMediaHeight * 4);
  for (int y = 0; y < kMediaHeight; ++y) {
    for (int x = 0; x < kMediaWidth; ++x) {
      uint8_t* pixel = &frame[(static_cast<size_t>(y) * kMediaWidth + x) * 4];
      // The casts keep the low eight bits, so a channel wraps instead of saturating: a sum of 260
      // is stored as 4.
      pixel[0] = static_cast<uint8_t>(x * 4 + number * 20);
      pixel[1] = static_cast<uint8_t>(y * 7);
      pixel[2] = static_cast<uint8_t>(number * 30);
      pixel[3] = 255;
    }
  }
  return frame;
}

QVH264VideoSettings Video(int keyInterval) {
  QVH264VideoSettings video;
  video.m_width = kMediaWidth;
  video.m_height = kMediaHeight;
  video.m_frameRate = 10.0;
  video.m_keyFrameInterval = keyInterval;
  return video;
}

QVMP4MuxerSettings Muxer(const std::string& path) {
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = QVString(path);
  return muxer;
}

}  // namespace

// Makes FFmpeg count one processor, so codecs that choose their thread count from it start no
// extra ones. It has to run before a decoder is opened.
void UseOneDecodingThread() { av_cpu_force_count(1); }

bool InChildProcess(const std::function<bool()>& work) {
  // Output still buffered would be copied into the child by fork and could then be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  // _exit skips exit handlers, so the child can't run the parent's RemoveHome and delete the home
  // both share.
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  // A child killed by a signal counts as a failure, just like one that returns a non-zero code.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteTinyMP4(const std::string& path, bool unevenTimes, double audioSeconds, int frames) {
  const bool withAudio = audioSeconds > 0.0;
  QVMP4Writer writer(true, false, withAudio);
  QVH264VideoSettings video = Video(4);
  QVMP4MuxerSettings muxer = Muxer(path);
  QVAACAudioSettings audio;
  if (writer.BeginWriting(&video, withAudio ? &audio : nullptr, &muxer) != kQVErrSuccess) {
    return false;
  }
  // Slots are tenths of a second, in units of 100 ns. With uneven times frame 2 lands in slot 3,
  // time 3000000. Frame 7 takes slot 11 and frame 8 takes 8 + 4 = 12, so times keep rising past
  // the table's end.
  const int unevenSlots[] = {0, 1, 3, 4, 5, 8, 9, 11};
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> frame = Frame(i);
    const int slot = unevenTimes && i < 8 ? unevenSlots[i] : (unevenTimes ? i + 4 : i);
    const uint64_t time = static_cast<uint64_t>(slot) * 1000000;
    if (writer.WriteVideoSample(frame.data(), kMediaWidth, 32, time, false) != kQVErrSuccess) {
      return false;
    }
  }
  if (withAudio) {
    // Counts stereo pairs, not video frames: 0.5 seconds give 22050 pairs, 44100 samples and 88200
    // bytes. Both channels carry the same 440 Hz tone.
    const int frames = static_cast<int>(audioSeconds * 44100);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      pcm[2 * i] = pcm[2 * i + 1] =
          static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265358979 * 440 / 44100));
    }
    if (writer.WriteAudioSample(reinterpret_cast<unsigned char*>(pcm.data()),
                                static_cast<uint32_t>(pcm.size() * sizeof(int16_t)),
                                1.0f) != kQVErrSuccess) {
      return false;
    }
  }
  return writer.EndWriting() == kQVErrSuccess;
}

bool WriteTinyRecording(const std::string& folder, int frames) {
  std::filesystem::create_directories(folder);
  QVRDMP4Encoder encoder(true, false, false);
  QVH264VideoSettings video = Video(3);
  QVMP4MuxerSettings muxer = Muxer(folder + "/SubRecordingVideo.mp4");
  if (encoder.BeginWriting(&video, nullptr, &muxer) != kQVErrSuccess) return false;
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> frame = Frame(i);
    // The last argument is true for frames 0, 3, 6 and so on, in step with the interval of 3
    // passed to Video.
    if (encoder.WriteVideoSample(frame.data(), kMediaWidth, 32, i * 1000000ull, i % 3 == 0) !=
        kQVErrSuccess) {
      return false;
    }
  }
  // 4 by 4 pixels at 4 bytes each, 64 bytes, which matches the 4 by 4 rectangles passed below.
  std::vector<uint8_t> cursor(4 * 4 * 4, 0x11);
  // The chain stops at the first sample that fails, and the later ones are then not written.
  const bool written =
      encoder.WriteMouseDataSample(cursor.data(), static_cast<uint32_t>(cursor.size()), 32,
                                   1000000, QVIntRect(10, 20, 14, 24), QVPoint(1.0, 2.0),
                                   kQVMouseButtonNone, 0, 1) == kQVErrSuccess &&
      encoder.WriteMouseDataSample(cursor.data(), static_cast<uint32_t>(cursor.size()), 32,
                                   4000000, QVIntRect(30, 10, 34, 14), QVPoint(1.0, 2.0),
                                   kQVMouseButtonLeft, 1, 1) == kQVErrSuccess &&
      encoder.WriteCtrlKeyDataSample(1, 2000000) == kQVErrSuccess &&
      encoder.WriteCtrlKeyDataSample(0, 5000000) == kQVErrSuccess;
  // EndWriting stands on the left so that it runs even when a side-data sample failed.
  return encoder.EndWriting() == kQVErrSuccess && written;
}

bool WriteTinyWMV(const std::string& path) {
  // This switch and the device list below are global to the process, which is why both are reset
  // before returning.
  QVDShowTesting::SetUnpacedStreamingForTesting(true);
  QVDShowDeviceDescription camera;
  camera.friendlyName = u"cam";
  QVDShowPinDescription pin;
  pin.name = u"Capture";
  pin.category = PIN_CATEGORY_CAPTURE;
  QVDShowCapabilityEntry mode;
  // The frame interval of 1000000 units of 100 ns is 10 frames a second. Size, format and rate
  // must agree with the capability requested further down, and the friendly name with the "cam"
  // given to the encoder.
  mode.type = QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, kMediaWidth, kMediaHeight, 24,
                                           1000000);
  pin.capabilities.push_back(mode);
  camera.pins.push_back(pin);
  camera.frameLimit = 6;
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {camera});

  QVCameraDeviceCapability capability;
  capability.m_type = QVCameraDeviceCapability::kRGB24;
  capability.m_width = kMediaWidth;
  capability.m_height = kMediaHeight;
  capability.m_fps = 10;
  QVEncoderParams params;
  QVCaptureQuality quality;
  QVWMVCameraEncoder encoder(QVString(path), QVString(), QVString("cam"), capability, QVString(),
                             params, nullptr, quality, false, u"");
  encoder.ReadyForCapture();
  encoder.Start();
  auto events = QueryInterface<IMediaEventEx>(encoder.GetGraph());
  long code = 0;
  // -1 waits without a timeout, so the call relies on the simulated stream coming to an end.
  if (events) events->WaitForCompletion(-1, &code);
  encoder.Stop();
  QVDShowTesting::ResetForTesting();
  QVDShowDevices::ResetForTesting();
  // No result of the encoder's calls is checked above, so a non-empty file is the only sign of
  // success.
  return std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
}

}  // namespace qvfuzz

