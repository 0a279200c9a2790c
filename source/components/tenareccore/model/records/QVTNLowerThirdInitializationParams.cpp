/*
 * Provides the special members of the lower-third parameters, each defaulted, so assignment copies
 * the fields in declaration order and needs no self-assignment check.
 */
#include "tenareccore/model/records/QVTNLowerThirdInitializationParams.h"

QVTNLowerThirdInitializationParams::QVTNLowerThirdInitializationParams() = default;
QVTNLowerThirdInitializationParams::QVTNLowerThirdInitializationParams(const QVTNLowerThirdInitializationParams& other) = default;
QVTNLowerThirdInitializationParams& QVTNLowerThirdInitializationParams::operator=(const QVTNLowerThirdInitializationParams& other) = default;
QVTNLowerThirdInitializationParams::~QVTNLowerThirdInitializationParams() = default;
