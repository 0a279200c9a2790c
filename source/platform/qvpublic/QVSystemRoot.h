// The folder that stands in for the system drive: Windows-style marker and log places
// ("C:\...") live below it. TENAREC_SYSTEM_ROOT sets it; the default is a folder in the
// user's XDG state folder.
#pragma once

#include "QVPublicExport.h"

#include <string>

QVPUBLIC_EXPORT std::string QVSystemRootPath();
