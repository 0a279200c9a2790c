// Capture filters of devices: pins as the device describes them (category, stream
// configuration, capability list) and a streaming thread per connected pin: for the
// synthetic devices one that makes a moving test picture, or a tone or a named sound file,
// at the connection's format, paced by the foundation's tick clock; for the machine's own
// devices one that delivers what the device captures, stamped by that clock.
#include "detail/QVDShowFilterBase.h"

#include "QVDShowTesting.h"
#include "detail/QVDShowCaptureInput.h"
#include "detail/QVDShowMicrophoneFile.h"
#include "detail/QVDShowVideoDecoder.h"

#include "QVCaptureStamp.h"
#include "QVLiveCapture.h"
#include "QVLogger.h"
#include "QVTime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace {

class QVDShowCapturePin : public QVDShowPin,
                          public IKsPropertySet,
                          public IAMStreamConfig,
                          public IAMBufferNegotiation {
 public:
  QVDShowCapturePin(QVDShowFilterBase* owner, const QVDShowPinDescription& description)
      : QVDShowPin(owner, description.name, PINDIR_OUTPUT), m_description(description) {
    for (const auto& entry : description.capabilities) {
      if (SUCCEEDED(entry.result) && !entry.nullType) {
        offeredTypes.push_back(entry.type);
      }
    }
  }

  bool OffersInterface(const std::type_info& iface) const override {
    if (iface == typeid(IKsPropertySet)) {
      return m_description.hasPropertySet;
    }
    if (iface == typeid(IAMStreamConfig) || iface == typeid(IAMBufferNegotiation)) {
      return m_description.hasStreamConfig;
    }
    return true;
  }

  HRESULT Get(const GUID& set, DWORD id, void*, DWORD, void* data, DWORD dataSize,
              DWORD* returned) override {
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) {
      return E_NOTIMPL;
    }
    if (FAILED(m_description.categoryResult)) {
      return m_description.categoryResult;
    }
    if (data == nullptr || dataSize < sizeof(GUID)) {
      return E_POINTER;
    }
    std::memcpy(data, &m_description.category, sizeof(GUID));
    if (returned != nullptr) {
      *returned = sizeof(GUID);
    }
    return S_OK;
  }

  HRESULT SetFormat(const AM_MEDIA_TYPE* type) override {
    if (type == nullptr) {
      return E_POINTER;
    }
    m_format.Assign(*type);
    m_hasFormat = true;
    return S_OK;
  }

  HRESULT GetFormat(AM_MEDIA_TYPE** type) override {
    const QVDShowMediaTypeValue* source = nullptr;
    if (IsConnected()) {
      source = &MediaType();
    } else if (m_hasFormat) {
      source = &m_format;
    } else if (!offeredTypes.empty()) {
      source = &offeredTypes.front();
    }
    if (source == nullptr) {
      return VFW_E_NOT_CONNECTED;
    }
    *type = source->CreateCopy();
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetNumberOfCapabilities(int* count, int* size) override {
    if (FAILED(m_description.countResult)) {
      return m_description.countResult;
    }
    *count = static_cast<int>(m_description.capabilities.size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
  }

  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE*) override {
    if (index < 0 || index >= static_cast<int>(m_description.capabilities.size())) {
      return S_FALSE;
    }
    const QVDShowCapabilityEntry& entry = m_description.capabilities[index];
    *type = nullptr;
    if (FAILED(entry.result)) {
      return entry.result;
    }
    if (!entry.nullType) {
      *type = entry.type.CreateCopy();
    }
    return S_OK;
  }

  HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override {
    const HRESULT injected = QVDShowTesting::InjectedFailure("SuggestAllocatorProperties");
    if (FAILED(injected)) {
      return injected;
    }
    m_allocator = *properties;
    QVDShowTesting::RecordCall("SuggestAllocatorProperties " + std::to_string(properties->cbBuffer));
    return S_OK;
  }

  HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override {
    *properties = m_allocator;
    return S_OK;
  }

 private:
  QVDShowPinDescription m_description;
  QVDShowMediaTypeValue m_format;
  bool m_hasFormat = false;
  ALLOCATOR_PROPERTIES m_allocator{-1, -1, -1, -1};
};

uint8_t ClampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// One pixel of BT.601 studio-range colour as blue, green, red, opaque.
void PutYUV(int y, int u, int v, uint8_t* out) {
  const int c = 298 * (y - 16);
  const int d = u - 128;
  const int e = v - 128;
  out[0] = ClampByte((c + 516 * d + 128) >> 8);
  out[1] = ClampByte((c - 100 * d - 208 * e + 128) >> 8);
  out[2] = ClampByte((c + 409 * e + 128) >> 8);
  out[3] = 0xFF;
}

