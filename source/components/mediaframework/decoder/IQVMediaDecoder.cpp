#include "IQVMediaDecoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

// Out of line, so each record's and the interface's type information lives in this library.
IQVMediaDecoder::~IQVMediaDecoder() = default;
IQVVideoDecoderData::~IQVVideoDecoderData() = default;
IQVAudioDecoderData::~IQVAudioDecoderData() = default;
