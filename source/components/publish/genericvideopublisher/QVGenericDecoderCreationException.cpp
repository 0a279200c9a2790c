/*
 * Supplies the text of the exception: the stored reason, or the class name without one.
 */
#include "QVGenericDecoderCreationException.h"

QVGenericDecoderCreationException::~QVGenericDecoderCreationException() = default;

const char* QVGenericDecoderCreationException::what() const noexcept {
  return m_reason.empty() ? "QVGenericDecoderCreationException" : m_reason.c_str();
}
