/*
 * Defines the one switch-over transition time all instances share, initially 1000.
 */
#include "tenareccore/QVTNTransformManager.h"

int QVTNTransformManager::m_switchOverTransitionTimeMS = 1000;
