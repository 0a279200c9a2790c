// The camera's WMV decoder and the play controls that only it has, kept behind two calls
// so the generic decoder needs no Windows Media types.
#pragma once

#include "IQVMediaDecoder.h"

#include "QVString.h"

// A new WMV frame decoder; throws QVTNException when the file cannot be decoded.
IQVMediaDecoder* QVNewWMVDecoder(IQVMediaDecoder::QVMediaDecoderMode mode, const QVString& file,
                                 IQVMediaDecoder::QVVideoFourCharacterCode fourcc);

enum class QVMediaControlCall { kPlay, kPause, kStop, kSeekTo, kSetParam };
// Forwards the call when the decoder has play controls; false (nothing done) otherwise.
bool QVCallMediaControl(IQVMediaDecoder* decoder, QVMediaControlCall call, int first = 0,
                        int second = 0);
