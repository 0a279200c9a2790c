/*
 * Provides memberwise construction, copying and destruction for the transform parameters; a field
 * without an initializer or constructor of its own gets no value here.
 */
#include "tenareccore/model/records/QVTNTransformInitializationParams.h"

QVTNTransformInitializationParams::QVTNTransformInitializationParams() = default;
QVTNTransformInitializationParams::QVTNTransformInitializationParams(const QVTNTransformInitializationParams& other) = default;
QVTNTransformInitializationParams& QVTNTransformInitializationParams::operator=(const QVTNTransformInitializationParams& other) = default;
QVTNTransformInitializationParams::~QVTNTransformInitializationParams() = default;