// Packed 4:2:2: two pixels in four bytes, each with its own luma and both sharing the
// chroma; the offsets of the first luma, U and V in the four. Null for other formats.
struct PackedLayout {
  GUID subtype;
  size_t y, u, v;
};
const PackedLayout* PackedLayoutOf(const GUID& subtype) {
  static const PackedLayout kLayouts[] = {{MEDIASUBTYPE_YUY2, 0, 1, 3},
                                          {FourCCSubtype("YVYU"), 0, 3, 1},
                                          {FourCCSubtype("UYVY"), 1, 0, 2}};
  for (const PackedLayout& layout : kLayouts) {
    if (layout.subtype == subtype) return &layout;
  }
  return nullptr;
}

// A camera frame as the live view's picture: an MJPEG frame as it is, the other formats
// as 4-byte pixels, top row first.
bool LivePictureOf(const AM_MEDIA_TYPE& type, const std::vector<BYTE>& frame,
                   QVLivePicture* picture) {
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  const int width = info->bmiHeader.biWidth;
  const int height = std::abs(info->bmiHeader.biHeight);
  const size_t pixels = static_cast<size_t>(width) * height;
  if (type.subtype == MEDIASUBTYPE_MJPG) {
    picture->jpeg.assign(frame.begin(), frame.end());
    return !frame.empty();
  }
  picture->width = width;
  picture->height = height;
  picture->bgra.resize(pixels * 4);
  uint8_t* out = picture->bgra.data();
  if (type.subtype == MEDIASUBTYPE_RGB24 || type.subtype == MEDIASUBTYPE_RGB32) {
    const size_t bytes = type.subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
    if (frame.size() < pixels * bytes) return false;
    for (size_t i = 0; i < pixels; ++i) {
      std::memcpy(out + i * 4, frame.data() + i * bytes, 3);
      out[i * 4 + 3] = 0xFF;
    }
    return true;
  }
  if (const PackedLayout* layout = PackedLayoutOf(type.subtype)) {
    if (frame.size() < pixels * 2) return false;
    for (size_t i = 0; i < pixels; ++i) {
      const size_t pair = (i & ~static_cast<size_t>(1)) * 2;
      PutYUV(frame[pair + layout->y + (i & 1) * 2], frame[pair + layout->u], frame[pair + layout->v],
             out + i * 4);
    }
    return true;
  }
  // Planar 4:2:0: the luma plane, then the chroma at a quarter of its size: U and V planes
  // (V first in YV12), or NV12's one plane of U and V pairs.
  if (frame.size() < pixels * 3 / 2) return false;
  const BYTE* u = frame.data() + pixels;
  const BYTE* v = u + pixels / 4;
  size_t step = 1;
  if (type.subtype == FourCCSubtype("YV12")) {
    std::swap(u, v);
  } else if (type.subtype == FourCCSubtype("NV12")) {
    v = u + 1;
    step = 2;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t chroma = (static_cast<size_t>(y / 2) * (width / 2) + x / 2) * step;
      PutYUV(frame[static_cast<size_t>(y) * width + x], u[chroma], v[chroma],
             out + (static_cast<size_t>(y) * width + x) * 4);
    }
  }
  return true;
}

// A picture of the connection's format that shows black: a JPEG picture for MJPEG, else
// `frameBytes` long (from the pixels when the format leaves it 0), with YUV in studio range
// (luma 16, chroma at its middle); empty for a format it cannot make.
std::vector<BYTE> BlackPicture(const AM_MEDIA_TYPE& type, size_t frameBytes) {
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  const int width = info->bmiHeader.biWidth;
  const int height = std::abs(info->bmiHeader.biHeight);
  if (type.subtype == MEDIASUBTYPE_MJPG) {
    std::vector<BYTE> picture;
    const std::vector<BYTE> black(static_cast<size_t>(width) * height * 3, 0);
    if (!QVDShowEncodeMjpegFrame(black.data(), width, height, &picture)) {
      picture.clear();
    }
    return picture;
  }
  if (frameBytes == 0) {
    frameBytes = static_cast<size_t>(width) * height * info->bmiHeader.biBitCount / 8;
  }
  if (type.subtype == MEDIASUBTYPE_RGB24 || type.subtype == MEDIASUBTYPE_RGB32) {
    return std::vector<BYTE>(frameBytes, 0);
  }
  std::vector<BYTE> picture(frameBytes, 128);
  // Packed 4:2:2: luma every other byte from the first luma's offset.
  if (const PackedLayout* layout = PackedLayoutOf(type.subtype)) {
    for (size_t i = layout->y; i < frameBytes; i += 2) picture[i] = 16;
    return picture;
  }
  // Planar 4:2:0: the luma plane, two thirds of the picture, then chroma.
  if (type.subtype == MEDIASUBTYPE_I420 || type.subtype == FourCCSubtype("YV12") ||
      type.subtype == FourCCSubtype("NV12")) {
    std::fill(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(frameBytes / 3 * 2), 16);
    return picture;
  }
  return {};
}

