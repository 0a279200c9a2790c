/*
 * Supplies the branding video record's special members; since they are defaulted outside the
 * class, the type is not trivially copyable.
 */
#include "tenareccore/model/records/QVTNBrandingVideoInfo.h"

QVTNBrandingVideoInfo::QVTNBrandingVideoInfo() = default;
QVTNBrandingVideoInfo::QVTNBrandingVideoInfo(const QVTNBrandingVideoInfo& other) = default;
QVTNBrandingVideoInfo& QVTNBrandingVideoInfo::operator=(const QVTNBrandingVideoInfo& other) = default;
QVTNBrandingVideoInfo::~QVTNBrandingVideoInfo() = default;
