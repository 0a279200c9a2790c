// Thrown by QVGenericVideoDecoder when no frame decoder could be made for the file; what()
// says why when the frame decoder said.
#pragma once

#include "QVGenericVideoPublisherExport.h"

#include <exception>
#include <string>

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericDecoderCreationException : public std::exception {
 public:
  QVGenericDecoderCreationException() = default;
  explicit QVGenericDecoderCreationException(std::string reason) : m_reason(std::move(reason)) {}
  ~QVGenericDecoderCreationException() override;
  const char* what() const noexcept override;

 private:
  std::string m_reason;
};
