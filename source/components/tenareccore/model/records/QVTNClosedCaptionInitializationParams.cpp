/*
 * Provides default construction, copying and destruction for the closed caption parameters.
 * Copying goes member by member, so a copy is only as deep as each member's own copy operation.
 */
#include "tenareccore/model/records/QVTNClosedCaptionInitializationParams.h"

QVTNClosedCaptionInitializationParams::QVTNClosedCaptionInitializationParams() = default;
QVTNClosedCaptionInitializationParams::QVTNClosedCaptionInitializationParams(const QVTNClosedCaptionInitializationParams& other) = default;
QVTNClosedCaptionInitializationParams& QVTNClosedCaptionInitializationParams::operator=(const QVTNClosedCaptionInitializationParams& other) = default;
QVTNClosedCaptionInitializationParams::~QVTNClosedCaptionInitializationParams() = default;
