/*
 * Defines the delivery record's default construction, copying and destruction, with no cleanup
 * beyond what the members' own destructors do.
 */
#include "tenareccore/model/records/QVTNVideoDeliveryInfo.h"

QVTNVideoDeliveryInfo::QVTNVideoDeliveryInfo() = default;
QVTNVideoDeliveryInfo::QVTNVideoDeliveryInfo(const QVTNVideoDeliveryInfo& other) = default;
QVTNVideoDeliveryInfo& QVTNVideoDeliveryInfo::operator=(const QVTNVideoDeliveryInfo& other) = default;
QVTNVideoDeliveryInfo::~QVTNVideoDeliveryInfo() = default;
