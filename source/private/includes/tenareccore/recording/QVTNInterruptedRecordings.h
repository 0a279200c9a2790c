// What keeps a recording that a crash, a kill or a full disk interrupted from costing the
// talk or the project: room set aside for the manifests while a recording runs, and the
// repair of what an interrupted recording left when its project is next opened.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"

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
