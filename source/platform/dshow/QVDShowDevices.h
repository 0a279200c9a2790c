// The capture devices the layer offers per category (video input, audio input): the
// machine's V4L2 cameras and ALSA capture devices when there are any, then a built-in
// synthetic camera and microphone, so that a recording works on any machine. Tests
// replace the list with devices of their own, down to failing calls of single pins.
#pragma once

#include "QVDShowTypes.h"
#include "QVDirectShowExport.h"

#include <optional>
#include <string>
#include <vector>

// A media type held by value: the record and its format block; type.pbFormat always
// points into `format` (copies included).
struct QVDIRECTSHOW_EXPORT QVDShowMediaTypeValue {
  AM_MEDIA_TYPE type{};
  std::vector<BYTE> format;

  QVDShowMediaTypeValue() = default;
  QVDShowMediaTypeValue(const QVDShowMediaTypeValue& o) : type(o.type), format(o.format) { Repoint(); }
  QVDShowMediaTypeValue& operator=(const QVDShowMediaTypeValue& o) {
    type = o.type;
    format = o.format;
    Repoint();
    return *this;
  }
  // Takes a copy of a record and its format block.
  void Assign(const AM_MEDIA_TYPE& record) {
    type = record;
    format.assign(record.pbFormat, record.pbFormat + (record.pbFormat ? record.cbFormat : 0));
    type.pUnk = nullptr;
    Repoint();
  }
  void Repoint() {
    type.pbFormat = format.empty() ? nullptr : format.data();
    type.cbFormat = static_cast<ULONG>(format.size());
  }

  // A copy in a new record (format block included) that DeleteMediaTypeRecord frees.
  AM_MEDIA_TYPE* CreateCopy() const;
  // The Windows Media way: the record followed by its format block in the caller's buffer
  // of *size bytes; a null record asks for the size.
  HRESULT CopyTo(AM_MEDIA_TYPE* record, DWORD* size) const;

  static QVDShowMediaTypeValue Video(const GUID& subtype, int width, int height, int bitCount,
                                     REFERENCE_TIME frameDuration);
  static QVDShowMediaTypeValue Audio(DWORD samplesPerSecond, WORD bitsPerSample, WORD channels);
};

// One entry of a pin's capability list.
struct QVDShowCapabilityEntry {
  HRESULT result = S_OK;    // a failing GetStreamCaps
  bool nullType = false;    // success without a media type
  QVDShowMediaTypeValue type;
};

struct QVDShowPinDescription {
  std::u16string name = u"Capture";
  // The category the pin reports; with `hasPropertySet` false it has no IKsPropertySet,
  // and a failing `categoryResult` is what the category query answers.
  GUID category{};
  bool hasPropertySet = true;
  HRESULT categoryResult = S_OK;
  bool hasStreamConfig = true;
  HRESULT countResult = S_OK;  // a failing GetNumberOfCapabilities
  std::vector<QVDShowCapabilityEntry> capabilities;
};

enum class QVDShowDeviceSource { kSynthetic, kV4L2, kALSA };

struct QVDShowDeviceDescription {
  std::optional<std::u16string> friendlyName;  // none: the name cannot be read
  HRESULT bindStorageResult = S_OK;
  HRESULT bindObjectResult = S_OK;
  // What SetupAPI reports for a camera; for a microphone, the long name DirectSound lists.
  std::u16string description;
  std::vector<QVDShowPinDescription> pins;
  QVDShowDeviceSource source = QVDShowDeviceSource::kSynthetic;
  std::string devicePath;  // the V4L2 node or the ALSA device
  // Another FFmpeg input format to open `devicePath` with instead of the source's own
  // ("rawvideo", "mjpeg" or "s16le" for a FIFO, "lavfi" for a filter graph): a device of
  // a test.
  std::string inputFormat;
  // Synthetic sources: the number of frames (or audio blocks of 1/10 s) delivered before
  // the stream ends; 0 streams until the graph stops.
  int frameLimit = 0;
};

class QVDIRECTSHOW_EXPORT QVDShowDevices {
 public:
  // The devices of a category, in enumeration order.
  static std::vector<QVDShowDeviceDescription> Devices(const GUID& category);

  // Replaces the devices of a category until ResetForTesting (which also forgets the
  // synthetic microphone's file and volume).
  static void SetDevicesForTesting(const GUID& category, std::vector<QVDShowDeviceDescription> devices);
  static void ResetForTesting();

  // "a synthetic camera": RGB24 1280x720 and 640x480, both at 30 frames per second.
  static QVDShowDeviceDescription SyntheticCamera();
  // "a synthetic microphone": PCM 44100 Hz, 16 bits, 2 channels; a 440 Hz tone, or the
  // WAV file QVDShowSetSyntheticMicrophoneFile names.
  static QVDShowDeviceDescription SyntheticMicrophone();

  // The machine's own devices (Linux probes); empty where there are none.
  static std::vector<QVDShowDeviceDescription> ProbeV4L2Cameras();
  static std::vector<QVDShowDeviceDescription> ProbeALSACaptureDevices();
};

// The device-error key of the string tables ("kQVTNCameraUsersByOtherApps", "kQVTNNoCamera",
// "kQVTNNoMic") of the last machine's device that failed to start or stopped delivering;
// empty when none did since the last call, which forgets it.
QVDIRECTSHOW_EXPORT std::string QVDShowTakeDeviceError();
// The key a failure of a device of `video` (or sound) with the errno `error` gets: a busy
// camera asks for it to be freed; anything else says the device is missing or not working.
QVDIRECTSHOW_EXPORT std::string QVDShowDeviceErrorKey(bool video, int error);
// Records a device's failure for QVDShowTakeDeviceError.
QVDIRECTSHOW_EXPORT void QVDShowSetDeviceError(const std::string& key);

// The synthetic microphone plays this WAV file (16-bit PCM, any rate and channel count),
// converted to the capture format, from the start of each capture, and silence after its
// end; an empty path brings back the tone. Without a call, TENAREC_MICROPHONE_FILE may
// name the file. A file that cannot be read fails the capture's start, with the reason
// in the log.
QVDIRECTSHOW_EXPORT void QVDShowSetSyntheticMicrophoneFile(const std::string& utf8Path);

// The synthetic microphone's volume, 0 to 1 (1 until set and after ResetForTesting): every
// synthetic sound stream scales its samples by it, from its next block of 1/10 s on.
QVDIRECTSHOW_EXPORT void QVDShowSetSyntheticMicrophoneVolume(float volume);
QVDIRECTSHOW_EXPORT float QVDShowGetSyntheticMicrophoneVolume();
