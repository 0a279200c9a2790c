/*
 * Construction and destruction are defaulted and add no work of their own.
 */
#include "tenareccore/QVTNTriggersManager.h"

QVTNTriggersManager::QVTNTriggersManager() = default;
QVTNTriggersManager::~QVTNTriggersManager() = default;
