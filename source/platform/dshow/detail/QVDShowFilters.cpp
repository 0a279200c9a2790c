// The small filters of the layer: null renderer, file writer, WavDest (PCM to a RIFF/WAVE
// stream whose sizes are patched when the graph stops) and the time-stamp filter.
#include "detail/QVDShowFilterBase.h"

#include "detail/QVDShowFactories.h"

#include "QVDShowTesting.h"
#include "QVFaultInjection.h"
#include "QVLogger.h"
#include "QVString.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

const GUID MEDIATYPE_Stream = {0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID MEDIASUBTYPE_WAVE = {0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

class QVDShowNullRenderer : public QVDShowFilterBase {
 public:
  QVDShowNullRenderer() : QVDShowFilterBase(u"Null Renderer") { AddPin(u"In", PINDIR_INPUT); }
};

// Writes the bytes it receives to a file: under a temporary name beside the target while the
// graph runs, renamed over the target when the graph stops.
class QVDShowFileWriter : public QVDShowFilterBase, public IFileSinkFilter {
 public:
  QVDShowFileWriter() : QVDShowFilterBase(u"File writer") { AddPin(u"in", PINDIR_INPUT); }
  ~QVDShowFileWriter() override { Close(false); }

  HRESULT SetFileName(const char16_t* path, const AM_MEDIA_TYPE*) override {
    if (path == nullptr || *path == 0) {
      return E_INVALIDARG;
    }
    m_path = QVString(path).GetUTF8String();
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* path) override {
    *path = QVString(m_path).GetUTF16String();
    return S_OK;
  }

  void Receive(QVDShowPin*, const QVDShowSample& sample) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file == nullptr || m_failed) {
      return;
    }
    const bool positioned = sample.filePosition >= 0;
    if (positioned && std::fseek(m_file, static_cast<long>(sample.filePosition), SEEK_SET) != 0) {
      Fail("seek");
      return;
    }
    // A full disk, as tests make one: the foundation's stream-write switch on the file's name.
    const uint64_t allowed =
        QVFaultInjection::BytesAllowed(QVFaultOperation::kStreamWrite, m_partial, sample.size);
    if (sample.size > 0 && std::fwrite(sample.data, 1, allowed, m_file) != allowed) {
      Fail("write");
      return;
    }
    if (allowed < sample.size) {
      errno = ENOSPC;
      Fail("write");
      return;
    }
    if (positioned && std::fseek(m_file, 0, SEEK_END) != 0) {
      Fail("seek");
    }
  }

 protected:
  HRESULT OnPause(FILTER_STATE from) override {
    if (from != State_Stopped) {
      return S_OK;
    }
    if (m_path.empty()) {
      return E_FAIL;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_partial = m_path + ".partial";
    m_file = std::fopen(m_partial.c_str(), "wb");
    m_failed = false;
    if (m_file == nullptr) {
      QV_LOG("file writer: open '%s': %s", m_partial.c_str(), std::strerror(errno));
      return E_FAIL;
    }
    return S_OK;
  }

  HRESULT OnStop() override { return Close(true) ? S_OK : E_FAIL; }

 private:
  void Fail(const char* what) {
    QV_LOG("file writer: %s '%s': %s", what, m_partial.c_str(), std::strerror(errno));
    m_failed = true;
    NotifyError(E_FAIL);
  }

  bool Close(bool keep) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file == nullptr) {
      return true;
    }
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    std::error_code error;
    if (!keep) {
      std::filesystem::remove(m_partial, error);
      return true;
    }
    if (m_failed || !closed) {
      // What was written is kept (a recording cannot be made again), under the working name
      // that says it is incomplete.
      QV_LOG("file writer: what was written stays in '%s'", m_partial.c_str());
      return false;
    }
    std::filesystem::rename(m_partial, m_path, error);
    if (error) {
      QV_LOG("file writer: rename '%s': %s", m_partial.c_str(), error.message().c_str());
      return false;
    }
    return true;
  }

  std::mutex m_mutex;
  std::string m_path;
  std::string m_partial;
  FILE* m_file = nullptr;
  bool m_failed = false;
};

