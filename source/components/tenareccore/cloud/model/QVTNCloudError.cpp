/*
 * Defines the special members of QVTNCloudError, all defaulted, so it copies member by member.
 */
#include "tenareccore/cloud/model/QVTNCloudError.h"

QVTNCloudError::QVTNCloudError() = default;
QVTNCloudError::QVTNCloudError(const QVTNCloudError& other) = default;
QVTNCloudError& QVTNCloudError::operator=(const QVTNCloudError& other) = default;
QVTNCloudError::~QVTNCloudError() = default;
