// Thrown by QVGenericVideoDecoder when no frame decoder could be made for the file.
#pragma once

#include "QVGenericVideoPublisherExport.h"

#include <exception>

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericDecoderCreationException : public std::exception {
 public:
  ~QVGenericDecoderCreationException() override;
};
