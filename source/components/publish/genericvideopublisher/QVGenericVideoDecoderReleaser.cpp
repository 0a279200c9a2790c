/*
 * Deletes the held decoder through the manager, which Get creates if needed.
 */
#include "QVGenericVideoDecoderReleaser.h"

#include "QVGenericVideoDecoder.h"
#include "QVGenericVideoDecoderManager.h"

QVGenericVideoDecoderReleaser::~QVGenericVideoDecoderReleaser() {
  QVGenericVideoDecoderManager::Get()->SleepGenericVideoDecoder(m_decoder, m_flag);
}
