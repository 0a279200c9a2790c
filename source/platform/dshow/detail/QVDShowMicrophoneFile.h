// The sound file the synthetic microphone plays instead of its tone, read whole and
// converted to the format of the connection it streams on.
#pragma once

#include "QVDShowTypes.h"

#include <string>
#include <vector>

// The file set by QVDShowSetSyntheticMicrophoneFile, else the one TENAREC_MICROPHONE_FILE
// names, else empty (the tone).
std::string QVDShowSyntheticMicrophoneFile();

// Reads a 16-bit PCM WAV file (any rate and channel count) and converts it to `format`
// (16-bit PCM) through libswresample. False, with the reason in `error`, when the file
// cannot be read or converted.
bool QVDShowReadMicrophoneFile(const std::string& path, const WAVEFORMATEX& format,
                               std::vector<BYTE>* pcm, std::string* error);
