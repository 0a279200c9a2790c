/*
 * File and folder operations over std::filesystem and POSIX, using the error-code forms so that
 * file system failures come back as false, 0, -1 or an empty result. Operations with a test switch
 * ask Failing before they touch the disk. ListFiles does the walking for the listings and for
 * folder sizes, and Names turns its paths into strings. RenameFile builds on MoveFile, and the
 * special folders come from the known-folder lookup.
 */
#include "QVFileUtil.h"

#include "QVFaultInjection.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool Failing(QVFaultOperation operation, const QVPath& path) {
  return QVFaultInjection::ShouldFail(operation, path.GetUTF8Path());
}

void LogFailure(const char* what, const QVPath& path, const std::error_code& ec) {
  if (gQVLogger.IsLogEnabled()) {
    gQVLogger.Log("QVFileUtil: %s '%s': %s", what, path.GetUTF8Path().c_str(),
                  ec.message().c_str());
  }
}

// Looks at the link itself, so a link whose target is gone still counts as existing;
// QVFileUtil::Exists follows links and says no.
bool ExistsNoFollow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Files of a folder as full paths, sorted, optionally below sub-folders too.
std::vector<fs::path> ListFiles(const QVPath& folder, bool recursive) {
  std::vector<fs::path> files;
  std::error_code ec;
  // An empty path, a missing folder or a plain file gives an empty list, not an error.
  if (folder.IsEmpty() || !fs::is_directory(folder.GetFSPath(), ec)) {
    return files;
  }
  auto collect = [&files](const fs::directory_entry& entry) {
    std::error_code entryEc;
    // Follows links, so a link to a file is listed, while folders and dangling links are not.
    if (entry.is_regular_file(entryEc)) {
      files.push_back(entry.path());
    }
  };
  if (recursive) {
    // The first error ends the walk, and the files found so far are still returned. Links to
    // folders are not entered.
    for (fs::recursive_directory_iterator it(folder.GetFSPath(), ec), end; !ec && it != end;
         it.increment(ec)) {
      collect(*it);
    }
  } else {
    for (fs::directory_iterator it(folder.GetFSPath(), ec), end; !ec && it != end;
         it.increment(ec)) {
      collect(*it);
    }
  }
  // The system returns entries in no fixed order; sorting makes listings repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// For folder /a and file /a/b/c.txt the result is "/a/b/c.txt" with fullPaths and "b/c.txt"
// without.
std::vector<QVString> Names(const QVPath& folder, const std::vector<fs::path>& files,
                            bool fullPaths) {
  std::vector<QVString> names;
  names.reserve(files.size());
  for (const auto& file : files) {
    if (fullPaths) {
      names.push_back(QVPath(file).GetPathString());
    } else {
      // Relative to the listed folder, so recursive listings keep their sub-folders.
      names.push_back(QVPath(file.lexically_relative(folder.GetFSPath())).GetPathString());
    }
  }
  return names;
}

}  // namespace

bool QVFileUtil::Exists(const QVPath& path) {
  std::error_code ec;
  return !path.IsEmpty() && fs::exists(path.GetFSPath(), ec);
}

bool QVFileUtil::FileCopy(const QVPath& source, const QVPath& destination, bool overwrite) {
  // The switch is matched against the destination here, but against the source in MoveFile.
  if (Failing(QVFaultOperation::kFileCopy, destination)) {
    return false;
  }
  std::error_code ec;
  if (source.IsEmpty() || destination.IsEmpty() || !fs::is_regular_file(source.GetFSPath(), ec)) {
    return false;
  }
  // A dangling link at the destination also blocks the copy.
  if (!overwrite && ExistsNoFollow(destination.GetFSPath())) {
    return false;
  }
  const auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(source.GetFSPath(), destination.GetFSPath(), options, ec)) {
    LogFailure("copy to", destination, ec);
    return false;
  }
  return true;
}

