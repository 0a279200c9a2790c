// The capture volume of a machine's sound card, through its mixer. `pcmDevice` is the
// capture device's ALSA name ("hw:<card>,<device>"); the card's capture control is the
// one named "Capture", else the first that has a capture volume.
#pragma once

#include <string>

bool QVAudioMixerGetCaptureVolume(const std::string& pcmDevice, float& volume);
bool QVAudioMixerSetCaptureVolume(const std::string& pcmDevice, float volume);
