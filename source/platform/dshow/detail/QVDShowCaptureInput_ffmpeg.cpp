// FFmpeg's inputs as capture devices: a camera through the "v4l2" device input in the
// connection's pixel format and size (the frame rate asked for; frames beyond it are
// dropped by the stream against the clock), or any other input format a device names.
#include "detail/QVDShowCaptureInput.h"

#include "QVDShowTesting.h"
#include "QVLogger.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// FFmpeg's name of a connection's pixel format; empty for one it has none for. MJPEG is
// named only for an input that reads compressed frames.
std::string PixelFormatName(const GUID& subtype, bool compressedInput) {
  // DirectShow's RGB subtypes lie in memory as blue, green, red, so they map to FFmpeg's bgr
  // names; the fourth byte of RGB32 is padding, hence bgr0.
  if (subtype == MEDIASUBTYPE_RGB24) return "bgr24";
  if (subtype == MEDIASUBTYPE_RGB32) return "bgr0";
  if (subtype == MEDIASUBTYPE_YUY2) return "yuyv422";
  if (subtype == FourCCSubtype("UYVY")) return "uyvy422";
  if (subtype == FourCCSubtype("YVYU")) return "yvyu422";
  if (subtype == MEDIASUBTYPE_I420) return "yuv420p";
  if (subtype == FourCCSubtype("NV12")) return "nv12";
  // For an input that isn't compressed, MJPG falls through to the empty name, which
  // QVDShowOpenFormatInput turns into EINVAL.
  if (subtype == MEDIASUBTYPE_MJPG && compressedInput) return "mjpeg";
  return "";
}

// FFmpeg polls this while it waits inside an open or a read, and a nonzero answer aborts the call.
// With a null stop flag nothing is ever interrupted.
int InterruptRequested(void* opaque) {
  const auto* stop = static_cast<const std::atomic<bool>*>(opaque);
  return stop != nullptr && stop->load() ? 1 : 0;
}

// AVERROR of an errno is its negative, so -19 gives back 19 (ENODEV). FFmpeg's own codes are
// four-character tags far below -4096; they have no errno and become EIO, except the end of the
// stream, which is 0.
int ErrnoOf(int averror) {
  if (averror == AVERROR_EOF) return 0;
  return averror < 0 && averror > -4096 ? -averror : EIO;
}

// Owns the opened context and one packet reused by each Read. The stop flag is only borrowed, and
// the context's interrupt callback points at it too, so it must outlive this object.
class QVDShowFormatInput : public QVDShowCaptureInput {
 public:
  QVDShowFormatInput(AVFormatContext* context, const std::atomic<bool>* stop)
      : m_context(context), m_stop(stop) {}
  ~QVDShowFormatInput() override {
    av_packet_free(&m_packet);
    avformat_close_input(&m_context);
  }

  bool Read(std::vector<BYTE>* data, int* error) override {
    if (m_packet == nullptr) m_packet = av_packet_alloc();
    for (;;) {
      // A failed packet allocation takes the same error path as a failed read and reports ENOMEM;
      // the next Read tries the allocation again.
      const int result = m_packet ? av_read_frame(m_context, m_packet) : AVERROR(ENOMEM);
      if (result == AVERROR(EAGAIN)) {
        // A device input with nothing yet.
        if (m_stop != nullptr && m_stop->load()) {
          *error = 0;
          return false;
        }
        // The context is non-blocking, so without this pause the loop would spin while the device
        // has nothing. It also keeps the check of the stop flag about 2 ms apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (result < 0) {
        *error = ErrnoOf(result);
        return false;
      }
      // The bytes must be copied before the unref, which gives up the packet's hold on its buffer.
      data->assign(m_packet->data, m_packet->data + m_packet->size);
      av_packet_unref(m_packet);
      return true;
    }
  }

 private:
  AVFormatContext* m_context;
  const std::atomic<bool>* m_stop;
  AVPacket* m_packet = nullptr;
};

}  // namespace

