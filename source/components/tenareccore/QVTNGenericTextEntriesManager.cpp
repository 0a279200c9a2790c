/*
 * Construction and destruction are defaulted and add no work of their own.
 */
#include "tenareccore/QVTNGenericTextEntriesManager.h"

QVTNGenericTextEntriesManager::QVTNGenericTextEntriesManager() = default;
QVTNGenericTextEntriesManager::~QVTNGenericTextEntriesManager() = default;
