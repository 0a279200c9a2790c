/*
 * Initialises m_context from the caller's context; destruction is left to the members.
 */
#include "tenareccore/QVTNTrimsManager.h"

QVTNTrimsManager::QVTNTrimsManager(QVTNContext& context) : m_context(context) {}
QVTNTrimsManager::~QVTNTrimsManager() = default;