std::unique_ptr<QVDShowCaptureInput> QVDShowOpenFormatInput(const std::string& format,
                                                            const std::string& url,
                                                            const AM_MEDIA_TYPE& type,
                                                            const std::atomic<bool>* stop,
                                                            int* error) {
  // Must come before the lookup: device inputs such as v4l2 and lavfi are found by name only once
  // registered.
  avdevice_register_all();
  const AVInputFormat* input = av_find_input_format(format.c_str());
  if (input == nullptr) {
    QV_LOG("capture input: FFmpeg has no input format '%s'", format.c_str());
    *error = ENOSYS;
    return nullptr;
  }
  // Stays empty for a type that is neither video nor audio or whose format block is too short; the
  // input then opens with its own defaults.
  AVDictionary* options = nullptr;
  if (type.majortype == MEDIATYPE_Video && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const bool device = format == "v4l2";
    // The V4L2 input takes codecs; the MJPEG one (a test's camera over a FIFO) reads JPEG
    // pictures and ignores the pixel format.
    const std::string pixels = PixelFormatName(type.subtype, device || format == "mjpeg");
    if (pixels.empty()) {
      *error = EINVAL;  // a mode this path cannot ask for
      return nullptr;
    }
    av_dict_set(&options, device ? "input_format" : "pixel_format", pixels.c_str(), 0);
    // biHeight is negative for top-down pictures, so 640 by -480 asks for "640x480".
    const std::string size = std::to_string(info->bmiHeader.biWidth) + "x" +
                             std::to_string(std::abs(info->bmiHeader.biHeight));
    av_dict_set(&options, "video_size", size.c_str(), 0);
    if (info->AvgTimePerFrame > 0) {
      // AvgTimePerFrame counts units of 100 ns, 10000000 to the second: 333333 gives
      // "10000000/333333", about 30 frames a second, as a fraction without rounding. Zero leaves
      // the rate to the input.
      const std::string rate = "10000000/" + std::to_string(info->AvgTimePerFrame);
      av_dict_set(&options, "framerate", rate.c_str(), 0);
    }
  } else if (type.majortype == MEDIATYPE_Audio && type.cbFormat >= sizeof(WAVEFORMATEX)) {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    av_dict_set(&options, "sample_rate", std::to_string(wave->nSamplesPerSec).c_str(), 0);
    av_dict_set(&options, "ch_layout", wave->nChannels == 1 ? "mono" : "stereo", 0);
  }
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) {
    av_dict_free(&options);
    *error = ENOMEM;
    return nullptr;
  }
  // Makes av_read_frame return EAGAIN instead of waiting, which Read's loop relies on. The flag
  // and the callback are set before the open so that they hold during it as well.
  context->flags |= AVFMT_FLAG_NONBLOCK;
  context->interrupt_callback.callback = &InterruptRequested;
  context->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
  const int opened = avformat_open_input(&context, url.c_str(), input, &options);
  // The open leaves in the dictionary the options it did not use, so it is freed on success and
  // failure alike; a setting the input doesn't know is dropped without an error.
  av_dict_free(&options);
  // A failed avformat_open_input has already freed the context, so it isn't closed here. An end of
  // stream during the open would map to 0, which callers read as no error, so EIO replaces it.
  if (opened < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(opened, text, sizeof(text));
    QV_LOG("capture input: '%s' (%s) cannot be opened: %s", url.c_str(), format.c_str(), text);
    *error = ErrnoOf(opened) != 0 ? ErrnoOf(opened) : EIO;
    return nullptr;
  }
  return std::make_unique<QVDShowFormatInput>(context, stop);
}

std::unique_ptr<QVDShowCaptureInput> QVDShowOpenCaptureInput(const QVDShowDeviceDescription& device,
                                                             const AM_MEDIA_TYPE& type,
                                                             const std::atomic<bool>* stop,
                                                             int* error) {
  *error = QVDShowTesting::InjectedDeviceOpenError(device.devicePath);
  if (*error != 0) {
    return nullptr;
  }
  // A named input format wins over the device's source, so even a kALSA device goes through FFmpeg
  // when it names one.
  if (!device.inputFormat.empty()) {
    return QVDShowOpenFormatInput(device.inputFormat, device.devicePath, type, stop, error);
  }
  if (device.source == QVDShowDeviceSource::kV4L2) {
    return QVDShowOpenFormatInput("v4l2", device.devicePath, type, stop, error);
  }
  if (device.source == QVDShowDeviceSource::kALSA) {
    return QVDShowOpenAlsaInput(device.devicePath, type, stop, error);
  }
  *error = ENODEV;
  return nullptr;
}

// Picks the message key for a device that failed to open: only a camera's EBUSY is told apart, and
// for sound the errno makes no difference.
std::string QVDShowDeviceErrorKey(bool video, int error) {
  if (!video) {
    return "kQVTNNoMic";
  }
  return error == EBUSY ? "kQVTNCameraUsersByOtherApps" : "kQVTNNoCamera";
}
