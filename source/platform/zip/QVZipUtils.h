// The zip library the UI core packs its diagnostic logs with.
#pragma once

#include "QVZipUtilsExport.h"

#include "QVErrorCodeEnum.h"
#include "QVPath.h"
#include "QVString.h"

#include <vector>

class QVZIPUTILS_EXPORT QVZipUtils {
 public:
  // Packs files of `folder` into the archive `zipPath`: those named in `fileNames` (paths
  // relative to the folder), or every regular file below it when the list is empty. Each
  // entry is named by its path relative to the folder, with "/", and carries the file's
  // modification time. The archive is written beside `zipPath` under a temporary name and
  // renamed over it once complete, so a failure leaves `zipPath` as it was.
  // kQVErrSuccess (0) when the archive is complete, else kQVErrFailed with the reason logged.
  static QVErrorCodeEnum ZipFiles(const QVPath& folder, const QVPath& zipPath,
                                  const std::vector<QVString>& fileNames);
};
