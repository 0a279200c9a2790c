/*
 * Defines the special members of QVTNCloudPublishRequestData, all defaulted, so a copy carries the
 * account names and tokens along with the rest.
 */
#include "tenareccore/cloud/model/QVTNCloudPublishRequestData.h"

QVTNCloudPublishRequestData::QVTNCloudPublishRequestData() = default;
QVTNCloudPublishRequestData::QVTNCloudPublishRequestData(const QVTNCloudPublishRequestData& other) = default;
QVTNCloudPublishRequestData& QVTNCloudPublishRequestData::operator=(const QVTNCloudPublishRequestData& other) = default;
QVTNCloudPublishRequestData::~QVTNCloudPublishRequestData() = default;