// Hands a device's sample to the live view: a camera's frame a few times a second, every
// block's level of a 16-bit microphone.
void ShowLive(const AM_MEDIA_TYPE& type, const std::vector<BYTE>& sample) {
  if (type.majortype == MEDIATYPE_Video) {
    if (type.cbFormat < sizeof(VIDEOINFOHEADER) || !QVLivePictureDue(QVLiveSource::kCamera)) {
      return;
    }
    QVLivePicture picture;
    if (LivePictureOf(type, sample, &picture)) {
      QVLivePicturePublish(QVLiveSource::kCamera, std::move(picture));
    }
    return;
  }
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  if (type.cbFormat >= sizeof(WAVEFORMATEX) && wave->wBitsPerSample == 16) {
    QVLiveMicrophoneLevelPublish(reinterpret_cast<const int16_t*>(sample.data()),
                                 sample.size() / 2);
  }
}

// Makes the samples of one connected pin of a synthetic device. A sample leaves once its
// period has passed on the foundation's tick clock, counted from Start; a stop first
// delivers every sample already due, as a device hands over what it has captured, and a
// microphone then the part of the block it has recorded until the stop. A camera whose
// consumer falls behind the real clock drops the frames whose periods passed meanwhile, as
// a device overwrites its buffer: the frame it delivers is the one of the period just
// ended, never an old one stamped late. A microphone drops nothing (a device buffers its
// sound): late blocks leave at once, one after the other.
class QVDShowStream {
 public:
  virtual ~QVDShowStream() = default;
  // Starts the stream's thread; its samples are stamped from `originNS100`, the tick clock
  // when the graph ran.
  virtual void Start(uint64_t originNS100) = 0;
  // Ends the stream's thread, noting the clock when the stop came.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_stop) {
        m_stopNS100 = QVGetTickCountSinceAppStartTimeNS100();
      }
      m_stop = true;
      m_wake.notify_all();
    }
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }
  // Lets the device go once the graph stops.
  virtual void Close() {}

 protected:
  uint64_t m_stopNS100 = 0;  // the clock when Stop came; guarded by m_mutex
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::atomic<bool> m_stop{true};
  std::thread m_thread;
};

class QVDShowSyntheticStream : public QVDShowStream {
 public:
  // `sound`: the samples a microphone plays instead of its tone (at the connection's
  // format), silence after them; null for the tone.
  QVDShowSyntheticStream(QVDShowPin* pin, int frameLimit,
                         std::shared_ptr<const std::vector<BYTE>> sound)
      : m_pin(pin), m_frameLimit(frameLimit), m_sound(std::move(sound)) {}
  ~QVDShowSyntheticStream() override { Stop(); }

  void Start(uint64_t originNS100) override {
    Stop();
    m_stop = false;
    // The origin is the graph's run, not a reading on the thread, so that a clock stepped
    // right after the graph runs counts from the moment it ran.
    m_originNS100 = originNS100;
    m_firstIndex = m_index;
    m_thread = std::thread([this] { Run(); });
  }

