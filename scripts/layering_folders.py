#!/usr/bin/env python3
"""The folders inside the recording core, the UI core and the foundation library, and the way
their includes run.

Each library's folders stand in layers, from the bottom up: a file may include headers of
its own folder and of the folders in lower layers; folders in one layer do not include each
other. Files at the top of a library's roots (the interface headers, the build lists) belong
to no folder and are not checked. A folder NESTED names is split into its sub-folders, each
a folder of its own ("model/context"); a file directly in it has no layer. In the foundation, whose folders are roles each with its
own `detail/`, a folder's `detail/` headers are its own: another folder that includes one
fails too (the cores' `detail/` folders serve their whole library). ALLOWED_BACK names the few arrows that run back or into another
folder's details, each with its reason; any other such include fails the check.

Run alone: layering_folders.py <source root>  (check_layering.py runs it too).
"""
import os
import re
import sys

LIBRARIES = {
    "TenarecCore": {
        "roots": ["source/components/tenareccore", "source/private/includes/tenareccore"],
        # The project model's roles, bottom up: plain records, the timeline's entries and
        # their managers, the inventory of the values that enter from outside (bounded by
        # the entries' rules), the utilities, the preferences files, the context over them all.
        "layers": [["base"], ["model/records"], ["model/timeline"], ["model/values"],
                   ["model/utils"],
                   ["model/preferences"], ["model/context"], ["compositing"],
                   # The cloud services' roles, bottom up: the cloud model (its records, its
                   # store and the life cycle every service shares), the readers of the
                   # services' answers, the HTTP requests, the S3 multipart upload road, the
                   # job services with their queue and the manager over them.
                   ["cloud/model"], ["cloud/answers"], ["cloud/requests"], ["cloud/uploads"],
                   ["cloud/jobs"],
                   ["project"], ["recording"]],
    },
    "TenarecUICore": {
        "roots": ["source/components/tenarecuicore"],
        "layers": [["dialogs", "resolution_manager", "renderer"], ["bridge"], ["shell"]],
    },
    # Each folder of the foundation is an include root of its own (the code includes its
    # headers by their bare names), so its folders are found, not listed, as include roots.
    "QVPublic": {
        "roots": ["source/platform/qvpublic"],
        "layers": [["strings", "geometry"], ["errors", "render", "media"], ["files", "threads"],
                   ["dictionary"], ["system"]],
    },
}
# Include roots, in the compilers' order after the includer's own folder.
INCLUDE_ROOTS = ["source/components/tenarecuicore", "source/private/includes",
                 "source/components/tenareccore"]
# Libraries whose every folder is an include root.
FOLDER_ROOTED = ["QVPublic"]
# Folders of a library split into sub-folders, each a folder of its own.
NESTED = {"TenarecCore": ["model", "cloud"]}
# Header folders whose every sub-folder is an include root too (the model's headers include
# each other by their bare names).
ROOTED_SUBFOLDERS = ["source/private/includes/tenareccore/model"]

# "<folder>/<file> -> <folder>/<header>": why this arrow runs back.
ALLOWED_BACK = {
    "model/context/QVTNContext.h -> cloud/model/QVTNCloudParams.h":
        "the context keeps the cloud settings record among the project's settings",
    "cloud/answers/QVTNCloudJobStatusResultJSONParser.cpp -> cloud/requests/QVTNCloudUtils.h":
        "a job status answer turns the status and type texts into values by the utilities' one table",
    "cloud/requests/QVTNCloudUtils_curl.cpp -> cloud/jobs/QVTNCloudUploadService.h":
        "the utilities' file upload names the file's key and hands it to the upload service's one road",
    "model/timeline/QVTNSwitchOversManager.cpp -> compositing/QVTNTransformManager.h":
        "a switch-over lasts the transform manager's transition time, one constant for both",
    "model/records/QVTNBrandingInfo.cpp -> model/utils/QVTNUtils.h":
        "the branding record names its files by the utilities' branding paths and custom-path test",
    "model/timeline/QVTNClipsManager.cpp -> model/context/QVTNContext.h":
        "adding or removing a clip shifts the whole project's timings and its switch-overs",
    "model/timeline/QVTNSwitchOversManager.cpp -> model/context/QVTNContext.h":
        "a switch-over to a new layout sets the presenter's default position in the context",
    "model/timeline/QVTNTrimsManager.cpp -> model/context/QVTNContext.h":
        "trimming reads and shifts the project's length, which the context holds",
    "model/preferences/QVTNPrefFormat.h -> model/context/QVTNContextSeams.h":
        "the preferences file's values are the loaded-preferences record the context's seams declare",
    "model/preferences/QVTNPrefLoader.h -> model/context/QVTNContextSeams.h":
        "the loader hands back the loaded-preferences record the context's seams declare",
    "bridge/QVTNUIEventHandlerDiagnostics.cpp -> shell/QVTNUICoreUtils.h":
        "the diagnostics handler opens the mail client with the logs through the shell's utility",
    "bridge/QVTNUIEventHandlerRecording.cpp -> shell/TNSystemTrayHelper.h":
        "a recording hides the application in the tray and holds the hot keys while it runs",
    "errors/QVLogger.cpp -> files/QVKnownFolders.h":
        "the log file lies below the system root, which only the known folders know",
    "errors/QVExceptionUtils.h -> files/QVPath.h":
        "a crash report names the dump file it wrote by its path",
    "errors/QVExceptionUtils.cpp -> files/QVKnownFolders.h":
        "crash dumps go to the known crash-dump folder",
    "system/QVSystemUtils_sodium.cpp -> files/QVFileSystem.h":
        "the per-user key file is taken exclusively and made durable with the files' own steps",
}

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def place_of(root_dir, path):
    """(library, folder) of a file, or None for files outside every folder."""
    rel = os.path.relpath(path, root_dir)
    for lib, layout in LIBRARIES.items():
        for r in layout["roots"]:
            if rel.startswith(r + os.sep):
                inner = os.path.relpath(rel, r).split(os.sep)
                if len(inner) < 2:
                    return None
                if inner[0] in NESTED.get(lib, []) and len(inner) > 2:
                    return lib, inner[0] + "/" + inner[1]
                return lib, inner[0]
    return None


