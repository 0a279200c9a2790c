// The states of the video renderer's state machine. One definition for the whole system:
// the compositing model of the recording core reads the same values (3 means publishing).
#pragma once

#include "tenareccore/model/records/QVTNVideoRendererState.h"
