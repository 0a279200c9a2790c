/*
 * Gives a thrown decoder error its text, the class name standing in for an empty reason.
 */
#include "QVMP4DecoderCreationException.h"

QVMP4DecoderCreationException::~QVMP4DecoderCreationException() = default;

const char* QVMP4DecoderCreationException::what() const noexcept {
  return m_reason.empty() ? "QVMP4DecoderCreationException" : m_reason.c_str();
}
