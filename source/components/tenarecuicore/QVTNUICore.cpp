#include "QVTNUICore.h"

#include "QVTNCallbackImpl.h"