 private:
  // Waits until sample `m_index` is due; false when the stream stops first. `*now` is the
  // clock's reading when it is due, never later than a stop: a stream that is stopping
  // hands over what was due when the stop came, and takes nothing after it.
  bool WaitUntilDue(REFERENCE_TIME duration, uint64_t* now) {
    if (QVDShowTesting::IsUnpaced()) {
      // Every sample is due at once: a stop still gets those of a limited stream.
      std::lock_guard<std::mutex> lock(m_mutex);
      *now = QVGetTickCountSinceAppStartTimeNS100();
      return !m_stop || m_frameLimit != 0;
    }
    const uint64_t due =
        m_originNS100 + static_cast<uint64_t>(m_index - m_firstIndex + 1) * static_cast<uint64_t>(duration);
    // Polling (rather than sleeping until the due time) lets a test clock that jumps ahead
    // release exactly the samples it passes.
    for (;;) {
      *now = QVGetTickCountSinceAppStartTimeNS100();
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_stop) {
        *now = std::min(*now, m_stopNS100);
        return *now >= due;
      }
      if (*now >= due) {
        return true;
      }
      m_wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stop.load(); });
    }
  }

  void Run() {
    const AM_MEDIA_TYPE& type = m_pin->MediaType().type;
    const bool video = type.majortype == MEDIATYPE_Video;
    REFERENCE_TIME duration = 0;
    if (video && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      duration = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
    }
    if (!video) {
      duration = 1000000;  // audio blocks of 1/10 s
    }
    if (duration <= 0) {
      duration = 333333;
    }
    std::vector<BYTE> buffer;
    while (m_frameLimit == 0 || m_index < m_frameLimit) {
      uint64_t now = 0;
      if (!WaitUntilDue(duration, &now)) {
        if (!video) {
          DeliverPartialBlock(type, now, duration, &buffer);
        }
        return;
      }
      // The time since the origin, in the samples' time base.
      const int64_t elapsed = static_cast<int64_t>(now - m_originNS100) + m_firstIndex * duration;
      if (video && !QVDShowTesting::IsUnpaced() && !QVTime::IsClockForTesting()) {
        const int64_t latest = elapsed / duration - 1;  // the period just ended
        if (latest > m_index && (m_frameLimit == 0 || latest < m_frameLimit)) {
          m_index = latest;  // the gap in the times tells the consumer
        }
      }
      if (video) {
        // The picture shows the scene as it was a period ago, when its exposure began.
        PaintFrame(type, std::max<int64_t>(0, elapsed - duration) / 10000, &buffer);
      } else {
        MakeBlock(type, &buffer);
      }
      DeliverBlock(buffer, m_index * duration, duration);
      ++m_index;
    }
    m_pin->DeliverEndOfStream();
  }

  void MakeBlock(const AM_MEDIA_TYPE& type, std::vector<BYTE>* buffer) const {
    if (m_sound) {
      PlaySound(type, buffer);
    } else {
      MakeTone(type, buffer);
    }
    ApplyVolume(QVDShowGetSyntheticMicrophoneVolume(), buffer);
  }

  void DeliverBlock(const std::vector<BYTE>& buffer, int64_t start, REFERENCE_TIME duration) {
    QVDShowSample sample;
    sample.data = const_cast<BYTE*>(buffer.data());
    sample.size = buffer.size();
    sample.startNS100 = start;
    sample.stopNS100 = start + duration;
    ShowLive(m_pin->MediaType().type, buffer);
    m_pin->Deliver(sample);
  }

  // On a stop between two blocks: the sound recorded since the last whole block, so that
  // the recording lasts as long as the device ran.
  void DeliverPartialBlock(const AM_MEDIA_TYPE& type, uint64_t now, REFERENCE_TIME duration,
                           std::vector<BYTE>* buffer) {
    const uint64_t blockStart =
        m_originNS100 + static_cast<uint64_t>(m_index - m_firstIndex) * static_cast<uint64_t>(duration);
    if (QVDShowTesting::IsUnpaced() || now <= blockStart ||
        (m_frameLimit != 0 && m_index >= m_frameLimit)) {
      return;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    const uint64_t part = std::min<uint64_t>(now - blockStart, static_cast<uint64_t>(duration));
    const auto frames = static_cast<size_t>(part * wave->nSamplesPerSec / 10000000);
    if (frames == 0) {
      return;
    }
    MakeBlock(type, buffer);
    buffer->resize(std::min(buffer->size(), frames * wave->nBlockAlign));
    DeliverBlock(*buffer, m_index * duration, static_cast<REFERENCE_TIME>(part));
    ++m_index;
  }

  // A picture that changes with the frame number, a diagonal gradient moving right, under
  // its capture stamp (`captureMS` from the stream's start).
  void PaintFrame(const AM_MEDIA_TYPE& type, uint64_t captureMS, std::vector<BYTE>* buffer) const {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const int width = info->bmiHeader.biWidth;
    const int height = std::abs(info->bmiHeader.biHeight);
    const int shift = static_cast<int>(m_index * 4);
    auto value = [&](int x, int y) { return static_cast<BYTE>((x + y + shift) & 0xFF); };
    if (type.subtype == MEDIASUBTYPE_MJPG) {
      // An MJPEG camera: the picture compressed frame by frame.
      AM_MEDIA_TYPE rgb = type;
      rgb.subtype = MEDIASUBTYPE_RGB24;
      std::vector<BYTE> picture;
      PaintFrame(rgb, captureMS, &picture);
      if (!QVDShowEncodeMjpegFrame(picture.data(), width, height, buffer)) {
        buffer->clear();
      }
      return;
    }
    if (type.subtype == MEDIASUBTYPE_RGB24 || type.subtype == MEDIASUBTYPE_RGB32) {
      const int bytes = type.subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
      buffer->assign(static_cast<size_t>(width) * height * bytes, 0xFF);
      for (int y = 0; y < height; ++y) {
        BYTE* row = buffer->data() + static_cast<size_t>(y) * width * bytes;
        for (int x = 0; x < width; ++x) {
          row[x * bytes] = value(x, y);
          row[x * bytes + 1] = static_cast<BYTE>(y * 255 / std::max(1, height - 1));
          row[x * bytes + 2] = static_cast<BYTE>(x * 255 / std::max(1, width - 1));
        }
      }
      // The buffer's first rows, which the layer's writers and decoders show on top.
      qvcapturestamp::Draw(captureMS, width, height, [&](int x, int y, bool white) {
        BYTE* at = buffer->data() + (static_cast<size_t>(y) * width + x) * bytes;
        std::fill(at, at + 3, white ? 0xFF : 0x00);
      });
      return;
    }
    if (type.subtype == MEDIASUBTYPE_YUY2) {
      buffer->assign(static_cast<size_t>(width) * height * 2, 0x80);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          (*buffer)[(static_cast<size_t>(y) * width + x) * 2] = value(x, y);
        }
      }
      qvcapturestamp::Draw(captureMS, width, height, [&](int x, int y, bool white) {
        (*buffer)[(static_cast<size_t>(y) * width + x) * 2] = white ? 235 : 16;
      });
      return;
    }
    // Planar 4:2:0 (I420 and the like): luma, then neutral chroma.
    buffer->assign(static_cast<size_t>(width) * height * 3 / 2, 0x80);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        (*buffer)[static_cast<size_t>(y) * width + x] = value(x, y);
      }
    }
    qvcapturestamp::Draw(captureMS, width, height, [&](int x, int y, bool white) {
      (*buffer)[static_cast<size_t>(y) * width + x] = white ? 235 : 16;
    });
  }

  void MakeTone(const AM_MEDIA_TYPE& type, std::vector<BYTE>* buffer) const {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    const int frames = static_cast<int>(wave->nSamplesPerSec / 10);
    buffer->assign(static_cast<size_t>(frames) * wave->nBlockAlign, 0);
    auto* samples = reinterpret_cast<int16_t*>(buffer->data());
    for (int i = 0; i < frames; ++i) {
      const double t = static_cast<double>(m_index * frames + i) / wave->nSamplesPerSec;
      const auto v = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * t));
      for (int c = 0; c < wave->nChannels; ++c) {
        samples[i * wave->nChannels + c] = v;
      }
    }
  }

  // Both sounds are 16-bit PCM; full volume leaves the samples as they are.
  static void ApplyVolume(float volume, std::vector<BYTE>* buffer) {
    if (volume >= 1.0f) return;
    auto* samples = reinterpret_cast<int16_t*>(buffer->data());
    const size_t count = buffer->size() / sizeof(int16_t);
    for (size_t i = 0; i < count; ++i) {
      samples[i] = static_cast<int16_t>(std::lround(samples[i] * static_cast<double>(volume)));
    }
  }

  // The next block of the sound, and silence after its end.
  void PlaySound(const AM_MEDIA_TYPE& type, std::vector<BYTE>* buffer) const {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    const size_t bytes = static_cast<size_t>(wave->nSamplesPerSec / 10) * wave->nBlockAlign;
    buffer->assign(bytes, 0);
    const size_t from = static_cast<size_t>(m_index) * bytes;
    if (from < m_sound->size()) {
      std::memcpy(buffer->data(), m_sound->data() + from, std::min(bytes, m_sound->size() - from));
    }
  }

  QVDShowPin* m_pin;
  int m_frameLimit;
  std::shared_ptr<const std::vector<BYTE>> m_sound;
  int64_t m_index = 0;
  int64_t m_firstIndex = 0;
  uint64_t m_originNS100 = 0;
};

