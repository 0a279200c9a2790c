// Makes the foundation's streams. Every stream returned is the caller's to delete; null
// means the file could not be opened. The mode and the two share values of the file
// functions are accepted as callers pass them; reading and writing are what matter.
#pragma once

#include "IQVStream.h"
#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QVPUBLIC_EXPORT QVStreamUtil {
 public:
  static IQVStream* CreateFileStreamRead(const QVPath& file, int mode = 1,
                                         uint32_t share1 = 0x3F3F3F3F,
                                         uint32_t share2 = 0x3F3F3F3F);
  // Creates the file, or empties an existing one. The folder must exist.
  static IQVStream* CreateFileStreamWrite(const QVPath& file, int mode = 2,
                                          uint32_t share1 = 0x3F3F3F3F,
                                          uint32_t share2 = 0x3F3F3F3F);
  // For files written for the user: the content goes to a temporary file in the same
  // folder and replaces the file at Close; deleting the stream without Close, or a
  // failed write, leaves the old file as it was.
  static IQVStream* CreateFileStreamReplace(const QVPath& file);
  // The same for a file that holds a secret: the file is 0600 from its first byte on.
  static IQVStream* CreatePrivateFileStreamReplace(const QVPath& file);
  static IQVStream* CreateMemoryStream();

  // True when `fileName` is the name of a temporary file that a replacing write of the
  // file `targetName` (a name without folder) makes beside it: "." + targetName + ".tmp"
  // + digits. The MP4 writer's ".<name>.tmp" with no digits, or a number from 1 on,
  // matches too.
  static bool IsReplaceTemporaryName(const QVString& fileName, const QVString& targetName);
  // Removes from `folder` (not below it) the files whose names are temporary names of
  // replacing writes of `targetNames`, left by a process that ended before it committed or
  // abandoned them; every other entry stays. Logs each removal and returns how many files
  // it removed. Only call it while no replacing write of these targets is under way.
  static size_t RemoveStaleReplaceTemporaries(const QVPath& folder,
                                              const std::vector<QVString>& targetNames);

  // Writes everything the stream holds, from its start, over the file (through a
  // temporary file, as above). The stream is left at its end.
  static bool SaveReadStreamToFile(IQVStream* stream, const QVPath& file);
};
