/*
 * Holds three replaceable functions, for loading preferences and for listing cameras and audio
 * devices, which QVTNContext asks for before using its own sources. An empty function means the
 * real source is used, and a replacement stays in force for later contexts until it is set again
 * or Reset is called.
 */
#include "tenareccore/model/context/QVTNContextSeams.h"

#include <utility>

namespace {

// A static inside a function is built on first use, so setting it does not depend on the
// initialization order of other files.
QVTNContextSeams::PreferencesLoader& Loader() {
  static QVTNContextSeams::PreferencesLoader loader;
  return loader;
}

QVTNContextSeams::CameraLister& Cameras() {
  static QVTNContextSeams::CameraLister lister;
  return lister;
}

QVTNContextSeams::AudioDeviceLister& AudioDevices() {
  static QVTNContextSeams::AudioDeviceLister lister;
  return lister;
}

}  // namespace

void QVTNContextSeams::SetPreferencesLoader(PreferencesLoader loader) {
  Loader() = std::move(loader);
}
void QVTNContextSeams::SetCameraLister(CameraLister lister) { Cameras() = std::move(lister); }
void QVTNContextSeams::SetAudioDeviceLister(AudioDeviceLister lister) {
  AudioDevices() = std::move(lister);
}
const QVTNContextSeams::PreferencesLoader& QVTNContextSeams::GetPreferencesLoader() {
  return Loader();
}
const QVTNContextSeams::CameraLister& QVTNContextSeams::GetCameraLister() { return Cameras(); }
const QVTNContextSeams::AudioDeviceLister& QVTNContextSeams::GetAudioDeviceLister() {
  return AudioDevices();
}

void QVTNContextSeams::Reset() {
  Loader() = nullptr;
  Cameras() = nullptr;
  AudioDevices() = nullptr;
}
