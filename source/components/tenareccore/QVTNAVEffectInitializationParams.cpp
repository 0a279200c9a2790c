/*
 * Defines construction, copying and destruction as the defaulted, member-by-member versions, so a
 * field added to the class is copied without any change here.
 */
#include "tenareccore/QVTNAVEffectInitializationParams.h"

QVTNAVEffectInitializationParams::QVTNAVEffectInitializationParams() = default;
QVTNAVEffectInitializationParams::QVTNAVEffectInitializationParams(const QVTNAVEffectInitializationParams& other) = default;
QVTNAVEffectInitializationParams& QVTNAVEffectInitializationParams::operator=(const QVTNAVEffectInitializationParams& other) = default;
QVTNAVEffectInitializationParams::~QVTNAVEffectInitializationParams() = default;
