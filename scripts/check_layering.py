#!/usr/bin/env python3
"""Keeps the layering honest.

1. A library or program includes headers only from itself and from the project targets it
   declares (directly, or through their public dependencies).
2. Headers of the backends (FFmpeg, EGL/GL, pugixml, curl, OpenSSL, libsodium, ...) appear
   only under source/platform/, but for the few folders BACKEND_ALLOWANCES names, each with
   the backends its code calls directly.
3. Inside the recording core and the UI core, includes between folders run one way:
   down the layers layering_folders.py gives.

Reads the layering record that CMake writes (one line per target:
name|kind|source folder|include roots|public deps|private deps) and the sources themselves.
"""
import functools
import os
import re
import sys

import layering_folders

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
BACKEND_PREFIXES = (
    "libavformat/", "libavcodec/", "libavutil/", "libswscale/", "libswresample/",
    "libavdevice/", "EGL/", "GL/", "GLES", "KHR/", "pugixml", "curl/", "openssl/",
    "sodium", "json/", "tclap/", "oauth.h", "minizip/", "zlib.h", "lame/", "mpg123.h",
    "pocketsphinx", "sphinxbase/", "jni.h", "stb/", "stb_", "httplib.h", "alsa/",
    "linux/videodev2.h", "X11/", "libssh2", "boost/",
)
# Folders outside source/platform/ whose code calls a backend directly, and which backends.
# The cloud services are written against libcurl's easy interface and JsonCpp's reader.
BACKEND_ALLOWANCES = {
    "source/components/tenareccore/cloud": ("curl/", "json/"),
    "source/components/curlinterface": ("curl/",),
    "source/components/assemblon_upload": ("curl/",),
    "source/components/socialshare": ("curl/", "oauth.h"),
    # The main entry reads its command line with TCLAP.
    "source/components/tenarecuicore/shell/QVTNMainEntry.cpp": ("tclap/",),
}


def parse_record(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, folder, roots, public, private = line.split("|")
            split = lambda s: [x for x in s.split(";") if x]
            targets[name] = {
                "kind": kind,
                "folder": folder,
                "roots": split(roots) or [folder],
                "public": split(public),
                "private": split(private),
            }
    return targets


def allowed_targets(name, targets):
    """The target itself, what it declares, and the public dependencies of those, transitively."""
    allowed = {name}
    stack = [d for d in targets[name]["public"] + targets[name]["private"] if d in targets]
    while stack:
        dep = stack.pop()
        if dep in allowed:
            continue
        allowed.add(dep)
        stack.extend(d for d in targets[dep]["public"] if d in targets)
    return allowed


def files_of(folder):
    for root, _, names in os.walk(folder):
        for n in names:
            if n.endswith(SOURCE_EXTENSIONS):
                yield os.path.join(root, n)


def main():
    record, source_root = sys.argv[1], sys.argv[2]
    targets = parse_record(record)
    platform_root = os.path.join(os.path.realpath(source_root), "source", "platform") + os.sep
    allowances = {os.path.join(os.path.realpath(source_root), folder) + os.sep: prefixes
                  for folder, prefixes in BACKEND_ALLOWANCES.items()}
    # Each folder and root resolved once: resolving them per include made the check run
    # for a minute on a busy machine.
    owned_roots = [(n, os.path.realpath(d) + os.sep)
                   for n, t in targets.items() for d in [t["folder"]] + t["roots"]]
    all_roots = [r for t in targets.values() for r in t["roots"]]

    @functools.lru_cache(maxsize=None)
    def owner_of_file(path):
        """The target whose folder (most specific) or include root holds the file."""
        real = os.path.realpath(path)
        best, best_len = None, -1
        for n, d in owned_roots:
            if real.startswith(d) and len(d) > best_len:
                best, best_len = n, len(d)
        return best

    @functools.lru_cache(maxsize=None)
    def resolve(folder, header):
        """The file a quoted include names: beside the includer, else under an include root."""
        candidates = [os.path.join(folder, header)] + [os.path.join(r, header) for r in all_roots]
        return next((c for c in candidates if os.path.isfile(c)), None)

    errors = []
    checked = 0
    for name, t in sorted(targets.items()):
        allowed = allowed_targets(name, targets)
        folders = {os.path.realpath(t["folder"])}
        for path in sorted({p for folder in folders for p in files_of(folder)}):
            if owner_of_file(path) != name:
                continue  # a nested folder that belongs to another target
            checked += 1
            in_platform = os.path.realpath(path).startswith(platform_root)
            # A key names a folder or a single file.
            allowance = next((prefixes for folder, prefixes in allowances.items()
                              if (os.path.realpath(path) + os.sep).startswith(folder)), ())
            with open(path, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, header = m.groups()
                    if (not in_platform and header.startswith(BACKEND_PREFIXES)
                            and not header.startswith(allowance)):
                        errors.append(f"{path}:{lineno}: backend header <{header}> outside source/platform/")
                        continue
                    if kind != '"':
                        continue
                    found = resolve(os.path.dirname(path), header)
                    if found is None:
                        continue  # generated (export headers) or a system header
                    owner = owner_of_file(found)
                    if owner is not None and owner not in allowed:
                        errors.append(f"{path}:{lineno}: includes \"{header}\" of {owner}, "
                                      f"which {name} does not declare")
    folder_errors, _ = layering_folders.check(source_root)
    errors += folder_errors
    for e in errors:
        print(e)
    print(f"layering: {checked} files of {len(targets)} targets checked, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
