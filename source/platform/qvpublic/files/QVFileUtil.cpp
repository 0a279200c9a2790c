/*
 * Does the file work of the foundation on Linux with std::filesystem and POSIX calls, and turns
 * their error codes into plain results and log lines. A move tries a rename first; only an error
 * naming two file systems sends it on to a staged copy followed by deletion of the source. Folder
 * listings and folder sizes share one walker, ListEntries, so they agree on which entries count.
 * Whole-file reads and checks share one open step that judges the open descriptor. The code here
 * keeps no state of its own between calls.
 */
#include "QVFileUtil.h"

#include "QVFaultInjection.h"
#include "QVFileStream.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVUnicode.h"
#include "detail/QVFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Lets QVFaultInjection make an operation fail on demand for this path. Callers answer a true
// result like a real failure.
bool Failing(QVFaultOperation operation, const QVPath& path) {
  return QVFaultInjection::ShouldFail(operation, path.GetUTF8Path());
}

void LogFailure(const char* what, const QVPath& path, const std::error_code& ec) {
  QV_LOG("QVFileUtil: %s '%s': %s", what, path.GetUTF8Path().c_str(), ec.message().c_str());
}

// Looks at the entry itself, so a link whose target is gone still counts as existing. A status
// that cannot be read gives false.
bool ExistsNoFollow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A name the foundation's texts can carry: a name that is not UTF-8 would come back from
// QVString as another name, which no later call could find.
bool IsRoundTripName(const fs::path& path) {
  // The bytes go to UTF-16 and back; a name that comes back changed could not be opened through a
  // QVString.
  const std::string& bytes = path.native();
  return QVUTF16ToUTF8(QVUTF8ToUTF16(bytes)) == bytes;
}

enum class Listing { kFiles, kFilesAndFolders };

