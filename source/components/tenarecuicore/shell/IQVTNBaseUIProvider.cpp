/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "IQVTNBaseUIProvider.h"

IQVTNBaseUIProvider::~IQVTNBaseUIProvider() = default;