void PutU32(BYTE* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<BYTE>(v >> (8 * i));
  }
}

void PutU16(BYTE* at, uint16_t v) {
  at[0] = static_cast<BYTE>(v);
  at[1] = static_cast<BYTE>(v >> 8);
}

class QVDShowWavDest : public QVDShowFilterBase {
 public:
  QVDShowWavDest() : QVDShowFilterBase(u"WavDest") {
    QVDShowPin* in = AddPin(u"In", PINDIR_INPUT);
    in->accepts = [](const AM_MEDIA_TYPE& type) {
      return type.majortype == MEDIATYPE_Audio && type.formattype == FORMAT_WaveFormatEx &&
             type.cbFormat >= sizeof(WAVEFORMATEX) &&
             reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->wFormatTag == WAVE_FORMAT_PCM;
    };
    QVDShowPin* out = AddPin(u"Out", PINDIR_OUTPUT);
    QVDShowMediaTypeValue stream;
    stream.type.majortype = MEDIATYPE_Stream;
    stream.type.subtype = MEDIASUBTYPE_WAVE;
    out->offeredTypes.push_back(stream);
  }

  void Receive(QVDShowPin*, const QVDShowSample& sample) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_headerSent) {
      SendHeader(-1);
      m_firstStart = sample.startNS100;
    }
    FillGap(sample.startNS100);
    m_dataBytes += sample.size;
    QVDShowSample data = sample;
    data.filePosition = -1;
    Out()->Deliver(data);
  }

 protected:
  HRESULT OnPause(FILTER_STATE from) override {
    if (from == State_Stopped) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_headerSent = false;
      m_dataBytes = 0;
    }
    return S_OK;
  }

  HRESULT OnStop() override {
    // The stream is complete: write the header again at the start, with the final sizes.
    std::lock_guard<std::mutex> lock(m_mutex);
    SendHeader(m_headerSent ? 0 : -1);
    return S_OK;
  }

 private:
  QVDShowPin* Out() const { return FindPin(u"Out"); }

  // A sample that starts later than the sound written so far ends (the device lost some):
  // silence of the missing length first, so that the sound keeps the clock's time. Gaps
  // under a millisecond are rounding.
  void FillGap(REFERENCE_TIME start) {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(FindPin(u"In")->MediaType().type.pbFormat);
    if (wave == nullptr || wave->nBlockAlign == 0 || start <= m_firstStart) {
      return;
    }
    const uint64_t align = wave->nBlockAlign;
    const auto due = static_cast<uint64_t>(static_cast<double>(start - m_firstStart) *
                                           wave->nAvgBytesPerSec / 10000000.0) / align * align;
    if (due <= m_dataBytes + wave->nAvgBytesPerSec / 1000) {
      return;
    }
    // At most a second of silence at a time (whole blocks, as a second is).
    std::vector<BYTE> silence(std::min<uint64_t>(due - m_dataBytes, wave->nAvgBytesPerSec),
                              wave->wBitsPerSample == 8 ? 0x80 : 0x00);
    while (m_dataBytes < due) {
      QVDShowSample gap;
      gap.data = silence.data();
      gap.size = static_cast<size_t>(std::min<uint64_t>(silence.size(), due - m_dataBytes));
      gap.filePosition = -1;
      m_dataBytes += gap.size;
      Out()->Deliver(gap);
    }
  }

  void SendHeader(int64_t position) {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(FindPin(u"In")->MediaType().type.pbFormat);
    if (wave == nullptr) {
      return;
    }
    BYTE header[44];
    const auto data = static_cast<uint32_t>(std::min<uint64_t>(m_dataBytes, 0xFFFFFFFFu - 36));
    std::memcpy(header, "RIFF", 4);
    PutU32(header + 4, 36 + data);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    PutU16(header + 20, wave->wFormatTag);
    PutU16(header + 22, wave->nChannels);
    PutU32(header + 24, wave->nSamplesPerSec);
    PutU32(header + 28, wave->nAvgBytesPerSec);
    PutU16(header + 32, wave->nBlockAlign);
    PutU16(header + 34, wave->wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, data);
    QVDShowSample sample;
    sample.data = header;
    sample.size = sizeof(header);
    sample.filePosition = position;
    Out()->Deliver(sample);
    m_headerSent = true;
  }

  std::mutex m_mutex;
  bool m_headerSent = false;
  uint64_t m_dataBytes = 0;
  REFERENCE_TIME m_firstStart = 0;
};