def rank(lib, folder):
    for i, layer in enumerate(LIBRARIES[lib]["layers"]):
        if folder in layer:
            return i
    return None


def include_roots(root_dir):
    """INCLUDE_ROOTS, then every folder of the libraries rooted folder by folder and every
    sub-folder of ROOTED_SUBFOLDERS."""
    roots = list(INCLUDE_ROOTS)
    parents = [r for lib in FOLDER_ROOTED for r in LIBRARIES[lib]["roots"]] + ROOTED_SUBFOLDERS
    for r in parents:
        full = os.path.join(root_dir, r)
        if os.path.isdir(full):
            roots += [os.path.join(r, d) for d in sorted(os.listdir(full))
                      if os.path.isdir(os.path.join(full, d))]
    return roots


def check(root_dir):
    root_dir = os.path.realpath(root_dir)
    roots = include_roots(root_dir)
    errors, checked = [], 0
    for lib, layout in LIBRARIES.items():
        for r in layout["roots"]:
            for d, _, names in os.walk(os.path.join(root_dir, r)):
                for n in sorted(names):
                    path = os.path.join(d, n)
                    place = place_of(root_dir, path)
                    if not n.endswith(SOURCE_EXTENSIONS) or place is None:
                        continue
                    checked += 1
                    _, folder = place
                    if rank(lib, folder) is None:
                        errors.append(f"{os.path.relpath(path, root_dir)}: folder {folder}/ of "
                                      f"{lib} has no layer in layering_folders.py")
                        continue
                    errors += check_file(root_dir, roots, lib, folder, path)
    return errors, checked


def check_file(root_dir, roots, lib, folder, path):
    errors = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for lineno, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            header = m.group(1)
            candidates = [os.path.join(os.path.dirname(path), header)]
            candidates += [os.path.join(root_dir, r, header) for r in roots]
            found = next((os.path.normpath(c) for c in candidates if os.path.isfile(c)), None)
            if found is None:
                continue
            target = place_of(root_dir, found)
            if target is None or target[0] != lib or target[1] == folder:
                continue
            to = target[1]
            mine, theirs = rank(lib, folder), rank(lib, to)
            private = (lib in FOLDER_ROOTED
                       and "detail" in os.path.relpath(found, root_dir).split(os.sep))
            if theirs is not None and theirs < mine and not private:
                continue
            arrow = f"{folder}/{os.path.basename(path)} -> {to}/{os.path.basename(found)}"
            if arrow in ALLOWED_BACK:
                continue
            if private:
                how = "a private detail/ header of another folder"
            else:
                how = "a folder beside it" if theirs == mine else "a folder above it"
            errors.append(f"{os.path.relpath(path, root_dir)}:{lineno}: {lib} {folder}/ includes "
                          f"\"{header}\" of {to}/, {how} (arrow {arrow})")
    return errors


def main():
    errors, checked = check(sys.argv[1] if len(sys.argv) > 1 else ".")
    for e in errors:
        print(e)
    print(f"folder layering: {checked} files checked, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
