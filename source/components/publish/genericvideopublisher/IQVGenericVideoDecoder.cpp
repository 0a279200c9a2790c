/*
 * Defines the decoder interface's virtual destructor out of line, in one place.
 */
#include "IQVGenericVideoDecoder.h"

IQVGenericVideoDecoder::~IQVGenericVideoDecoder() = default;