// Delivers what one connected pin of a machine's device captures, stamped by the tick clock
// from Start. A camera frame is stamped with the start of the period that ended before it
// arrived, never earlier, and a frame of a period already stamped is dropped: a camera
// faster than the connection's rate is thinned to it. A microphone's sound leaves in
// blocks of 1/10 s, each once its end has passed on the clock (a device that hands over
// sound faster than it plays is held to the clock); time the device lost (an overrun)
// becomes silence, as does the rest up to a stop: the recording keeps the clock's length.
// A device that fails or ends before the stop (unplugged) leaves its error for
// QVDShowTakeDeviceError; what it delivered stays delivered and the stream still lasts
// until the stop, so that the other media of the recording are not cut to its length: a
// microphone's sound goes on as silence held to the clock, and a camera's last picture
// comes once more in the period before the stop (black for one that gave none). So does
// the last picture of a camera whose pictures stopped while it stayed open (stalled, or its
// reading thread behind), which leaves no error.
class QVDShowDeviceStream : public QVDShowStream {
 public:
  QVDShowDeviceStream(QVDShowPin* pin, std::string name) : m_pin(pin), m_name(std::move(name)) {}
  ~QVDShowDeviceStream() override { Stop(); }

  // Opens the device for the pin's connection; the errno on failure.
  int Open(const QVDShowDeviceDescription& device) {
    int error = 0;
    m_stop = false;
    m_devicePath = device.devicePath;
    m_input = QVDShowOpenCaptureInput(device, m_pin->MediaType().type, &m_stop, &error);
    return m_input ? 0 : (error != 0 ? error : EIO);
  }

