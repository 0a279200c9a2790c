/*
 * Gives a recent-project record its default construction, memberwise copy and destruction,
 * compiled here rather than inline.
 */
#include "tenareccore/model/preferences/QVTNRecentProject.h"

QVTNRecentProject::QVTNRecentProject() = default;
QVTNRecentProject::QVTNRecentProject(const QVTNRecentProject& other) = default;
QVTNRecentProject& QVTNRecentProject::operator=(const QVTNRecentProject& other) = default;
QVTNRecentProject::~QVTNRecentProject() = default;
