// The Windows user-interface layer under the name the system's code includes.
#pragma once

#include "QVWin32Dialogs.h"
#include "QVWin32HotKeys.h"
#include "QVWin32Library.h"
#include "QVWin32Menus.h"
#include "QVWin32Monitors.h"
#include "QVWin32Types.h"
#include "QVWin32User.h"
#include "errhandlingapi.h"
