// Private to the foundation: file-system steps several of its files share. The one loop
// that takes a new name exclusively (a temporary file, a folder, a name to set an entry
// aside under), so two callers never share one; making a folder entry durable.
#pragma once

#include <functional>
#include <string>

// Calls `take` with the names `nameFor` gives for n = 0, 1, 2, ... until one is taken.
// `take` returns 0 when it took the name, EEXIST when the name is in use (the next one is
// tried) and any other errno to give up. Returns the name taken, or "" (errno set).
std::string QVTakeUniqueName(const std::function<std::string(int n)>& nameFor,
                             const std::function<int(const std::string& name)>& take,
                             int attempts = 10000);

// A name beside `path` in its folder: "." + its file name + `tag` + a random number, so
// no listing by the file's extension picks it up.
std::string QVHiddenSiblingName(const std::string& path, const char* tag);

// The tag of a replacing write's temporary file: ".<name>.tmp<digits>". The stale-file
// cleaning (QVStreamUtil::IsReplaceTemporaryName) matches exactly this.
constexpr char kQVReplaceTemporaryTag[] = ".tmp";

// Creates the file exclusively (O_EXCL, never through a link) and returns its open
// descriptor, or -1 with errno set.
int QVCreateFileExclusive(const std::string& path, unsigned permissions);

// fsync of the folder holding `path`, so a rename or link there survives a crash.
bool QVSyncFolderOf(const std::string& path);
