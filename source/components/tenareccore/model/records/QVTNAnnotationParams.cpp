/*
 * Supplies memberwise copying for an annotation parameter record; a field added to the class is
 * copied without changes here.
 */
#include "tenareccore/model/records/QVTNAnnotationParams.h"

QVTNAnnotationParams::QVTNAnnotationParams() = default;
QVTNAnnotationParams::QVTNAnnotationParams(const QVTNAnnotationParams& other) = default;
QVTNAnnotationParams& QVTNAnnotationParams::operator=(const QVTNAnnotationParams& other) = default;
QVTNAnnotationParams::~QVTNAnnotationParams() = default;