// Entries of a folder as full paths, sorted, optionally below sub-folders too.
std::vector<fs::path> ListEntries(const QVPath& folder, bool recursive, Listing what) {
  // An empty path, a missing folder or a plain file gives an empty list, with no error for the
  // caller to tell them apart.
  std::vector<fs::path> entries;
  std::error_code ec;
  if (folder.IsEmpty() || !fs::is_directory(folder.GetFSPath(), ec)) {
    return entries;
  }
  // The type tests follow links: a link to a file counts as a file, a link to a folder as a
  // folder. Pipes, sockets, devices and links without a target are left out.
  auto collect = [&entries, what](const fs::directory_entry& entry) {
    std::error_code entryEc;
    const bool wanted = entry.is_regular_file(entryEc) ||
                        (what == Listing::kFilesAndFolders && entry.is_directory(entryEc));
    if (!wanted) {
      return;
    }
    if (!IsRoundTripName(entry.path())) {
      QV_LOG("QVFileUtil: skipped '%s': its name is not UTF-8", entry.path().c_str());
      return;
    }
    entries.push_back(entry.path());
  };
  // The recursive iterator does not enter folders reached through links by default, so a link back
  // to a parent cannot make the walk endless. An error ends either walk, and the entries found so
  // far are still returned.
  if (recursive) {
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
  // Directory iterators give entries in no fixed order, so sorting is what makes the result
  // repeatable.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Keeps the order of the list. With folder "/p", the file "/p/sub/a.txt" becomes "sub/a.txt", or
// stays whole with `fullPaths`.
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

// Whether two paths name one folder entry ("a", "./a" and "sub/../a" do). Hard links are
// two entries of one file.
bool SameEntry(const fs::path& a, const fs::path& b) {
  // Only the parents are resolved through links, not the last name, so a link and the file it
  // points to stay two entries. In the working folder "/w", "sub/../a" has the parent "/w/sub/..",
  // which resolves to "/w", the same as for "a". When a path cannot be resolved the answer is
  // false.
  std::error_code ecA;
  std::error_code ecB;
  const fs::path absoluteA = fs::absolute(a, ecA);
  const fs::path absoluteB = fs::absolute(b, ecB);
  if (ecA || ecB || absoluteA.filename() != absoluteB.filename()) {
    return false;
  }
  const fs::path parentA = fs::weakly_canonical(absoluteA.parent_path(), ecA);
  const fs::path parentB = fs::weakly_canonical(absoluteB.parent_path(), ecB);
  return !ecA && !ecB && parentA == parentB;
}

// An inode number is unique only within one file system, so the device must match too. lstat keeps
// a link distinct from its target.
bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat infoA {};
  struct stat infoB {};
  return ::lstat(a.c_str(), &infoA) == 0 && ::lstat(b.c_str(), &infoB) == 0 &&
         infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

// Renames `from` to `to`, replacing an entry at `to`. A file replaces a file in one step;
// an entry that rename cannot replace (a folder, or an entry of the other kind) is set
// aside under a new name and deleted only once the new entry is in place, and put back
// when the rename fails.
bool RenameReplacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
  fs::rename(from, to, ec);
  // Setting the target aside helps only when something stands at `to`. Across file systems the
  // second rename would fail in the same way, so that error goes straight back to the caller,
  // which picks the copying path by it.
  if (!ec || !ExistsNoFollow(to) || ec == std::errc::cross_device_link) {
    return !ec;
  }
  // RENAME_NOREPLACE makes a taken name fail with EEXIST, so setting the old entry aside cannot
  // overwrite another one.
  const std::string aside = QVTakeUniqueName(
      [&to](int) { return QVHiddenSiblingName(to.native(), ".old"); },
      [&to](const std::string& name) {
        return ::renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0
                   ? 0
                   : errno;
      },
      16);
  if (aside.empty()) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  // The name `to` was freed by the step above, so this second attempt no longer meets the entry
  // that stopped the first.
  fs::rename(from, to, ec);
  std::error_code restoreEc;
  if (ec) {
    // The restore has its own error code so that `ec` still tells the caller why the rename
    // failed.
    fs::rename(aside, to, restoreEc);
    return false;
  }
  // The new entry is already in place, so a leftover that cannot be deleted is logged and the
  // replacement still counts as done.
  fs::remove_all(aside, restoreEc);
  if (restoreEc) {
    LogFailure("delete the replaced entry", QVPath(fs::path(aside)), restoreEc);
  }
  return true;
}

// A move across file systems: a copy beside the destination, renamed into its place, then
// the source removed. Success only when the source is gone too.
bool MoveAcrossFileSystems(const QVPath& source, const QVPath& destination) {
  std::error_code ec;
  // The type of the link itself is asked, so a link to a folder is staged as a file name and not
  // as a folder.
  const bool folder = fs::is_directory(fs::symlink_status(source.GetFSPath(), ec));
  // The staging name is taken exclusively, so the copy never merges into someone's entry.
  const fs::path staged = QVTakeUniqueName(
      [&destination](int) { return QVHiddenSiblingName(destination.GetUTF8Path(), ".move"); },
      [folder](const std::string& name) {
        const int fd = folder ? ::mkdir(name.c_str(), 0700) : QVCreateFileExclusive(name, 0600);
        if (fd < 0) {
          return errno;
        }
        if (!folder) {
          ::close(fd);
        }
        return 0;
      },
      16);
  if (staged.empty()) {
    LogFailure("move (stage) to", destination, std::error_code(errno, std::generic_category()));
    return false;
  }
  // The source's mode is kept here for use after the copy; for a link this describes the link and
  // not its target.
  const fs::file_status status = fs::symlink_status(source.GetFSPath(), ec);
  if (fs::is_symlink(status)) {
    fs::remove(staged, ec);  // a link is copied as a link, which needs the name free
  }
  // The staging entry already exists: overwrite_existing lets a file copy fill the empty
  // placeholder, and a folder's contents go into the folder made above. Links inside a folder are
  // copied as links.
  fs::copy(source.GetFSPath(), staged,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks |
               fs::copy_options::overwrite_existing,
           ec);
  // The mode is set after the content, since a folder with mode 0555 could refuse the files still
  // to be copied into it. Links are left out because fs::permissions would follow the link and
  // change its target.
  if (!ec && !fs::is_symlink(status)) {
    fs::permissions(staged, status.permissions(), fs::perm_options::replace, ec);
  }
  // Renaming within the destination's folder shows the finished copy under its final name. On
  // failure the staging entry is removed and the source is still untouched.
  if (ec || !RenameReplacing(staged, destination.GetFSPath(), ec)) {
    LogFailure("move (copy) to", destination, ec);
    std::error_code cleanupEc;
    fs::remove_all(staged, cleanupEc);
    return false;
  }
  // From here the destination is complete. If the source cannot be removed the result is false
  // although the new entry stays, so false does not mean that nothing was moved.
  if (Failing(QVFaultOperation::kFileDelete, source)) {
    ec = std::make_error_code(std::errc::permission_denied);
  } else {
    fs::remove_all(source.GetFSPath(), ec);
  }
  if (ec) {
    LogFailure("move (remove the source)", source, ec);
    return false;
  }
  return true;
}

}  // namespace