// Passes camera frames on once the recording's video has started (always, without a
// flag), timed from the video's start or, with the override, stamped afresh on a regular
// grid from it (each frame in the slot of its own time, so that a frame the camera dropped
// leaves its slot empty instead of pulling every later frame early), and judges the
// capture's frame rate: the average over the whole capture, blocks of one second, and gaps
// beyond the drop threshold. The frames missing from the grid are counted and logged when
// the capture stops, with a warning past 1 %.
// The camera's track begins with the recording's video, whenever the camera's pictures
// came: with the picture the camera showed when the video started (the last one held back
// before it, else its first), each later picture at its own time. A camera whose pictures
// reached this filter late (its reading thread behind on a busy machine, or gone before the
// video started) so keeps its pictures in place and never shortens the recording.
class QVDShowFixTsFilter : public QVDShowFilterBase, public IAmbrelMediaInfo {
 public:
  QVDShowFixTsFilter() : QVDShowFilterBase(u"Fix Timestamp") {
    QVDShowPin* in = AddPin(u"Input", PINDIR_INPUT);
    in->accepts = [](const AM_MEDIA_TYPE& type) { return type.majortype == MEDIATYPE_Video; };
    AddPin(u"Output", PINDIR_OUTPUT);
  }

  bool AcceptsConnection(QVDShowPin* pin, const AM_MEDIA_TYPE& type) override {
    if (pin->Direction() == PINDIR_OUTPUT) {
      // The output carries what the input carries.
      QVDShowPin* in = FindPin(u"Input");
      return in->IsConnected() && type.subtype == in->MediaType().type.subtype &&
             type.formattype == in->MediaType().type.formattype;
    }
    return QVDShowFilterBase::AcceptsConnection(pin, type);
  }

  void OnConnected(QVDShowPin* pin) override {
    if (pin->Direction() == PINDIR_INPUT) {
      FindPin(u"Output")->offeredTypes = {pin->MediaType()};
    }
  }

