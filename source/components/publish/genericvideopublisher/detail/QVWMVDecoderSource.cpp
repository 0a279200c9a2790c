#include "QVWMVDecoderSource.h"

#include "QVAssert.h"
#include "QVTNException.h"

// No WMV decoder is built into this library yet: a WMV file fails as an undecodable one.
IQVMediaDecoder* QVNewWMVDecoder(IQVMediaDecoder::QVMediaDecoderMode, const QVString&,
                                 IQVMediaDecoder::QVVideoFourCharacterCode) {
  QV_ASSERT_FAILED("WMV decoder not available");
  QVTN_THROW("kQVErrorInternal");
}

bool QVCallMediaControl(IQVMediaDecoder*, QVMediaControlCall, int, int) { return false; }