// Follows links, so a link without a target does not exist here, while the copy and move checks
// count it as an entry.
bool QVFileUtil::Exists(const QVPath& path) {
  std::error_code ec;
  return !path.IsEmpty() && fs::exists(path.GetFSPath(), ec);
}

bool QVFileUtil::FileCopy(const QVPath& source, const QVPath& destination, bool overwrite) {
  if (Failing(QVFaultOperation::kFileCopy, destination)) {
    return false;
  }
  std::error_code ec;
  if (source.IsEmpty() || destination.IsEmpty()) {
    return false;
  }
  if (!fs::is_regular_file(source.GetFSPath(), ec)) {
    QV_LOG("QVFileUtil: copy '%s': no such file", source.GetUTF8Path().c_str());
    return false;
  }
  // A link without a target also blocks the copy, as its name is taken.
  if (!overwrite && ExistsNoFollow(destination.GetFSPath())) {
    return false;
  }
  // Through a replacing stream: a copy that fails part-way (a full disk) leaves the old
  // target whole, and a replaced target keeps its mode. A new one gets the source's mode.
  struct stat info {};
  // Only the permission bits are passed on: a source mode of 0104755 gives 0755, without the file
  // type and the set-user-ID bit.
  const unsigned mode = ::stat(source.GetUTF8Path().c_str(), &info) == 0 ? info.st_mode & 0777 : 0666;
  std::unique_ptr<QVFileStream> in = QVFileStream::Open(source, QVFileStream::kRead);
  std::unique_ptr<QVFileStream> out =
      in ? QVFileStream::Open(destination, QVFileStream::kReplace, mode) : nullptr;
  if (!out) {
    QV_LOG("QVFileUtil: copy '%s' to '%s': cannot open", source.GetUTF8Path().c_str(),
           destination.GetUTF8Path().c_str());
    return false;
  }
  std::vector<unsigned char> chunk(64 * 1024);
  // A read of nothing before the end of the source is a failure, as is a short write; otherwise a
  // truncated copy could be committed.
  while (!in->IsEOF()) {
    const uint64_t got = in->Read(chunk.data(), chunk.size());
    if (got == 0 || out->Write(chunk.data(), got) != got) {
      QV_LOG("QVFileUtil: copy to '%s' failed part-way; the target is unchanged",
             destination.GetUTF8Path().c_str());
      return false;  // `out` is abandoned: the target keeps its old content
    }
  }
  // Close is what puts the temporary file in the target's place, so its result decides whether the
  // copy worked.
  return out->Close();
}

bool QVFileUtil::MoveFile(const QVPath& source, const QVPath& destination, bool replaceExisting) {
  if (Failing(QVFaultOperation::kFileRename, source)) {
    return false;
  }
  if (source.IsEmpty() || destination.IsEmpty()) {
    return false;
  }
  const fs::path from = source.GetFSPath();
  const fs::path to = destination.GetFSPath();
  if (!ExistsNoFollow(from)) {
    QV_LOG("QVFileUtil: move '%s': no such file or folder", source.GetUTF8Path().c_str());
    return false;
  }
  // Checked before the test for an existing target, so a move onto itself succeeds even without
  // `replaceExisting`.
  if (SameEntry(from, to)) {
    return true;  // a move onto itself: nothing to do, and nothing may be deleted
  }
  const bool targetExists = ExistsNoFollow(to);
  if (targetExists && !replaceExisting) {
    return false;
  }
  std::error_code ec;
  // rename() does nothing and reports success when both names are hard links to one file, which
  // would leave the source name behind. Removing that name gives the result a move promises.
  if (targetExists && SameFile(from, to)) {
    // Two names of one file: the move leaves the file under the destination's name.
    fs::remove(from, ec);
    if (ec) {
      LogFailure("move (remove the source name)", source, ec);
    }
    return !ec;
  }
  // The switch supplies the cross-device error without trying a rename, so the copying path can
  // run on a single file system.
  if (Failing(QVFaultOperation::kFileMoveAcrossDevices, source)) {
    ec = std::make_error_code(std::errc::cross_device_link);
  } else if (RenameReplacing(from, to, ec)) {
    return true;
  }
  if (ec == std::errc::cross_device_link) {
    return MoveAcrossFileSystems(source, destination);
  }
  LogFailure("move", source, ec);
  return false;
}

