// Where the sound of a branding video comes from: the WAV file beside the video when there
// is one, else the video's own sound, decoded once into a WAV file of the session's
// temporary folder.
#pragma once

#include "QVPath.h"
#include "QVString.h"

// The WAV file to import for the branding video; empty when the video has no sound, does
// not exist or cannot be decoded (the clip is then silent).
QVString QVTNGetBrandingAudioFile(const QVPath& videoPath);
