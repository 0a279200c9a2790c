/*
 * Construction, copying and destruction are defaulted; copying goes member by member, new fields
 * included.
 */
#include "tenareccore/QVTNBrandingInfo.h"

QVTNBrandingInfo::QVTNBrandingInfo() = default;
QVTNBrandingInfo::QVTNBrandingInfo(const QVTNBrandingInfo& other) = default;
QVTNBrandingInfo& QVTNBrandingInfo::operator=(const QVTNBrandingInfo& other) = default;
QVTNBrandingInfo::~QVTNBrandingInfo() = default;
