// What keeps a recording that a crash, a kill or a full disk interrupted from costing the
// talk or the project: room set aside for the manifests while a recording runs, and the
// repair of what an interrupted recording left when its project is next opened.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <cstdint>
#include <vector>

// Bytes set aside in the project folder while a recording runs: enough for the manifests
// the end of the recording saves, even when the recording has filled the disk.
constexpr uint64_t kQVTNManifestReserveBytes = 64 * 1024;

// Sets the room aside (the file ".recording-reserve" in the project folder, its blocks
// really taken). False, logged, when the disk has not even that much; the recording still
// goes on.
TENARECCORE_EXPORT bool QVTNReserveManifestSpace(const QVPath& projectFolder);
// Gives the room back, just before the end of a recording needs it.
TENARECCORE_EXPORT void QVTNReleaseManifestSpace(const QVPath& projectFolder);

// For the opening of a project: the media of a recording that never ended (still under the
// working names the recorders write to in "mt": "presentation_video.rdmp4",
// "presenter_video.<ext>", each possibly with ".partial") are moved aside within "mt" as
// "interrupted_<name>" ("interrupted<k>_<name>" when taken), so the next recording cannot
// write over them; a working file's ".partial" is dropped from its name, and every WAV
// file among them gets the sizes its recording could not write. The manifests are not
// touched: the project opens as it was before that recording. Nothing is deleted but the
// room set aside; the log says where each medium now is. Returns those places; never
// throws.
TENARECCORE_EXPORT std::vector<QVPath> QVTNRepairInterruptedRecordings(
    const QVPath& projectFolder);

// The one sign, kept beside the preferences, of a recording that the application's end cut
// off: the file `markFile` names its project folder. Written when a recording starts, taken
// away when the recording ends and is kept (by the user, or by the application's close);
// a recording whose end never came (a crash, a kill) or failed leaves it, so that the next
// start can offer the project. Writing replaces the file whole (the folder is made when missing); false,
// logged, when it cannot be written.
TENARECCORE_EXPORT bool QVTNMarkRecordingRunning(const QVPath& markFile, const QVPath& projectFolder);
TENARECCORE_EXPORT void QVTNClearRecordingMark(const QVPath& markFile);
// The marked project folder, the mark taken away: empty when there is no mark, or when
// the folder it names is gone or holds no project.
TENARECCORE_EXPORT QVString QVTNTakeRecordingMark(const QVPath& markFile);
