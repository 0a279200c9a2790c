// Gives a generic video decoder back (deletes it) at the end of a scope.
#pragma once

#include "QVGenericVideoPublisherExport.h"

class QVGenericVideoDecoder;

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericVideoDecoderReleaser {
 public:
  QVGenericVideoDecoderReleaser(QVGenericVideoDecoder* decoder, bool unused)
      : m_decoder(decoder), m_flag(unused) {}
  ~QVGenericVideoDecoderReleaser();
  QVGenericVideoDecoderReleaser(const QVGenericVideoDecoderReleaser&) = delete;
  QVGenericVideoDecoderReleaser& operator=(const QVGenericVideoDecoderReleaser&) = delete;

 private:
  QVGenericVideoDecoder* m_decoder;
  [[maybe_unused]] bool m_flag;
};
