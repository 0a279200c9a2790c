/*
 * Defines the copying and destruction of a cloud job request, member by member by default.
 */
#include "tenareccore/QVTNCloudJobRequest.h"

QVTNCloudJobRequest::QVTNCloudJobRequest() = default;
QVTNCloudJobRequest::QVTNCloudJobRequest(const QVTNCloudJobRequest& other) = default;
QVTNCloudJobRequest& QVTNCloudJobRequest::operator=(const QVTNCloudJobRequest& other) = default;
QVTNCloudJobRequest::~QVTNCloudJobRequest() = default;