// Moves a file or a folder by renaming it, and falls back to copy and delete when source and
// destination lie on different file systems.
bool QVFileUtil::MoveFile(const QVPath& source, const QVPath& destination, bool replaceExisting) {
  if (Failing(QVFaultOperation::kFileRename, source)) {
    return false;
  }
  if (source.IsEmpty() || destination.IsEmpty() || !ExistsNoFollow(source.GetFSPath())) {
    return false;
  }
  if (ExistsNoFollow(destination.GetFSPath())) {
    if (!replaceExisting) {
      return false;
    }
    std::error_code ec;
    fs::remove_all(destination.GetFSPath(), ec);
  }
  std::error_code ec;
  fs::rename(source.GetFSPath(), destination.GetFSPath(), ec);
  if (!ec) {
    return true;
  }
  // A rename across file systems is the one error that copying can get round; the rest are final.
  if (ec != std::errc::cross_device_link) {
    LogFailure("move", source, ec);
    return false;
  }
  // The recursive option is needed for folders, which would otherwise be copied without their
  // sub-folders.
  fs::copy(source.GetFSPath(), destination.GetFSPath(), fs::copy_options::recursive, ec);
  if (ec) {
    LogFailure("move (copy) to", destination, ec);
    // Removes the partial copy; the source has not been touched yet.
    fs::remove_all(destination.GetFSPath(), ec);
    return false;
  }
  fs::remove_all(source.GetFSPath(), ec);
  return true;
}

bool QVFileUtil::RenameFile(const QVPath& path, const QVString& newName) {
  if (newName.IsEmpty()) {
    return false;
  }
  QVPath target = path.GetParentQVPath();
  target.Append(newName);
  if (target.GetParentQVPath() != path.GetParentQVPath()) {
    return false;  // a name, not a path: the file stays in its folder
  }
  // Without replacement, so a file that already has the new name blocks the rename.
  return MoveFile(path, target, false);
}

bool QVFileUtil::DeleteFile(const QVPath& path) {
  if (Failing(QVFaultOperation::kFileDelete, path)) {
    return false;
  }
  std::error_code ec;
  // The link itself is examined: a link to a folder can be deleted here, a real folder cannot.
  if (path.IsEmpty() || fs::is_directory(fs::symlink_status(path.GetFSPath(), ec))) {
    return false;
  }
  const bool removed = fs::remove(path.GetFSPath(), ec);
  if (ec) {
    LogFailure("delete", path, ec);
  }
  // fs::remove gives false without an error when nothing was there, so deleting a missing file
  // returns false.
  return removed && !ec;
}

bool QVFileUtil::DeleteDirectory(const QVPath& path, bool onlyContents) {
  if (Failing(QVFaultOperation::kFileDelete, path)) {
    return false;
  }
  std::error_code ec;
  // A link to a folder is refused, so the contents behind it stay untouched.
  if (path.IsEmpty() || !fs::is_directory(fs::symlink_status(path.GetFSPath(), ec))) {
    return false;
  }
  if (!onlyContents) {
    fs::remove_all(path.GetFSPath(), ec);
  } else {
    // Stops at the first entry that cannot be removed; those before it are already gone.
    for (fs::directory_iterator it(path.GetFSPath(), ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code removeEc;
      fs::remove_all(it->path(), removeEc);
      if (removeEc) {
        // Carried over to `ec` because the check and the log after the loop look only there.
        ec = removeEc;
        break;
      }
    }
  }
  if (ec) {
    LogFailure("delete folder", path, ec);
    return false;
  }
  return true;
}

bool QVFileUtil::CreateDirectory(const QVPath& path, bool withParents) {
  if (Failing(QVFaultOperation::kCreateDirectory, path)) {
    return false;
  }
  std::error_code ec;
  if (path.IsEmpty()) {
    return false;
  }
  if (withParents) {
    fs::create_directories(path.GetFSPath(), ec);
  } else {
    fs::create_directory(path.GetFSPath(), ec);
  }
  if (ec) {
    LogFailure("create folder", path, ec);
  }
  std::error_code checkEc;
  // The answer comes from the disk, so a folder that already existed counts as success although
  // nothing was created.
  return fs::is_directory(path.GetFSPath(), checkEc);
}

// A folder's size is the sum of the regular files at all depths below it; 0 stands for a missing
// path as well as for an empty file.
uint64_t QVFileUtil::GetFileSize(const QVPath& path) {
  std::error_code ec;
  if (path.IsEmpty()) {
    return 0;
  }
  const auto status = fs::status(path.GetFSPath(), ec);
  if (fs::is_regular_file(status)) {
    const auto size = fs::file_size(path.GetFSPath(), ec);
    return ec ? 0 : static_cast<uint64_t>(size);
  }
  if (!fs::is_directory(status)) {
    return 0;
  }
  uint64_t total = 0;
  for (const auto& file : ListFiles(path, true)) {
    const auto size = fs::file_size(file, ec);
    // A file that vanished since the listing is left out of the sum.
    if (!ec) {
      total += size;
    }
  }
  return total;
}

QVTime QVFileUtil::GetFileModificationDate(const QVPath& path) {
  struct stat info {};
  // Times before 1970 are negative and would wrap to huge values in the unsigned cast, so they
  // give 0.
  if (path.IsEmpty() || ::stat(path.GetUTF8Path().c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) {
    return QVTime(0);
  }
  // Counts 100-nanosecond steps since 1970: 2 seconds and 500 nanoseconds give 20000005.
  return QVTime(static_cast<uint64_t>(info.st_mtim.tv_sec) * 10000000ULL +
                static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100ULL);
}

int64_t QVFileUtil::GetFileFreeSpace(const QVPath& path) {
  if (Failing(QVFaultOperation::kFreeSpace, path)) {
    return -1;
  }
  struct statvfs info {};
  if (path.IsEmpty() || statvfs(path.GetUTF8Path().c_str(), &info) != 0) {
    // -1 keeps a failed query apart from a full disk, which gives 0.
    return -1;
  }
  // f_bavail leaves out blocks reserved for the superuser: 1000 blocks of 4096 bytes give 4096000.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

QVString QVFileUtil::GetFullPath(const QVPath& path) {
  std::error_code ec;
  const auto absolute = fs::absolute(path.GetFSPath(), ec);
  // Normalising works on the text alone: "/a/../b" becomes "/b", links are not resolved and the
  // file need not exist.
  return ec ? path.GetPathString() : QVPath(absolute.lexically_normal()).GetPathString();
}

std::vector<QVString> QVFileUtil::GetFileNamesInFolderAtPath(const QVPath& folder,
                                                             bool fullPaths, bool recursive) {
  return Names(folder, ListFiles(folder, recursive), fullPaths);
}

std::vector<QVString> QVFileUtil::GetFileNamesInFolderAtPathEndingWithGivenExtension(
    const QVPath& folder, const QVString& extension, bool fullPaths, bool recursive) {
  std::vector<fs::path> files = ListFiles(folder, recursive);
  // Filtering after the listing keeps the sorted order.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&extension](const fs::path& file) {
                               return QVPath(file).GetExtension() != extension;
                             }),
              files.end());
  return Names(folder, files, fullPaths);
}

