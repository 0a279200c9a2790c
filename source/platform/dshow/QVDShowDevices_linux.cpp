// The machine's own capture devices: V4L2 cameras (/dev/video*) with their discrete modes,
// ALSA capture devices of the sound cards as /proc/asound/pcm lists them ("hw:C,D", the
// names the mixer volume works with), and the named capture PCMs of the ALSA configuration
// (a user's .asoundrc or ALSA_CONFIG_PATH).
#include "QVDShowDevices.h"

#include "QVString.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Closes the descriptor at the end of its scope. Copying is forbidden because a second close could
// hit a number the system has since given to another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) {
      close(m_fd);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// A signal can interrupt a driver call before it did its work, so EINTR repeats it; other errors
// go back to the caller with errno intact.
int Ioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

// The subtype and bit count of a V4L2 pixel format, or false for one we do not name.
bool SubtypeOf(uint32_t pixelFormat, GUID* subtype, int* bitCount) {
  // The bit counts are averages per pixel: the 4:2:0 formats store 8 bits of luma and share 4 bits
  // of chroma, hence 12. V4L2's BGR24 maps to RGB24 because DirectShow's RGB24 also keeps blue in
  // the first byte.
  switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV: *subtype = FourCCSubtype("YUY2"); *bitCount = 16; return true;
    case V4L2_PIX_FMT_UYVY: *subtype = FourCCSubtype("UYVY"); *bitCount = 16; return true;
    case V4L2_PIX_FMT_YVYU: *subtype = FourCCSubtype("YVYU"); *bitCount = 16; return true;
    case V4L2_PIX_FMT_YUV420: *subtype = FourCCSubtype("I420"); *bitCount = 12; return true;
    case V4L2_PIX_FMT_YVU420: *subtype = FourCCSubtype("YV12"); *bitCount = 12; return true;
    case V4L2_PIX_FMT_NV12: *subtype = FourCCSubtype("NV12"); *bitCount = 12; return true;
    case V4L2_PIX_FMT_MJPEG: *subtype = FourCCSubtype("MJPG"); *bitCount = 24; return true;
    case V4L2_PIX_FMT_BGR24: *subtype = MEDIASUBTYPE_RGB24; *bitCount = 24; return true;
    default: return false;
  }
}

// Adds one capability for each pair of frame size and frame interval the driver lists for this
// pixel format. A format without a subtype adds nothing.
void AddModes(int fd, uint32_t pixelFormat, QVDShowPinDescription* pin) {
  GUID subtype;
  int bitCount;
  if (!SubtypeOf(pixelFormat, &subtype, &bitCount)) {
    return;
  }
  v4l2_frmsizeenum size{};
  size.pixel_format = pixelFormat;
  // V4L2 enumerations have no count: the index goes up until the driver refuses it, and that
  // failure is the normal end of the loop.
  for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
    // A stepwise or continuous answer describes a whole range in one entry, so there is no list of
    // sizes to walk.
    if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
      break;
    }
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = size.discrete.width;
    interval.height = size.discrete.height;
    for (interval.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0;
         ++interval.index) {
      // The zero check protects the division below.
      if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE || interval.discrete.denominator == 0) {
        break;
      }
      // Converts seconds as a fraction into units of 100 ns: an interval of 1/30 gives 1 *
      // 10000000 / 30 = 333333. The cast comes first so that the product is formed in 64 bits.
      const REFERENCE_TIME duration = static_cast<REFERENCE_TIME>(interval.discrete.numerator) *
                                      10000000 / interval.discrete.denominator;
      QVDShowCapabilityEntry entry;
      entry.type = QVDShowMediaTypeValue::Video(subtype, static_cast<int>(size.discrete.width),
                                                static_cast<int>(size.discrete.height), bitCount,
                                                duration);
      pin->capabilities.push_back(std::move(entry));
    }
  }
}

}  // namespace

// Opens each /dev/video* node, keeps those that can capture video and lists their modes on a
// single pin. A node that cannot be opened or queried is passed over. A camera with no mode that
// AddModes can name is still returned, with an empty capability list.
std::vector<QVDShowDeviceDescription> QVDShowDevices::ProbeV4L2Cameras() {
  std::vector<std::string> nodes;
  std::error_code error;
  // With the error_code argument, a /dev that cannot be opened gives an empty loop and not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) == 0) {
      nodes.push_back(entry.path().string());
    }
  }
  // Directory order is unspecified, so sorting keeps the enumeration order stable between calls.
  // It compares text: video10 comes before video2.
  std::sort(nodes.begin(), nodes.end());
  std::vector<QVDShowDeviceDescription> devices;
  for (const std::string& node : nodes) {
    FileDescriptor fd(open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    v4l2_capability caps{};
    if (fd.Get() < 0 || Ioctl(fd.Get(), VIDIOC_QUERYCAP, &caps) != 0) {
      continue;
    }
    // `capabilities` covers the whole physical device and `device_caps` just the opened node. One
    // camera often has several nodes, so the node's own flags decide when the driver fills them
    // in.
    const uint32_t capabilities =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
      continue;  // metadata nodes and outputs
    }
    QVDShowDeviceDescription device;
    device.source = QVDShowDeviceSource::kV4L2;
    device.devicePath = node;
    device.friendlyName = QVString(reinterpret_cast<const char*>(caps.card)).GetUTF16String();
    device.description = QVString(reinterpret_cast<const char*>(caps.driver)).GetUTF16String();
    QVDShowPinDescription pin;
    pin.category = PIN_CATEGORY_CAPTURE;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; Ioctl(fd.Get(), VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
      AddModes(fd.Get(), format.pixelformat, &pin);
    }
    device.pins.push_back(std::move(pin));
    devices.push_back(std::move(device));
  }
  return devices;
}

