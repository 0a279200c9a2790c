/*
 * Makes decoders for callers and turns a failed creation into a null result, with the shared
 * instance built on first use.
 */
#include "QVGenericVideoDecoderManager.h"

#include "QVGenericDecoderCreationException.h"
#include "QVGenericVideoDecoder.h"

#include "QVAssert.h"

QVGenericVideoDecoderManager* QVGenericVideoDecoderManager::m_Impl = nullptr;

QVGenericVideoDecoderManager::~QVGenericVideoDecoderManager() = default;

QVGenericVideoDecoderManager* QVGenericVideoDecoderManager::Get() {
  if (!m_Impl) m_Impl = new QVGenericVideoDecoderManager();
  return m_Impl;
}

void QVGenericVideoDecoderManager::Destroy() {
  delete m_Impl;
  m_Impl = nullptr;
}

QVGenericVideoDecoder* QVGenericVideoDecoderManager::GetGenericVideoDecoder(
    const QVString& workingFolderRoot, const QVString& mediaFile, QVVideoResourceTypeEnum type,
    IQVMediaDecoder::QVVideoFourCharacterCode fourcc, IQVMediaDecoder::QVMediaDecoderMode mode,
    std::string* failure) {
  // When the constructor throws, new releases the memory itself, so nothing is left to delete
  // here.
  try {
    return new QVGenericVideoDecoder(workingFolderRoot, mediaFile, type, fourcc, mode);
  } catch (const QVGenericDecoderCreationException& e) {
    QV_ASSERT_FAILED("GenericVideoDecoder Creation Failed");
    // The text is copied because the exception ends with this handler. On success the caller's
    // string is left untouched.
    if (failure) *failure = e.what();
    return nullptr;
  }
}

void QVGenericVideoDecoderManager::SleepGenericVideoDecoder(QVGenericVideoDecoder* decoder,
                                                            bool) {
  delete decoder;
}
