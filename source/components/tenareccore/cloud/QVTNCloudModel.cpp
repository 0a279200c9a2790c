/*
 * Defines the cloud model's default constructor and its default destructor.
 */
#include "tenareccore/cloud/QVTNCloudModel.h"

QVTNCloudModel::QVTNCloudModel() = default;
QVTNCloudModel::~QVTNCloudModel() = default;
