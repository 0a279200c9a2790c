/*
 * Initialises m_context from the caller's context; destruction is left to the members.
 */
#include "tenareccore/QVTNClipsManager.h"

QVTNClipsManager::QVTNClipsManager(QVTNContext& context) : m_context(context) {}
QVTNClipsManager::~QVTNClipsManager() = default;
