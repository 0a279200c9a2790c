/*
 * Defines the special members of QVTNCloudSTTRequestData, all defaulted, so a copied request takes
 * its language setting with it.
 */
#include "tenareccore/cloud/model/QVTNCloudSTTRequestData.h"

QVTNCloudSTTRequestData::QVTNCloudSTTRequestData() = default;
QVTNCloudSTTRequestData::QVTNCloudSTTRequestData(const QVTNCloudSTTRequestData& other) = default;
QVTNCloudSTTRequestData& QVTNCloudSTTRequestData::operator=(const QVTNCloudSTTRequestData& other) = default;
QVTNCloudSTTRequestData::~QVTNCloudSTTRequestData() = default;