  HRESULT SetVideoStartedFlag(std::function<bool(uint64_t*)> started) override {
    QVDShowTesting::RecordCall("SetVideoStartedFlag");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = std::move(started);
    return S_OK;
  }
  HRESULT FinishCapture() override {
    QVDShowTesting::RecordCall("FinishCapture");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_diagnostics && !m_logPath.empty()) {
      if (FILE* log = std::fopen(m_logPath.c_str(), "a")) {
        std::fprintf(log, "frames %lld, dropped %d, bad average %d, bad block %d\n",
                     static_cast<long long>(m_passed), m_dropped ? 1 : 0, BadAverage() ? 1 : 0,
                     m_badBlock ? 1 : 0);
        std::fclose(log);
      }
    }
    return S_OK;
  }
  HRESULT SetOverrideCameraTimestamps(const bool* overrideTimestamps) override {
    QVDShowTesting::RecordCall("SetOverrideCameraTimestamps");
    m_override = overrideTimestamps;
    return S_OK;
  }
  HRESULT SetFrameDropThreshold(const int64_t* thresholdNS100) override {
    m_threshold = thresholdNS100 != nullptr ? *thresholdNS100 : 0;
    QVDShowTesting::RecordCall("SetFrameDropThreshold " + std::to_string(m_threshold));
    return S_OK;
  }
  HRESULT SetBuiltInCamera(bool builtIn) override {
    QVDShowTesting::RecordCall(std::string("SetBuiltInCamera ") + (builtIn ? "1" : "0"));
    m_builtIn = builtIn;
    return S_OK;
  }
  HRESULT SetDiagnostics(bool diagnosticMode, const char16_t* logFilePath) override {
    QVDShowTesting::RecordCall("SetDiagnostics");
    m_diagnostics = diagnosticMode;
    m_logPath = logFilePath != nullptr ? QVString(logFilePath).GetUTF8String() : std::string();
    return S_OK;
  }
  BOOL HasBadAverageFps() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return BadAverage() ? TRUE : FALSE;
  }
  BOOL HasBadBlockFps() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_badBlock ? TRUE : FALSE;
  }
  BOOL HasDroppedSamples() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped ? TRUE : FALSE;
  }

  void Receive(QVDShowPin* pin, const QVDShowSample& sample) override {
    const REFERENCE_TIME expected = FrameDuration(pin);
    std::vector<QVDShowSample> out;
    std::vector<BYTE> held;  // the picture held back, once it is passed on
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!KnowVideoOrigin(sample.startNS100)) {
        // The picture the camera shows when the video starts.
        m_held.assign(sample.data, sample.data + sample.size);
        return;
      }
      const REFERENCE_TIME at = sample.startNS100 - m_origin;  // in the recording's video
      int64_t slot = SlotOf(at, expected);
      if (m_passed == 0) {
        m_first = sample.startNS100;
        m_blockStart = sample.startNS100;
        held.swap(m_held);  // needed no more once the track begins
        if (slot > 0) {
          // The video's start shows what the camera showed then: the picture held back
          // before it, else this first one.
          if (held.empty()) held.assign(sample.data, sample.data + sample.size);
          out.push_back(Sample(held, 0, expected));
          m_lastStop = expected;
        }
      } else {
        const REFERENCE_TIME gap = sample.startNS100 - m_last;
        m_dropped = m_dropped || (m_threshold > 0 && gap > m_threshold);
        slot = expected > 0 ? std::max<int64_t>(m_slot + 1, slot) : m_slot + 1;
        m_missing += slot - m_slot - 1;
      }
      m_slot = slot;
      m_last = sample.startNS100;
      ++m_passed;
      // One-second blocks: fewer than half the frames due in a block is a bad block.
      if (expected > 0 && sample.startNS100 - m_blockStart >= 10000000) {
        const int64_t due = (sample.startNS100 - m_blockStart) / expected;
        m_badBlock = m_badBlock || (m_blockFrames * 2 < due);
        m_blockStart = sample.startNS100;
        m_blockFrames = 0;
      }
      ++m_blockFrames;
      m_expected = expected;
      QVDShowSample frame = sample;
      if (m_passed == 1 && out.empty()) {
        frame.startNS100 = 0;  // the first picture begins the video
      } else if (m_override != nullptr && *m_override && expected > 0) {
        frame.startNS100 = slot * expected;
      } else {
        frame.startNS100 = std::max<REFERENCE_TIME>(at, m_lastStop);
      }
      frame.stopNS100 = frame.startNS100 + (expected > 0 ? expected : sample.stopNS100 - sample.startNS100);
      out.push_back(frame);
      m_lastStop = frame.stopNS100;
    }
    for (const QVDShowSample& s : out) {
      FindPin(u"Output")->Deliver(s);
    }
  }

 protected:
  HRESULT OnPause(FILTER_STATE from) override {
    if (from == State_Stopped) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_passed = 0;
      m_blockFrames = 0;
      m_dropped = false;
      m_badBlock = false;
      m_slot = 0;
      m_missing = 0;
      m_originKnown = false;
      m_origin = 0;
      m_lastStop = 0;
      m_held.clear();
    }
    return S_OK;
  }

  HRESULT OnStop() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_passed > 0) {
      const int64_t due = m_passed + m_missing;
      QV_LOG("Fix Timestamp: %lld camera frames of %lld due, %lld dropped",
             static_cast<long long>(m_passed), static_cast<long long>(due),
             static_cast<long long>(m_missing));
      if (m_missing * 100 > due) {
        QV_LOG("Fix Timestamp: the camera recording dropped %.1f %% of its frames: the machine "
               "was too busy to take every frame in time",
               100.0 * static_cast<double>(m_missing) / static_cast<double>(due));
      }
    }
    return S_OK;
  }

 private:
  static REFERENCE_TIME FrameDuration(QVDShowPin* pin) {
    const AM_MEDIA_TYPE& type = pin->MediaType().type;
    if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER)) {
      return 0;
    }
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
  }

  static int64_t SlotOf(REFERENCE_TIME at, REFERENCE_TIME expected) {
    if (expected <= 0 || at <= 0) return 0;
    return std::llround(static_cast<double>(at) / static_cast<double>(expected));
  }

  static QVDShowSample Sample(const std::vector<BYTE>& picture, REFERENCE_TIME start, REFERENCE_TIME stop) {
    QVDShowSample sample;
    sample.data = picture.data();
    sample.size = picture.size();
    sample.startNS100 = start;
    sample.stopNS100 = stop;
    return sample;
  }

  // Whether the recording's video has started; once it has, `m_origin` holds where it
  // started in the stream's time, for good. Without a flag the video begins with the
  // camera, at the first frame (which starts at `frameStart`).
  bool KnowVideoOrigin(REFERENCE_TIME frameStart) {
    if (m_originKnown) return true;
    if (m_started) {
      uint64_t startedNS100 = 0;
      if (!m_started(&startedNS100)) return false;
      m_origin = static_cast<int64_t>(startedNS100) - static_cast<int64_t>(StreamOriginNS100());
    } else {
      m_origin = frameStart;
    }
    m_originKnown = true;
    return true;
  }

  // Under 80% of the nominal rate over the whole capture.
  bool BadAverage() const {
    if (m_passed < 2 || m_expected <= 0) {
      return false;
    }
    const double average = static_cast<double>(m_last - m_first) / static_cast<double>(m_passed - 1);
    return average > 1.25 * static_cast<double>(m_expected);
  }

  std::mutex m_mutex;
  std::function<bool(uint64_t*)> m_started;
  const bool* m_override = nullptr;
  int64_t m_threshold = 0;
  bool m_builtIn = false;
  bool m_diagnostics = false;
  std::string m_logPath;
  int64_t m_passed = 0;  // camera frames passed on
  REFERENCE_TIME m_first = 0;
  REFERENCE_TIME m_last = 0;
  REFERENCE_TIME m_blockStart = 0;
  REFERENCE_TIME m_expected = 0;
  int64_t m_blockFrames = 0;
  int64_t m_slot = 0;     // the grid slot of the last frame passed on
  int64_t m_missing = 0;  // slots of the grid left empty between camera frames
  bool m_dropped = false;
  bool m_badBlock = false;
  bool m_originKnown = false;
  int64_t m_origin = 0;           // the video's start in the stream's time
  REFERENCE_TIME m_lastStop = 0;  // where the track passed on so far ends
  std::vector<BYTE> m_held;       // the camera's latest picture before the video started
};

}  // namespace

QVComPtr<QVDShowFilterBase> QVDShowCreateNullRenderer() {
  return std::make_shared<QVDShowNullRenderer>();
}

QVComPtr<QVDShowFilterBase> QVDShowCreateFileWriter() {
  return std::make_shared<QVDShowFileWriter>();
}

QVComPtr<QVDShowFilterBase> QVDShowCreateWavDest() { return std::make_shared<QVDShowWavDest>(); }

QVComPtr<QVDShowFilterBase> QVDShowCreateFixTsFilter() {
  return std::make_shared<QVDShowFixTsFilter>();
}
