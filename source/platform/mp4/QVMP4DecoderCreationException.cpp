#include "QVMP4DecoderCreationException.h"

QVMP4DecoderCreationException::~QVMP4DecoderCreationException() = default;

const char* QVMP4DecoderCreationException::what() const noexcept {
  return "QVMP4DecoderCreationException";
}
