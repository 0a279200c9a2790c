/*
 * Provides the special members of the render effect parameters. A field that cannot be copied
 * would make the defaulted copy operations here fail to compile.
 */
#include "tenareccore/model/records/QVTNRenderEffectInitializationParams.h"

QVTNRenderEffectInitializationParams::QVTNRenderEffectInitializationParams() = default;
QVTNRenderEffectInitializationParams::QVTNRenderEffectInitializationParams(const QVTNRenderEffectInitializationParams& other) = default;
QVTNRenderEffectInitializationParams& QVTNRenderEffectInitializationParams::operator=(const QVTNRenderEffectInitializationParams& other) = default;
QVTNRenderEffectInitializationParams::~QVTNRenderEffectInitializationParams() = default;
