#include "QVGenericDecoderCreationException.h"

QVGenericDecoderCreationException::~QVGenericDecoderCreationException() = default;
