// Thrown by the MP4 decoders' constructors when the media cannot be opened or read: a
// missing, damaged or unsupported file. It carries no message; the reason is in the log.
#pragma once

#include "QVMP4EncoderExport.h"

#include <exception>

class QVMP4ENCODER_EXPORT QVMP4DecoderCreationException : public std::exception {
 public:
  QVMP4DecoderCreationException() = default;
  ~QVMP4DecoderCreationException() override;
  const char* what() const noexcept override;
};
