/*
 * Reads and sets a sound card's capture volume as a fraction of the control's own range, through
 * ALSA's simple mixer interface. Both public functions open the mixer afresh, pick a control, ask
 * for its range and then convert between raw steps and the fraction. Nothing is kept between
 * calls, and a failure is logged and returned as false.
 */
#include "detail/QVAudioMixer.h"

#include "QVLogger.h"

#include <cmath>
#include <memory>

#include <alsa/asoundlib.h>

namespace {

// Closing the mixer also frees its elements, so a holder must outlive the element pointers taken
// from it.
struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHolder = std::unique_ptr<snd_mixer_t, MixerCloser>;

// "hw:1,0" -> "hw:1": the mixer belongs to the card.
std::string CardOf(const std::string& pcmDevice) {
  const size_t comma = pcmDevice.find(',');
  return comma == std::string::npos ? pcmDevice : pcmDevice.substr(0, comma);
}

// The card's capture control; null (with the reason logged) when there is none.
snd_mixer_elem_t* OpenCaptureControl(const std::string& pcmDevice, MixerHolder& holder) {
  const std::string card = CardOf(pcmDevice);
  snd_mixer_t* mixer = nullptr;
  int result = snd_mixer_open(&mixer, 0);
  if (result < 0) {
    gQVLogger.Log("audio mixer of %s: %s", card.c_str(), snd_strerror(result));
    return nullptr;
  }
  // Owned from here on, so the early returns below still close it.
  holder.reset(mixer);
  // The order matters: the simple-element class needs an attached card, and the element list is
  // empty until the load.
  if ((result = snd_mixer_attach(mixer, card.c_str())) < 0 ||
      (result = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 ||
      (result = snd_mixer_load(mixer)) < 0) {
    gQVLogger.Log("audio mixer of %s: %s", card.c_str(), snd_strerror(result));
    return nullptr;
  }
  snd_mixer_elem_t* first = nullptr;
  for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer); elem != nullptr;
       elem = snd_mixer_elem_next(elem)) {
    if (!snd_mixer_selem_is_active(elem) || !snd_mixer_selem_has_capture_volume(elem)) continue;
    if (std::string(snd_mixer_selem_get_name(elem)) == "Capture") return elem;
    // Kept as a fallback while the search goes on, since a control named "Capture" may come later
    // in the list.
    if (first == nullptr) first = elem;
  }
  if (first == nullptr) gQVLogger.Log("audio mixer of %s: no capture volume control", card.c_str());
  return first;
}

// Refusing an empty range keeps the callers' span, high - low, above zero, which the getter
// divides by.
bool CaptureRange(snd_mixer_elem_t* elem, long& low, long& high) {
  const int result = snd_mixer_selem_get_capture_volume_range(elem, &low, &high);
  if (result < 0 || high <= low) {
    gQVLogger.Log("audio mixer control %s: no capture volume range", snd_mixer_selem_get_name(elem));
    return false;
  }
  return true;
}

}  // namespace

bool QVAudioMixerGetCaptureVolume(const std::string& pcmDevice, float& volume) {
  MixerHolder holder;
  snd_mixer_elem_t* elem = OpenCaptureControl(pcmDevice, holder);
  long low = 0;
  long high = 0;
  if (elem == nullptr || !CaptureRange(elem, low, high)) return false;
  long value = 0;
  // The front left channel stands for the whole control; the setter writes the same value to all
  // channels.
  const int result = snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value);
  if (result < 0) {
    gQVLogger.Log("audio mixer control %s: %s", snd_mixer_selem_get_name(elem), snd_strerror(result));
    return false;
  }
  // With a range of 0..64, a raw value of 16 gives 0.25.
  volume = static_cast<float>(static_cast<double>(value - low) / static_cast<double>(high - low));
  return true;
}

bool QVAudioMixerSetCaptureVolume(const std::string& pcmDevice, float volume) {
  MixerHolder holder;
  snd_mixer_elem_t* elem = OpenCaptureControl(pcmDevice, holder);
  long low = 0;
  long high = 0;
  if (elem == nullptr || !CaptureRange(elem, low, high)) return false;
  // 0 maps to low and 1 to high, rounded to the nearest step: 0.5 over 0..31 is 15.5, set as 16,
  // so reading it back gives about 0.516.
  const long value = low + std::lround(static_cast<double>(volume) * static_cast<double>(high - low));
  const int result = snd_mixer_selem_set_capture_volume_all(elem, value);
  if (result < 0) {
    gQVLogger.Log("audio mixer control %s: %s", snd_mixer_selem_get_name(elem), snd_strerror(result));
    return false;
  }
  return true;
}