namespace {

// A microphone of ALSA: PCM at 44,100 and 48,000 Hz, 16 bits, 2 channels; the long form
// DirectSound lists is the name with the ALSA device.
QVDShowDeviceDescription AlsaMicrophone(const std::string& name, const std::string& pcm) {
  QVDShowDeviceDescription device;
  device.source = QVDShowDeviceSource::kALSA;
  device.devicePath = pcm;
  device.friendlyName = QVString(name).GetUTF16String();
  device.description = *device.friendlyName + u" (" + QVString(pcm).GetUTF16String() + u")";
  QVDShowPinDescription pin;
  pin.category = PIN_CATEGORY_CAPTURE;
  for (const DWORD rate : {44100u, 48000u}) {
    QVDShowCapabilityEntry entry;
    entry.type = QVDShowMediaTypeValue::Audio(rate, 16, 2);
    pin.capabilities.push_back(std::move(entry));
  }
  device.pins.push_back(std::move(pin));
  return device;
}

// The configuration's own capture PCMs: those named without arguments (the cards' derived
// forms such as "plughw:CARD=…" are left to the card list), "null" left out.
void AddConfiguredPcms(std::vector<QVDShowDeviceDescription>* devices) {
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) {
    return;
  }
  for (void** hint = hints; *hint != nullptr; ++hint) {
    // ALSA allocates each of these strings and returns null for a missing one. The caller frees
    // them, and free() accepts null, so they are released on every pass whether or not the entry
    // was used.
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* text = snd_device_name_get_hint(*hint, "DESC");
    char* direction = snd_device_name_get_hint(*hint, "IOID");
    const std::string pcm = name ? name : "";
    // ALSA leaves out IOID for a PCM that works in both directions, so a missing value counts as
    // capture.
    const bool capture = direction == nullptr || std::string(direction) == "Input";
    if (capture && !pcm.empty() && pcm != "null" && pcm.find(':') == std::string::npos) {
      std::string label = text ? text : "";
      // DESC may span several lines and the first serves as the name. Without a line break find()
      // returns npos, and substr then keeps the whole text.
      label = label.substr(0, label.find('\n'));
      devices->push_back(AlsaMicrophone(label.empty() ? pcm : label, pcm));
    }
    free(name);
    free(text);
    free(direction);
  }
  snd_device_name_free_hint(hints);
}

}  // namespace

// Lists the sound cards' devices first, then the PCMs of the configuration. Without
// /proc/asound/pcm the first loop does not run and the configured ones remain.
std::vector<QVDShowDeviceDescription> QVDShowDevices::ProbeALSACaptureDevices() {
  // Lines like "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1".
  std::vector<QVDShowDeviceDescription> devices;
  std::ifstream pcm("/proc/asound/pcm");
  std::string line;
  while (std::getline(pcm, line)) {
    // The length check keeps the fixed-position substr calls below inside the line; substr throws
    // when its start lies past the end.
    if (line.find("capture") == std::string::npos || line.size() < 6) {
      continue;
    }
    const int card = std::atoi(line.substr(0, 2).c_str());
    const int number = std::atoi(line.substr(3, 2).c_str());
    // In the sample line ": " is at 5 and " : " at 20, so the name starts at 7 and has 20 - 5 - 2
    // = 13 characters, "ALC892 Analog". The two numbers in front give "hw:0,0". If the first
    // search fails, npos + 2 wraps round to 1, which is a valid start for the second, and the
    // check after it drops the line.
    const size_t nameStart = line.find(": ");
    const size_t nameEnd = line.find(" : ", nameStart + 2);
    if (nameStart == std::string::npos || nameEnd == std::string::npos) {
      continue;
    }
    devices.push_back(AlsaMicrophone(line.substr(nameStart + 2, nameEnd - nameStart - 2),
                                     "hw:" + std::to_string(card) + "," + std::to_string(number)));
  }
  AddConfiguredPcms(&devices);
  return devices;
}
