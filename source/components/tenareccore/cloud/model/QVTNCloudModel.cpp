/*
 * Defines the constructor and destructor of QVTNCloudModel, both defaulted.
 */
#include "tenareccore/cloud/model/QVTNCloudModel.h"

QVTNCloudModel::QVTNCloudModel() = default;
QVTNCloudModel::~QVTNCloudModel() = default;
