#include "tenareccore/QVTNCloudModel.h"

QVTNCloudModel::QVTNCloudModel() = default;
QVTNCloudModel::~QVTNCloudModel() = default;