  bool IsVideo() const { return m_pin->MediaType().type.majortype == MEDIATYPE_Video; }

  void Start(uint64_t originNS100) override {
    Stop();
    if (!m_input) {
      return;
    }
    m_stop = false;
    m_originNS100 = originNS100;
    m_thread = std::thread([this] { IsVideo() ? RunVideo() : RunAudio(); });
  }

  void Close() override {
    Stop();
    m_input.reset();
  }

 private:
  // The clock, or the stop's reading once the stream is stopping.
  uint64_t Now() {
    const uint64_t now = QVGetTickCountSinceAppStartTimeNS100();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop ? std::min(now, m_stopNS100) : now;
  }

  // Waits until the clock reaches `due`; false when the stream stops first. A stream that
  // is stopping still hands over what was due when the stop came.
  bool WaitUntil(uint64_t due) {
    for (;;) {
      const uint64_t now = QVGetTickCountSinceAppStartTimeNS100();
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_stop) {
        return due <= m_stopNS100;
      }
      if (now >= due) {
        return true;
      }
      m_wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stop.load(); });
    }
  }

  // The device's next piece (see QVDShowCaptureInput::Read), once a test lets the thread read.
  bool Read(std::vector<BYTE>* data, int* error) {
    QVDShowTesting::WaitWhileDeviceReadingHeld(m_devicePath, m_stop);
    return m_input->Read(data, error);
  }

  // A read that failed without a stop: the device is gone (or broke), and the user learns
  // it from the device's error. False when the stop came first.
  bool DeviceGone(int error) {
    if (m_stop) {
      return false;
    }
    QV_LOG("capture filter '%s': the device stopped delivering (%s)", m_name.c_str(),
           error != 0 ? std::strerror(error) : "end of input");
    QVDShowSetDeviceError(QVDShowDeviceErrorKey(IsVideo(), error != 0 ? error : ENODEV));
    return true;
  }

  void Deliver(const BYTE* data, size_t size, int64_t start, int64_t stop) {
    // The live view gets a copy only when it wants one: a camera's frame a few times a
    // second, every microphone block for the level.
    const AM_MEDIA_TYPE& type = m_pin->MediaType().type;
    if (type.majortype != MEDIATYPE_Video || QVLivePictureDue(QVLiveSource::kCamera)) {
      ShowLive(type, std::vector<BYTE>(data, data + size));
    }
    QVDShowSample sample;
    sample.data = const_cast<BYTE*>(data);
    sample.size = size;
    sample.startNS100 = start;
    sample.stopNS100 = stop;
    m_pin->Deliver(sample);
  }

  void RunVideo() {
    const AM_MEDIA_TYPE& type = m_pin->MediaType().type;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const REFERENCE_TIME duration = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : 333333;
    const size_t frameBytes = info->bmiHeader.biSizeImage;
    const bool compressed = type.subtype == MEDIASUBTYPE_MJPG;
    int64_t last = -1;
    std::vector<BYTE> frame;
    std::vector<BYTE> shown;  // the last picture delivered
    int error = 0;
    auto slotAt = [&](uint64_t now) {
      return std::max<int64_t>(0, static_cast<int64_t>(now - m_originNS100) / duration - 1);
    };
    while (Read(&frame, &error)) {
      if (m_stop) {
        break;  // taken after the stop
      }
      const uint64_t now = QVGetTickCountSinceAppStartTimeNS100();
      if (!compressed && frameBytes != 0 && frame.size() != frameBytes) {
        continue;  // not a whole picture of the connection's format
      }
      const int64_t slot = slotAt(now);
      if (slot <= last) {
        continue;  // a second frame in one period
      }
      last = slot;
      Deliver(frame.data(), frame.size(), slot * duration, (slot + 1) * duration);
      shown.swap(frame);
    }
    DeviceGone(error);  // says nothing once the stop has come
    uint64_t stopNS100 = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop.load(); });
      stopNS100 = m_stopNS100;
    }
    // The last picture again in the period before the stop, however the pictures ended
    // (the device went, or stalled, or this thread fell behind on a busy machine), black
    // when none came: the camera's track lasts as long as the recording, showing what the
    // camera last saw, and the recording is not cut to where its pictures stopped.
    const int64_t slot = slotAt(stopNS100);
    if (shown.empty()) {
      shown = BlackPicture(type, frameBytes);
    }
    if (!shown.empty() && slot > last) {
      Deliver(shown.data(), shown.size(), slot * duration, (slot + 1) * duration);
    }
  }

  void RunAudio() {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(m_pin->MediaType().type.pbFormat);
    const uint64_t rate = wave->nSamplesPerSec;
    const size_t align = wave->nBlockAlign;
    const uint64_t blockFrames = rate / 10;
    const size_t blockBytes = blockFrames * align;
    uint64_t delivered = 0;  // frames
    std::vector<BYTE> pending;
    std::vector<BYTE> data;
    auto framesAt = [&](uint64_t now) { return (now - m_originNS100) * rate / 10000000; };
    auto timeOf = [&](uint64_t frames) { return static_cast<int64_t>(frames * 10000000 / rate); };
    auto deliverFrames = [&](const BYTE* bytes, uint64_t frames) {
      if (frames == 0) return;
      Deliver(bytes, frames * align, timeOf(delivered), timeOf(delivered + frames));
      delivered += frames;
    };
    auto silence = [&](uint64_t frames) {
      const std::vector<BYTE> zeros(blockBytes, 0);
      while (frames > 0) {
        const uint64_t part = std::min(frames, blockFrames);
        deliverFrames(zeros.data(), part);
        frames -= part;
      }
    };
    int error = 0;
    bool reading = true;
    while (reading) {
      reading = Read(&data, &error);
      if (reading && m_input->TakeOverrun()) {
        // The device lost sound before this piece: what came before, then silence up to
        // the clock (less a block the device may still hold).
        deliverFrames(pending.data(), pending.size() / align);
        pending.clear();
        const uint64_t clock = framesAt(QVGetTickCountSinceAppStartTimeNS100());
        if (clock > delivered + blockFrames) {
          silence(clock - delivered - blockFrames);
        }
      }
      if (reading) {
        pending.insert(pending.end(), data.begin(), data.end());
      }
      while (pending.size() >= blockBytes) {
        if (!WaitUntil(m_originNS100 + timeOf(delivered + blockFrames))) {
          reading = false;
          break;
        }
        deliverFrames(pending.data(), blockFrames);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(blockBytes));
      }
    }
    if (DeviceGone(error)) {
      if (pending.size() >= align) {
        deliverFrames(pending.data(), pending.size() / align);  // its last sound
      }
      pending.clear();
      // Silence block by block as the clock passes, as a microphone with nothing to hear.
      while (WaitUntil(m_originNS100 + timeOf(delivered + blockFrames))) {
        silence(blockFrames);
      }
    }
    // Stopped: the sound up to the stop, silence for what the device has not handed over.
    const uint64_t end = framesAt(Now());
    if (end > delivered) {
      const uint64_t fromDevice = std::min<uint64_t>(end - delivered, pending.size() / align);
      if (fromDevice > 0) {
        deliverFrames(pending.data(), fromDevice);
      }
      silence(end - delivered);
    }
  }

  QVDShowPin* m_pin;
  std::string m_name;
  std::string m_devicePath;
  std::unique_ptr<QVDShowCaptureInput> m_input;
  uint64_t m_originNS100 = 0;
};