std::vector<QVString> QVFileUtil::GetFileNamesInFolderAtPathRecursively(const QVPath& folder) {
  return GetFileNamesInFolderAtPath(folder, true, true);
}

// Creates an empty file and returns its path; removing it is left to the caller. With prefix
// "clip" and extension ".tmp" it tries clip.tmp, clip1.tmp, clip2.tmp and so on. The extension is
// appended as given, so it must bring its own dot.
QVPath QVFileUtil::GetUniqueTemporaryFile(const QVPath& folder, const QVString& prefix,
                                          const QVString& extension) {
  if (folder.IsEmpty() || Failing(QVFaultOperation::kStreamOpenWrite, folder)) {
    return QVPath();
  }
  for (int n = 0; n < 10000; ++n) {
    QVString name = prefix;
    if (n > 0) {
      name.AppendNumber(n);
    }
    name += extension;
    QVPath candidate = folder;
    candidate.Append(name);
    // O_EXCL makes taking the name and creating the file one step, so two callers never
    // get the same file.
    const int fd = ::open(candidate.GetUTF8Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only a taken name moves on to the next number; other errors would repeat for each one.
    if (errno != EEXIST) {
      return QVPath();
    }
  }
  return QVPath();
}

QVPath QVFileUtil::GetCurrentExecutablePath() {
  std::error_code ec;
  // On Linux this link points to the running program's file.
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? QVPath() : QVPath(exe);
}

QVPath QVFileUtil::GetResourcesFolderPath() {
  return QVGetKnownFolderPath(QVKnownFolder::kResources);
}

QVPath QVFileUtil::GetSystemTempFolder() { return QVGetKnownFolderPath(QVKnownFolder::kSystemTemp); }

QVPath QVFileUtil::GetSessionTempFolder() {
  return QVGetKnownFolderPath(QVKnownFolder::kSessionTemp);
}

QVPath QVFileUtil::GetUserPreferenceFolder(const QVString& productName) {
  QVPath folder = QVGetKnownFolderPath(QVKnownFolder::kUserAppData);
  folder.Append(productName);
  std::error_code ec;
  // create_directories returns true only when it made the folder, so the owner-only rights go to a
  // new folder and an existing one keeps its own.
  if (!fs::is_directory(folder.GetFSPath(), ec) && fs::create_directories(folder.GetFSPath(), ec)) {
    fs::permissions(folder.GetFSPath(), fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return folder;
}

QVPath QVFileUtil::GetUserDocumentsFolder() {
  return QVGetKnownFolderPath(QVKnownFolder::kUserDocuments);
}

void QVFileUtil::DeleteAllTempFilesCreated() { QVDeleteSessionTempFolder(); }
