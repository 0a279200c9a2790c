/*
 * Defines the special members of QVTNCloudJob, all defaulted, with memberwise copying.
 */
#include "tenareccore/cloud/model/QVTNCloudJob.h"

QVTNCloudJob::QVTNCloudJob() = default;
QVTNCloudJob::QVTNCloudJob(const QVTNCloudJob& other) = default;
QVTNCloudJob& QVTNCloudJob::operator=(const QVTNCloudJob& other) = default;
QVTNCloudJob::~QVTNCloudJob() = default;
