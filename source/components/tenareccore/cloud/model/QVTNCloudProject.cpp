/*
 * Defines the special members of QVTNCloudProject, all defaulted, so copying goes member by
 * member.
 */
#include "tenareccore/cloud/model/QVTNCloudProject.h"

QVTNCloudProject::QVTNCloudProject() = default;
QVTNCloudProject::QVTNCloudProject(const QVTNCloudProject& other) = default;
QVTNCloudProject& QVTNCloudProject::operator=(const QVTNCloudProject& other) = default;
QVTNCloudProject::~QVTNCloudProject() = default;
