// The UI core library's entry: one call runs the whole application on the calling thread,
// from the command line through the UI core and its message loop to the shut-down. The
// desktop launcher passes no console interface; the console front end passes its own.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVErrorCodeEnum.h"
#include "QVString.h"

#include <string>
#include <vector>

class IQVTNCmdUIBase;

// `arguments` are UTF-8, the program name first. Returns 0 after a normal run, after the
// string dictionary was written and after handing over to a running instance; 1 after any
// failure (the error shown first). A malformed command line, the help and the version end
// the process, with status 1 for an error and 0 otherwise.
TENARECUICORE_EXPORT QVErrorCodeEnum QVTNMainEntry(const QVString& executablePath,
                                                   const std::vector<std::string>& arguments,
                                                   IQVTNCmdUIBase* console);