// Goes through MoveFile without replacing, so a taken name fails, while giving an existing entry
// its present name succeeds.
bool QVFileUtil::RenameFile(const QVPath& path, const QVString& newName) {
  if (newName.IsEmpty()) {
    return false;
  }
  QVPath target = path.GetParentQVPath();
  target.Append(newName);
  // Appending "sub/b" to the folder gives a target whose parent is "sub" and no longer the
  // original folder, so it is refused.
  if (target.GetParentQVPath() != path.GetParentQVPath()) {
    return false;  // a name, not a path: the file stays in its folder
  }
  return MoveFile(path, target, false);
}

bool QVFileUtil::DeleteFile(const QVPath& path) {
  if (Failing(QVFaultOperation::kFileDelete, path)) {
    return false;
  }
  std::error_code ec;
  // A folder is refused, but a link to a folder is a link here and can be deleted without touching
  // the folder.
  if (path.IsEmpty() || fs::is_directory(fs::symlink_status(path.GetFSPath(), ec))) {
    return false;
  }
  // remove() reports a missing file as false without an error, so that case returns false and
  // writes no log line.
  const bool removed = fs::remove(path.GetFSPath(), ec);
  if (ec) {
    LogFailure("delete", path, ec);
  }
  return removed && !ec;
}

bool QVFileUtil::DeleteDirectory(const QVPath& path, bool onlyContents) {
  if (Failing(QVFaultOperation::kFileDelete, path)) {
    return false;
  }
  std::error_code ec;
  // A link to a folder is refused, so the contents of a folder elsewhere are not deleted through
  // it.
  if (path.IsEmpty() || !fs::is_directory(fs::symlink_status(path.GetFSPath(), ec))) {
    return false;
  }
  if (!onlyContents) {
    fs::remove_all(path.GetFSPath(), ec);
  } else {
    for (fs::directory_iterator it(path.GetFSPath(), ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code removeEc;
      // The first entry that cannot be removed ends the loop; entries deleted before it stay
      // deleted. A link among the entries is removed without following it.
      fs::remove_all(it->path(), removeEc);
      if (removeEc) {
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
  // The result comes from the state afterwards, so a folder that was already there counts as
  // success, also when it is reached through a link.
  std::error_code checkEc;
  return fs::is_directory(path.GetFSPath(), checkEc);
}

namespace {

// Opens without waiting: a pipe with no writer would block open() itself. The descriptor
// is then checked, not the name, so a file swapped for a pipe after a check is still caught.
QVFileUtil::WholeFile OpenWholeFile(const QVPath& path, uint64_t maxBytes, int& descriptor,
                                    uint64_t& size) {
  // The descriptor is valid only together with kRead, and the caller must then close it. With
  // every other result it stays -1.
  descriptor = -1;
  if (path.IsEmpty()) return QVFileUtil::WholeFile::kMissing;
  int error = 0;
  const int opened = QVFileUtil::OpenRegularFile(path, size, error);
  if (opened < 0) {
    // An error of 0 means that the open worked but found something other than a regular file.
    if (error == 0) return QVFileUtil::WholeFile::kNotARegularFile;
    // ENOTDIR counts as missing too: in "a.txt/b" a plain file stands where a folder is needed, so
    // nothing can exist there.
    return error == ENOENT || error == ENOTDIR ? QVFileUtil::WholeFile::kMissing
                                               : QVFileUtil::WholeFile::kFailed;
  }
  if (size > maxBytes) {
    close(opened);
    return QVFileUtil::WholeFile::kTooLarge;
  }
  descriptor = opened;
  return QVFileUtil::WholeFile::kRead;
}

}  // namespace

int QVFileUtil::OpenRegularFile(const QVPath& path, uint64_t& size, int& error) {
  size = 0;
  error = 0;
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal of the process, and
  // O_CLOEXEC keeps the descriptor out of programs started with exec.
  const int opened = open(path.GetUTF8Path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (opened < 0) {
    error = errno;
    return -1;
  }
  struct stat info {};
  if (fstat(opened, &info) != 0) {
    error = errno;
    close(opened);
    return -1;
  }
  // `error` stays 0 here, which is how callers tell a wrong kind of file from a failed call.
  if (!S_ISREG(info.st_mode)) {
    close(opened);
    return -1;
  }
  size = static_cast<uint64_t>(info.st_size);
  return opened;
}

// Opens and measures the file but reads nothing; kRead means that it passed the checks at this
// moment.
QVFileUtil::WholeFile QVFileUtil::CheckWholeFile(const QVPath& path, uint64_t maxBytes) {
  int descriptor = -1;
  uint64_t size = 0;
  const WholeFile result = OpenWholeFile(path, maxBytes, descriptor, size);
  if (descriptor >= 0) close(descriptor);
  return result;
}

QVFileUtil::WholeFile QVFileUtil::ReadWholeFile(const QVPath& path, uint64_t maxBytes,
                                                std::string& bytes) {
  // Cleared first and filled only at the end, so no failure leaves old or partial content with the
  // caller.
  bytes.clear();
  int descriptor = -1;
  uint64_t size = 0;
  const WholeFile result = OpenWholeFile(path, maxBytes, descriptor, size);
  if (result != WholeFile::kRead) return result;
  // A file that grows while it is read is read up to the limit and refused past it.
  std::string read(static_cast<size_t>(size), '\0');
  size_t got = 0;
  for (;;) {
    // A full buffer does not prove the end of the file, so it grows by up to 64 KiB, but to one
    // byte past the limit at most. With a limit of 100 and a file of 100 bytes, the buffer grows
    // to 101 and the next read returns 0: success. If the file has grown, that read fills byte 101
    // and the result is kTooLarge. A file that reports size 0 but has content is read the same
    // way.
    if (got == read.size()) {
      if (read.size() > maxBytes) break;
      read.resize(std::min<uint64_t>(maxBytes + 1, read.size() + 65536));
      if (got == read.size()) break;
    }
    const ssize_t n = ::read(descriptor, read.data() + got, read.size() - got);
    // A signal interrupted the read before any data came, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(descriptor);
      return WholeFile::kFailed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(descriptor);
  if (got > maxBytes) return WholeFile::kTooLarge;
  // Cuts off the unused part of the buffer, which is there after growing or when the file shrank
  // during the read.
  read.resize(got);
  bytes = std::move(read);
  return WholeFile::kRead;
}

uint64_t QVFileUtil::GetFileSize(const QVPath& path) {
  std::error_code ec;
  if (path.IsEmpty()) {
    return 0;
  }
  // Follows links, so a link to a file gives the size of its target.
  const auto status = fs::status(path.GetFSPath(), ec);
  if (fs::is_regular_file(status)) {
    const auto size = fs::file_size(path.GetFSPath(), ec);
    return ec ? 0 : static_cast<uint64_t>(size);
  }
  if (!fs::is_directory(status)) {
    return 0;
  }
  uint64_t total = 0;
  // Files that ListEntries leaves out, such as those whose names are not UTF-8, are missing from
  // the sum. A file that vanishes after the listing is skipped.
  for (const auto& file : ListEntries(path, true, Listing::kFiles)) {
    const auto size = fs::file_size(file, ec);
    if (!ec) {
      total += size;
    }
  }
  return total;
}

QVTime QVFileUtil::GetFileModificationDate(const QVPath& path) {
  struct stat info {};
  // Times before 1970 are negative and would wrap to huge values in the unsigned conversion, so
  // they give QVTime(0) as well.
  if (path.IsEmpty() || ::stat(path.GetUTF8Path().c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) {
    return QVTime(0);
  }
  // Counts units of 100 nanoseconds since the start of 1970: 2 s and 500,000,000 ns give
  // 20,000,000 + 5,000,000 = 25,000,000.
  return QVTime(static_cast<uint64_t>(info.st_mtim.tv_sec) * 10000000ULL +
                static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100ULL);
}

int64_t QVFileUtil::GetFileFreeSpace(const QVPath& path) {
  if (Failing(QVFaultOperation::kFreeSpace, path)) {
    return -1;
  }
  struct statvfs info {};
  // statvfs needs an existing path, so for a file still to be created the caller should ask about
  // its folder.
  if (path.IsEmpty() || statvfs(path.GetUTF8Path().c_str(), &info) != 0) {
    return -1;
  }
  // f_bavail leaves out blocks reserved for the superuser and is counted in units of f_frsize:
  // 1,000 blocks of 4,096 bytes are 4,096,000 bytes.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

QVString QVFileUtil::GetFullPath(const QVPath& path) {
  std::error_code ec;
  // The path need not exist. Its dots are removed by text alone, without looking at links:
  // "/a/link/../b" becomes "/a/b" even when "link" leads elsewhere.
  const auto absolute = fs::absolute(path.GetFSPath(), ec);
  return ec ? path.GetPathString() : QVPath(absolute.lexically_normal()).GetPathString();
}

std::vector<QVString> QVFileUtil::GetFileNamesInFolderAtPath(const QVPath& folder,
                                                             bool fullPaths, bool recursive) {
  return Names(folder, ListEntries(folder, recursive, Listing::kFilesAndFolders), fullPaths);
}

std::vector<QVString> QVFileUtil::GetFileNamesInFolderAtPathEndingWithGivenExtension(
    const QVPath& folder, const QVString& extension, bool fullPaths, bool recursive) {
  std::vector<fs::path> files = ListEntries(folder, recursive, Listing::kFiles);
  // The list was sorted before, and remove_if keeps the order of what remains.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&extension](const fs::path& file) {
                               return QVPath(file).GetExtension() != extension;
                             }),
              files.end());
  return Names(folder, files, fullPaths);
}

std::vector<QVString> QVFileUtil::GetFileNamesInFolderAtPathRecursively(const QVPath& folder) {
  return Names(folder, ListEntries(folder, true, Listing::kFiles), true);
}

QVPath QVFileUtil::GetUniqueTemporaryFile(const QVPath& folder, const QVString& prefix,
                                          const QVString& extension) {
  if (folder.IsEmpty() || Failing(QVFaultOperation::kStreamOpenWrite, folder)) {
    return QVPath();
  }
  // The extension is added as given, so the caller supplies its dot: "log" and ".zip" give
  // "log.zip" for 0 and "log2.zip" for 2.
  auto nameFor = [&](int n) {
    QVString name = prefix;
    if (n > 0) {
      name.AppendNumber(n);
    }
    name += extension;
    // Append changes the path it is called on, so each candidate starts from a fresh copy of the
    // folder.
    QVPath candidate = folder;
    return candidate.Append(name).GetUTF8Path();
  };
  // Taking the name and creating the file is one step, so two callers never get one file.
  const std::string taken = QVTakeUniqueName(nameFor, [](const std::string& candidate) {
    const int fd = QVCreateFileExclusive(candidate, 0644);
    if (fd < 0) {
      return errno;
    }
    ::close(fd);
    return 0;
  });
  return taken.empty() ? QVPath() : QVPath(taken);
}

QVPath QVFileUtil::CreateUniqueFile(const QVPath& folder, const QVString& baseName,
                                    const QVString& extension) {
  return GetUniqueTemporaryFile(folder, baseName, extension);
}

QVPath QVFileUtil::GetCurrentExecutablePath() {
  return QVGetKnownFolderPath(QVKnownFolder::kExecutable);
}

QVPath QVFileUtil::GetResourcesFolderPath() {
  return QVGetKnownFolderPath(QVKnownFolder::kResources);
}

QVPath QVFileUtil::GetSSLCACertificatePath() {
  const char* overridden = std::getenv("TENAREC_SSL_CA_FILE");
  // An empty variable counts as unset. Whether the file exists is not checked here.
  if (overridden && *overridden) return QVPath(overridden);
  return QVPath("/etc/ssl/certs/ca-certificates.crt");
}

QVPath QVFileUtil::GetSystemTempFolder() { return QVGetKnownFolderPath(QVKnownFolder::kSystemTemp); }

QVPath QVFileUtil::GetSessionTempFolder() {
  return QVGetKnownFolderPath(QVKnownFolder::kSessionTemp);
}

QVPath QVFileUtil::GetUserPreferenceFolder(const QVString& productName) {
  QVPath folder = QVGetKnownFolderPath(QVKnownFolder::kUserAppData);
  folder.Append(productName);
  std::error_code ec;
  // create_directories returns true only when it made a folder, so the mode of an existing one is
  // left alone. Only the last folder is set to 0700, not parents created along with it. The path
  // is returned even when creation failed.
  if (!fs::is_directory(folder.GetFSPath(), ec) && fs::create_directories(folder.GetFSPath(), ec)) {
    fs::permissions(folder.GetFSPath(), fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return folder;
}

QVPath QVFileUtil::GetUserDocumentsFolder() {
  return QVGetKnownFolderPath(QVKnownFolder::kUserDocuments);
}

void QVFileUtil::DeleteAllTempFilesCreated() { QVDeleteSessionTempFolder(); }
