/*
 * Initialises m_context from the caller's context; destruction is left to the members.
 */
#include "tenareccore/QVTNSwitchOversManager.h"

QVTNSwitchOversManager::QVTNSwitchOversManager(QVTNContext& context) : m_context(context) {}
QVTNSwitchOversManager::~QVTNSwitchOversManager() = default;
