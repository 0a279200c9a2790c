/*
 * Defines the settings' construction, copying and destruction out of line, all of them defaulted.
 */
#include "QVEncoderParams.h"

QVEncoderParams::QVEncoderParams() = default;
QVEncoderParams::QVEncoderParams(const QVEncoderParams& other) = default;
QVEncoderParams& QVEncoderParams::operator=(const QVEncoderParams& other) = default;
QVEncoderParams::~QVEncoderParams() = default;
