// Factory of generic video decoders. A process-wide instance that holds nothing: every
// decoder it makes belongs to the caller until given back with SleepGenericVideoDecoder.
// Get and Destroy are used from one thread at a time.
#pragma once

#include "QVGenericVideoPublisherExport.h"

#include "IQVMediaDecoder.h"

#include "QVString.h"
#include "QVVideoResourceTypeEnum.h"

#include <string>

class QVGenericVideoDecoder;

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericVideoDecoderManager {
 public:
  // The instance, made when there is none.
  static QVGenericVideoDecoderManager* Get();
  // Deletes the instance, if any; decoders made before stay valid.
  static void Destroy();

  // A new decoder for every call; null (after an assertion) when the file cannot be
  // decoded, with the decoder's reason in `failure` when given. Exceptions other than
  // QVGenericDecoderCreationException pass on.
  QVGenericVideoDecoder* GetGenericVideoDecoder(const QVString& workingFolderRoot,
                                                const QVString& mediaFile,
                                                QVVideoResourceTypeEnum type,
                                                IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
                                                IQVMediaDecoder::QVMediaDecoderMode mode,
                                                std::string* failure = nullptr);
  // Deletes the decoder; null is ignored.
  void SleepGenericVideoDecoder(QVGenericVideoDecoder* decoder, bool unused);

  QVGenericVideoDecoderManager(const QVGenericVideoDecoderManager&) = delete;
  QVGenericVideoDecoderManager& operator=(const QVGenericVideoDecoderManager&) = delete;

 private:
  QVGenericVideoDecoderManager() = default;
  virtual ~QVGenericVideoDecoderManager();

  static QVGenericVideoDecoderManager* m_Impl;
};
