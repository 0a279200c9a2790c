// The one place where the Windows folders the system asks for map to this platform's
// folders. Environment variables are read at every call, so tests can point them at
// temporary folders. As the XDG base-directory rules say, a relative XDG_* value is ignored;
// without HOME the home folder comes from the user's password entry.
#pragma once

#include "QVPath.h"
#include "QVPublicExport.h"

#include <string>

enum class QVKnownFolder {
  kExecutable,        // the running program itself
  kExecutableFolder,  // folder of the running program
  kResources,         // TENAREC_RESOURCES_DIR, else <program folder>/../share/tenarec
  kAssets,            // TENAREC_ASSETS_DIR, else <resources>/assets
  kSystemTemp,        // TMPDIR, else /tmp
  kSessionTemp,       // a folder of this process below the system temp, made on first use
  kUserAppData,       // per-user application data: XDG_CONFIG_HOME, else ~/.config
  kUserDocuments,     // XDG_DOCUMENTS_DIR, else the user-dirs entry, else ~/Documents
  kUserState,         // XDG_STATE_HOME, else ~/.local/state
  kSystemRoot,        // stands in for drive C: TENAREC_SYSTEM_ROOT, else <state>/tenarec/system-root
  kCrashDumps,        // <state>/tenarec/dumps
  kUserRuntime,       // XDG_RUNTIME_DIR when it is the user's own real folder, 0700; else
                      // <temp>/tenarec-runtime-<uid> (the same checks); empty when no such
                      // private folder can be had
};

QVPUBLIC_EXPORT QVPath QVGetKnownFolderPath(QVKnownFolder folder);

// The system root as plain UTF-8 text, for QVPath itself, which maps "C:\..." below it.
QVPUBLIC_EXPORT std::string QVSystemRootPath();

// Deletes the session temporary folder (when one was made) and forgets it.
QVPUBLIC_EXPORT void QVDeleteSessionTempFolder();
