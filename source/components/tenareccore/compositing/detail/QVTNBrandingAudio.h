// Where the sound of a branding video comes from: an installed theme's WAV beside its
// video, else the video's own sound decoded into a WAV of the program's own (the session's
// temporary folder), named by the video's path, size and modification time. Nothing is
// written beside the person's own video: a WAV there is theirs.
#pragma once

#include "QVPath.h"
#include "QVString.h"

// The WAV file to import for the branding video, made when it is not there yet; empty when
// the video has no sound, does not exist or cannot be decoded (the clip is then silent).
// `installedTheme`: the video is a theme's installed clip, whose sound the installation put
// beside it; any other video's neighbour is never read.
QVString QVTNGetBrandingAudioFile(const QVPath& videoPath, bool installedTheme);
