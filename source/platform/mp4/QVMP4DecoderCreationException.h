// Thrown by the MP4 decoders' constructors when the media cannot be opened or read: a
// missing, damaged or unsupported file. what() says why, naming the file, when the decoder
// knows.
#pragma once

#include "QVMP4EncoderExport.h"

#include <exception>
#include <string>

class QVMP4ENCODER_EXPORT QVMP4DecoderCreationException : public std::exception {
 public:
  QVMP4DecoderCreationException() = default;
  explicit QVMP4DecoderCreationException(std::string reason) : m_reason(std::move(reason)) {}
  ~QVMP4DecoderCreationException() override;
  const char* what() const noexcept override;

 private:
  std::string m_reason;
};