class QVDShowCaptureFilter : public QVDShowFilterBase, public ISpecifyPropertyPages {
 public:
  explicit QVDShowCaptureFilter(const QVDShowDeviceDescription& device)
      : QVDShowFilterBase(device.friendlyName.value_or(u"Capture")), m_device(device) {
    for (const auto& pin : device.pins) {
      AddPin(std::make_unique<QVDShowCapturePin>(this, pin));
    }
  }
  ~QVDShowCaptureFilter() override { m_streams.clear(); }

  HRESULT GetPages(CAUUID* pages) override {
    // One page: the device's own settings.
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pages->pElems[0] = GUID{0x71F96464, 0x78F3, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
    return S_OK;
  }

  bool AcceptsConnection(QVDShowPin* pin, const AM_MEDIA_TYPE& type) override {
    // A capture pin produces only the modes it lists (the frame rate may be lowered).
    for (const auto& offered : pin->offeredTypes) {
      const AM_MEDIA_TYPE& o = offered.type;
      if (o.majortype != type.majortype || o.subtype != type.subtype ||
          o.formattype != type.formattype || type.cbFormat < o.cbFormat) {
        continue;
      }
      if (o.formattype == FORMAT_VideoInfo) {
        const auto* a = reinterpret_cast<const VIDEOINFOHEADER*>(o.pbFormat);
        const auto* b = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        if (a->bmiHeader.biWidth == b->bmiHeader.biWidth &&
            a->bmiHeader.biHeight == b->bmiHeader.biHeight &&
            b->AvgTimePerFrame >= a->AvgTimePerFrame) {
          return true;
        }
      } else if (std::memcmp(o.pbFormat, type.pbFormat, o.cbFormat) == 0) {
        return true;
      }
    }
    return false;
  }

 protected:
  HRESULT OnPause(FILTER_STATE from) override {
    StopStreams();
    if (from == State_Stopped) {
      m_streams.clear();
      for (const auto& pin : Pins()) {
        if (!pin->IsConnected()) {
          continue;
        }
        if (m_device.source != QVDShowDeviceSource::kSynthetic) {
          auto stream = std::make_unique<QVDShowDeviceStream>(pin.get(), Name());
          if (const int error = stream->Open(m_device); error != 0) {
            QV_LOG("capture filter '%s': %s cannot capture: %s", Name().c_str(),
                   m_device.devicePath.c_str(), std::strerror(error));
            QVDShowSetDeviceError(QVDShowDeviceErrorKey(stream->IsVideo(), error));
            m_streams.clear();
            return E_FAIL;
          }
          m_streams.push_back(std::move(stream));
          continue;
        }
        std::shared_ptr<const std::vector<BYTE>> sound;
        if (pin->MediaType().type.majortype == MEDIATYPE_Audio && !LoadSound(*pin, &sound)) {
          m_streams.clear();
          return E_FAIL;
        }
        m_streams.push_back(
            std::make_unique<QVDShowSyntheticStream>(pin.get(), m_device.frameLimit, std::move(sound)));
      }
    }
    return S_OK;
  }

  HRESULT OnRun() override {
    for (auto& stream : m_streams) {
      stream->Start(StreamOriginNS100());
    }
    return S_OK;
  }

  HRESULT OnStop() override {
    StopStreams();
    for (auto& stream : m_streams) {
      stream->Close();
    }
    return S_OK;
  }

 private:
  // The named sound file at the pin's format; null (the tone) when none is named.
  bool LoadSound(const QVDShowPin& pin, std::shared_ptr<const std::vector<BYTE>>* sound) const {
    const std::string path = QVDShowSyntheticMicrophoneFile();
    const AM_MEDIA_TYPE& type = pin.MediaType().type;
    if (path.empty()) {
      return true;
    }
    auto samples = std::make_shared<std::vector<BYTE>>();
    std::string error = "the connection is not a wave format";
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) ||
        !QVDShowReadMicrophoneFile(path, *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat),
                                   samples.get(), &error)) {
      QV_LOG("capture filter '%s': cannot play '%s': %s",
             Name().c_str(), path.c_str(), error.c_str());
      return false;
    }
    *sound = std::move(samples);
    return true;
  }

  std::string Name() const { return QVDShowNarrow(m_device.friendlyName.value_or(u"")); }

  void StopStreams() {
    for (auto& stream : m_streams) {
      stream->Stop();
    }
  }

  QVDShowDeviceDescription m_device;
  std::vector<std::unique_ptr<QVDShowStream>> m_streams;
};

}  // namespace

QVComPtr<QVDShowFilterBase> QVDShowCreateCaptureFilter(const QVDShowDeviceDescription& device) {
  return std::make_shared<QVDShowCaptureFilter>(device);
}
