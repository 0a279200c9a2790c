#include "detail/QVSnapwellMicrophone.h"

#include "QVAudioCaptureDevices.h"

#include "QVDShowDevices.h"
#include "dshow.h"

#include "QVLogger.h"
#include "QVString.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace snapwell {
namespace {

constexpr DWORD kSampleRate = 44100;
constexpr WORD kBitsPerSample = 16;
constexpr WORD kChannels = 2;

struct MediaTypeFree {
  void operator()(AM_MEDIA_TYPE* type) const { DeleteMediaTypeRecord(type); }
};
using MediaTypeHolder = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFree>;

// The one capture a recording runs, guarded by `mutex`.
struct MicrophoneState {
  std::mutex mutex;
  QVComPtr<IGraphBuilder> graph;
  std::string file;
};

MicrophoneState& State() {
  static MicrophoneState state;
  return state;
}

// The capture filter of the device with `deviceId` as the audio capture device map counts
// them (the devices whose names can be read, in listing order).
QVComPtr<IBaseFilter> BindDevice(int deviceId) {
  const std::vector<QVDShowDeviceDescription> devices =
      QVDShowDevices::Devices(CLSID_AudioInputDeviceCategory);
  QVComPtr<ICreateDevEnum> enumerator;
  QVComPtr<IEnumMoniker> monikers;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, &enumerator)) ||
      enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &monikers, 0) != S_OK) {
    return nullptr;
  }
  int id = 0;
  for (const QVDShowDeviceDescription& device : devices) {
    QVComPtr<IMoniker> moniker;
    if (monikers->Next(&moniker) != S_OK) {
      return nullptr;
    }
    if (!device.friendlyName) {
      continue;
    }
    if (id++ == deviceId) {
      QVComPtr<IBaseFilter> filter;
      return SUCCEEDED(moniker->BindToObject(&filter)) ? filter : nullptr;
    }
  }
  return nullptr;
}

QVComPtr<IPin> PinOf(const QVComPtr<IBaseFilter>& filter, PIN_DIRECTION wanted,
                     const std::u16string& name = u"") {
  std::vector<QVComPtr<IPin>> pins;
  if (!filter || FAILED(filter->EnumPins(&pins))) {
    return nullptr;
  }
  for (const auto& pin : pins) {
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.dir == wanted &&
        (name.empty() || info.achName == name)) {
      return pin;
    }
  }
  return nullptr;
}

// The capture pin's mode of 44,100 Hz, 16-bit stereo PCM; null when it offers none.
MediaTypeHolder RecordingFormat(const QVComPtr<IPin>& pin) {
  auto config = QueryInterface<IAMStreamConfig>(pin);
  int count = 0;
  int size = 0;
  if (!config || FAILED(config->GetNumberOfCapabilities(&count, &size))) {
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* raw = nullptr;
    if (config->GetStreamCaps(i, &raw, nullptr) != S_OK) {
      continue;
    }
    MediaTypeHolder type(raw);
    if (!type || type->majortype != MEDIATYPE_Audio || type->formattype != FORMAT_WaveFormatEx ||
        type->cbFormat < sizeof(WAVEFORMATEX)) {
      continue;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    if (wave->wFormatTag == WAVE_FORMAT_PCM && wave->nSamplesPerSec == kSampleRate &&
        wave->wBitsPerSample == kBitsPerSample && wave->nChannels == kChannels) {
      return type;
    }
  }
  return nullptr;
}

// The graph capture -> WavDest -> file writer, or null with the reason in `why`.
QVComPtr<IGraphBuilder> BuildGraph(int deviceId, const QVPath& wavPath, std::string* why) {
  QVComPtr<IGraphBuilder> graph;
  QVComPtr<IBaseFilter> wavDest;
  QVComPtr<IBaseFilter> writer;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, &graph)) ||
      FAILED(CoCreateInstance(CLSID_WavDest, &wavDest)) ||
      FAILED(CoCreateInstance(CLSID_FileWriter, &writer))) {
    *why = "the capture graph cannot be made";
    return nullptr;
  }
  QVComPtr<IBaseFilter> capture = BindDevice(deviceId);
  const QVComPtr<IPin> capturePin = PinOf(capture, PINDIR_OUTPUT);
  if (!capturePin) {
    *why = "the device cannot be opened";
    return nullptr;
  }
  const MediaTypeHolder format = RecordingFormat(capturePin);
  if (!format) {
    *why = "the device offers no 44,100 Hz 16-bit stereo capture";
    return nullptr;
  }
  auto sink = QueryInterface<IFileSinkFilter>(writer);
  const std::u16string path = QVString(wavPath.GetUTF8Path()).GetUTF16String();
  if (!sink || FAILED(sink->SetFileName(path.c_str(), nullptr)) ||
      FAILED(graph->AddFilter(capture, u"Audio input filter")) ||
      FAILED(graph->AddFilter(wavDest, u"WAV Dest")) ||
      FAILED(graph->AddFilter(writer, u"Audio File Writer")) ||
      FAILED(graph->ConnectDirect(capturePin, PinOf(wavDest, PINDIR_INPUT), format.get())) ||
      FAILED(graph->ConnectDirect(PinOf(wavDest, PINDIR_OUTPUT), PinOf(writer, PINDIR_INPUT),
                                  nullptr))) {
    *why = "the capture graph cannot be connected";
    return nullptr;
  }
  return graph;
}

}  // namespace

bool IsKnownAudioCaptureDevice(int deviceId) {
  std::map<int, QVString> devices;
  GetAudioCaptureDeviceMap(devices);
  return devices.count(deviceId) != 0;
}

bool StartMicrophoneRecording(int deviceId, const QVPath& wavPath) {
  MicrophoneState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  const std::string file = wavPath.GetUTF8Path();
  std::string why;
  QVComPtr<IGraphBuilder> graph = BuildGraph(deviceId, wavPath, &why);
  auto control = QueryInterface<IMediaControl>(graph);
  if (graph && (!control || FAILED(control->Run()))) {
    why = "the capture does not run";
    if (control) {
      control->Stop();
    }
    graph.reset();
    // A graph that fails to run leaves the writer's empty file behind.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  if (!graph) {
    QV_LOG("Snapwell: sound from audio device %d cannot be recorded into '%s': %s", deviceId,
           file.c_str(), why.c_str());
    return false;
  }
  QV_LOG("Snapwell: recording sound from audio device %d into '%s'", deviceId, file.c_str());
  state.graph = std::move(graph);
  state.file = file;
  return true;
}

bool EndMicrophoneRecording() {
  MicrophoneState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.graph) {
    return true;
  }
  // Stopping runs from the device down: what it has captured reaches the file before
  // WavDest writes the final sizes and the writer puts the file under its name.
  auto control = QueryInterface<IMediaControl>(state.graph);
  const HRESULT stopped = control ? control->Stop() : E_NOINTERFACE;
  state.graph.reset();
  if (FAILED(stopped)) {
    QV_LOG("Snapwell: the sound '%s' could not be written (0x%08X)", state.file.c_str(),
           static_cast<unsigned>(stopped));
    // What was recorded takes the recording's name all the same: a header still without its
    // sizes reads with the samples the file holds.
    const std::string partial = state.file + ".partial";
    std::error_code error;
    if (std::filesystem::exists(partial, error) && !std::filesystem::exists(state.file, error)) {
      std::filesystem::rename(partial, state.file, error);
      QV_LOG("Snapwell: the sound recorded so far is kept in '%s'",
             (error ? partial : state.file).c_str());
    }
    return false;
  }
  return true;
}

}  // namespace snapwell
