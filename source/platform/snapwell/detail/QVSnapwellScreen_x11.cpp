// The X display's screen, grabbed through FFmpeg's x11grab device when a frame is due, with
// the user's pointer and control key read from Xlib. The only file of the recorder that
// sees libavdevice and Xlib (whose macros would clash with the Win32 layer's names).
#include "detail/QVSnapwellScreen.h"

#include "QVFFmpegHolders.h"

#include "QVLogger.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace snapwell {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHolder = std::unique_ptr<Display, DisplayCloser>;

bool KeyIsDown(const char keys[32], KeyCode code) {
  return code != 0 && (static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1;
}

class X11ScreenSource : public ScreenSource {
 public:
  X11ScreenSource(std::string url, DisplayHolder display, QVAVInputContextPtr grab,
                  int screenWidth, int screenHeight)
      : m_url(std::move(url)),
        m_display(std::move(display)),
        m_grab(std::move(grab)),
        m_packet(av_packet_alloc()),
        m_screenWidth(screenWidth),
        m_screenHeight(screenHeight),
        m_controlLeft(XKeysymToKeycode(m_display.get(), XK_Control_L)),
        m_controlRight(XKeysymToKeycode(m_display.get(), XK_Control_R)) {}

  bool Grab(uint64_t frameNumber, uint64_t /*captureNS100*/, std::vector<uint8_t>* screen) override {
    std::lock_guard<std::mutex> lock(m_grabMutex);
    if (!m_packet) {
      QV_LOG("Snapwell: no packet to grab the screen of '%s' into", m_url.c_str());
      return false;
    }
    av_packet_unref(m_packet.get());
    const int result = av_read_frame(m_grab.get(), m_packet.get());
    if (result < 0) {
      QV_LOG("Snapwell: grabbing frame %llu from the X display '%s' failed: %s",
             static_cast<unsigned long long>(frameNumber), m_url.c_str(),
             QVAVErrorText(result).c_str());
      return false;
    }
    // Rows may be padded; the packet holds whole rows of the grabbed size.
    const size_t rowBytes = static_cast<size_t>(m_screenWidth) * 4;
    const auto size = static_cast<size_t>(m_packet->size);
    const size_t stride = size / static_cast<size_t>(m_screenHeight);
    if (stride < rowBytes || stride * static_cast<size_t>(m_screenHeight) != size) {
      QV_LOG("Snapwell: the X display '%s' gave %zu bytes, not %dx%d pixels of 4 bytes",
             m_url.c_str(), size, m_screenWidth, m_screenHeight);
      return false;
    }
    screen->resize(rowBytes * static_cast<size_t>(m_screenHeight));
    for (int y = 0; y < m_screenHeight; ++y) {
      uint8_t* row = screen->data() + y * rowBytes;
      std::memcpy(row, m_packet->data + y * stride, rowBytes);
      // bgr0: the fourth byte is padding, not alpha.
      for (size_t i = 3; i < rowBytes; i += 4) {
        row[i] = 255;
      }
    }
    return true;
  }

  bool ReadInput(InputState* input) override {
    Display* display = m_display.get();
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // False when the pointer is on another screen of the display: then it is not on ours.
    input->hasPosition = XQueryPointer(display, DefaultRootWindow(display), &root, &child,
                                       &rootX, &rootY, &windowX, &windowY, &mask) == True;
    input->x = rootX;
    input->y = rootY;
    input->buttonDown = input->hasPosition && (mask & Button1Mask) != 0;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    input->ctrlDown = KeyIsDown(keys, m_controlLeft) || KeyIsDown(keys, m_controlRight);
    return true;
  }

 private:
  const std::string m_url;
  const DisplayHolder m_display;  // for the pointer and keys, used by the recording thread
  std::mutex m_grabMutex;         // guards m_grab and m_packet
  QVAVInputContextPtr m_grab;
  QVAVPacketPtr m_packet;
  const int m_screenWidth;
  const int m_screenHeight;
  const KeyCode m_controlLeft;
  const KeyCode m_controlRight;
};

}  // namespace

std::unique_ptr<ScreenSource> OpenX11ScreenSource(int screenWidth, int screenHeight,
                                                  bool* noDisplay) {
  *noDisplay = true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    return nullptr;
  }
  DisplayHolder display(XOpenDisplay(name));
  if (!display) {
    QV_LOG("Snapwell: the X display '%s' does not open; the synthetic screen is filmed", name);
    return nullptr;
  }
  *noDisplay = false;

  static std::once_flag registered;
  std::call_once(registered, [] { avdevice_register_all(); });
  const AVInputFormat* format = av_find_input_format("x11grab");
  // x11grab takes the display from its URL, not from DISPLAY.
  const std::string url = std::string(name) + "+0,0";
  if (!format) {
    QV_LOG("Snapwell: FFmpeg has no x11grab device to film the X display '%s'", url.c_str());
    return nullptr;
  }
  AVDictionary* options = nullptr;
  const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
  av_dict_set(&options, "video_size", size.c_str(), 0);
  // The recorder paces frames by its own clock and grabs one when it is due; at a rate this
  // high x11grab never holds a grab back to keep a pace of its own.
  av_dict_set(&options, "framerate", "1000", 0);
  // The pointer is recorded beside the video, not drawn into its pixels.
  av_dict_set(&options, "draw_mouse", "0", 0);
  AVFormatContext* context = nullptr;
  const int result = avformat_open_input(&context, url.c_str(), format, &options);
  av_dict_free(&options);
  if (result < 0) {
    QV_LOG("Snapwell: cannot grab the %s screen of the X display '%s': %s", size.c_str(),
           url.c_str(), QVAVErrorText(result).c_str());
    return nullptr;
  }
  QVAVInputContextPtr grab(context);
  const AVCodecParameters* stream =
      grab->nb_streams == 1 ? grab->streams[0]->codecpar : nullptr;
  if (!stream || stream->format != AV_PIX_FMT_BGR0 || stream->width != screenWidth ||
      stream->height != screenHeight) {
    const char* pixels =
        stream ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->format)) : nullptr;
    QV_LOG("Snapwell: the X display '%s' gives %s %dx%d pictures, not bgr0 %s", url.c_str(),
           pixels ? pixels : "unknown", stream ? stream->width : 0,
           stream ? stream->height : 0, size.c_str());
    return nullptr;
  }
  QV_LOG("Snapwell: filming the %s screen of the X display '%s'", size.c_str(), url.c_str());
  return std::make_unique<X11ScreenSource>(url, std::move(display), std::move(grab),
                                           screenWidth, screenHeight);
}

}  // namespace snapwell
