// File and folder operations of the foundation. Each operation reports failure through
// its result (false, 0, an empty path) and never throws; the failure switches of
// QVFaultInjection apply to copy, rename, delete, folder creation and free space.
#pragma once

#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"
#include "QVTime.h"

#include <cstdint>
#include <vector>

// What the shell answered when asked to open a file or folder.
struct QVShellExecutionInfo {
  // The shell's result code: above 32 when the opener started, else the shell's error.
  intptr_t resultCode = 0;
};

class QVPUBLIC_EXPORT QVFileUtil {
 public:
  static bool Exists(const QVPath& path);

  // Copies one file. Without `overwrite` an existing destination makes the copy fail and
  // stays as it was. The copy goes through a temporary file renamed into place: a copy that
  // fails part-way leaves the old destination whole, and a replaced destination keeps its
  // mode (a new one gets the source's).
  static bool FileCopy(const QVPath& source, const QVPath& destination, bool overwrite);
  // Moves a file or folder. A move onto another name of the same file loses nothing; an
  // entry that is replaced is removed only after the move worked. Across file systems it
  // copies and then deletes the source, and succeeds only when both worked.
  static bool MoveFile(const QVPath& source, const QVPath& destination, bool replaceExisting);
  // Gives a file or folder a new name in the same folder; fails when the name is taken.
  static bool RenameFile(const QVPath& path, const QVString& newName);
  static bool DeleteFile(const QVPath& path);
  // Deletes the folder and everything below it; with `onlyContents` the folder stays, empty.
  static bool DeleteDirectory(const QVPath& path, bool onlyContents);
  // True when the folder exists afterwards; `withParents` creates missing parents too.
  static bool CreateDirectory(const QVPath& path, bool withParents);

  // Why a file the application reads whole on its interface thread was not read.
  enum class WholeFile { kRead, kMissing, kNotARegularFile, kTooLarge, kFailed };
  // Reads a regular file (through links) of at most `maxBytes` whole into `bytes`. A pipe,
  // socket or device is refused without waiting on it (it could block the thread for
  // good), and so is a file larger than the limit; `bytes` is then empty.
  static WholeFile ReadWholeFile(const QVPath& path, uint64_t maxBytes, std::string& bytes);
  // The same check without the read, for a file another reader opens by its name.
  static WholeFile CheckWholeFile(const QVPath& path, uint64_t maxBytes);
  // Opens a regular file (through links) for reading without waiting on it: a pipe, socket
  // or device is refused before anything reads it (opening a pipe without a writer would
  // block), and what is checked is the open file, not its name. The descriptor, which the
  // caller closes, and the file's size then; else -1 with `error` an errno value, or 0 for
  // a file that is no regular one.
  static int OpenRegularFile(const QVPath& path, uint64_t& size, int& error);

  // Bytes of a file; for a folder (a recording is one) the sum over the files below it;
  // 0 when the path does not exist.
  static uint64_t GetFileSize(const QVPath& path);
  // Last modification; QVTime(0) when the path does not exist.
  static QVTime GetFileModificationDate(const QVPath& path);
  // Free bytes for the user on the file system holding the path; -1 when unknown.
  static int64_t GetFileFreeSpace(const QVPath& path);

  static QVString GetFileName(const QVPath& path) { return path.GetFileName(); }
  static QVString GetBaseFileName(const QVPath& path) { return path.GetBaseFileName(); }
  static QVString GetExtension(const QVPath& path) { return path.GetExtension(); }
  // The absolute form, relative paths taken from the working folder.
  static QVString GetFullPath(const QVPath& path);

  // Entries of a folder, files and folders alike (a project is a folder), sorted by name:
  // names alone, or full paths; below sub-folders too when `recursive`. A missing folder
  // gives an empty list. Names that are not UTF-8 are left out (with a log line): no text
  // of the foundation could name them again.
  static std::vector<QVString> GetFileNamesInFolderAtPath(const QVPath& folder, bool fullPaths,
                                                          bool recursive);
  // Only files whose extension (without the dot) equals `extension`.
  static std::vector<QVString> GetFileNamesInFolderAtPathEndingWithGivenExtension(
      const QVPath& folder, const QVString& extension, bool fullPaths, bool recursive);
  // Full paths of every file (not folder) below the folder.
  static std::vector<QVString> GetFileNamesInFolderAtPathRecursively(const QVPath& folder);

  // Creates a new empty file in the folder named prefix + extension, or prefix + N +
  // extension when that is taken, and returns its path; the empty path on failure.
  static QVPath GetUniqueTemporaryFile(const QVPath& folder, const QVString& prefix,
                                       const QVString& extension);
  // The same, for a file the caller keeps (the diagnostic logs' zip): base name +
  // extension, or base name + N + extension, created empty; the empty path on failure.
  static QVPath CreateUniqueFile(const QVPath& folder, const QVString& baseName,
                                 const QVString& extension);

  // Folders, through the platform mapping of QVKnownFolders.
  static QVPath GetCurrentExecutablePath();
  static QVPath GetResourcesFolderPath();
  // The CA bundle that TLS peers are checked against: $TENAREC_SSL_CA_FILE when set (tests),
  // else the system's bundle.
  static QVPath GetSSLCACertificatePath();
  static QVPath GetSystemTempFolder();
  // A folder of this process, removed by DeleteAllTempFilesCreated.
  static QVPath GetSessionTempFolder();
  // The per-user settings folder of the named product, created (mode 0700) when missing.
  static QVPath GetUserPreferenceFolder(const QVString& productName);
  static QVPath GetUserDocumentsFolder();
  static void DeleteAllTempFilesCreated();

  // Asks the desktop to open the file or folder with its own program ("open"), with the
  // parameters given (none, for a folder) and a normal window when `show`; the opener is
  // never waited for, so `waitForExit` must be false. False when the shell refused or the
  // opener could not start; `info` holds the shell's answer either way.
  static bool FileOpen(const QVPath& path, const QVString& parameters, QVShellExecutionInfo& info,
                       bool show, bool waitForExit);
};
