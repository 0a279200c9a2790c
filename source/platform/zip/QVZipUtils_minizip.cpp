/*
 * Packs files into a deflated zip archive that appears at its target path only once complete.
 * ZipFiles builds the full entry list through ListFolder or ListNames, then drives a
 * TemporaryArchive through Create, Add for the entries and CommitAs, in that order. One bool
 * carries success from step to step, so the first failure skips the rest and its text goes to the
 * log. The archive's destructor then removes whatever was left half written.
 */
#include "QVZipUtils.h"

#include "QVFaultInjection.h"
#include "QVLogger.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One file to pack: where it is and the name it gets inside the archive.
struct Entry {
  std::string path;
  std::string name;
};

// Zip entries carry local DOS times, which start in 1980.
tm_zip ZipTime(time_t modified) {
  struct tm local {};
  localtime_r(&modified, &local);
  tm_zip out{};
  // tm_year counts from 1900, so 80 means 1980. A file dated 1975 gives 75 and is stored as 1
  // January 1980, 00:00: the zeroed month already means January, but days count from 1.
  if (local.tm_year < 80) {
    out.tm_year = 1980;
    out.tm_mday = 1;
    return out;
  }
  out.tm_sec = static_cast<uInt>(local.tm_sec);
  out.tm_min = static_cast<uInt>(local.tm_min);
  out.tm_hour = static_cast<uInt>(local.tm_hour);
  out.tm_mday = static_cast<uInt>(local.tm_mday);
  out.tm_mon = static_cast<uInt>(local.tm_mon);
  // The year is passed in full: 2024 is held as 124 in struct tm and becomes 2024 again. Months
  // run from 0 to 11 in both structures and need no shift.
  out.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return out;
}

// The archive under its temporary name beside the target; removed unless committed.
class TemporaryArchive {
 public:
  // The two members are released independently: a failed Create may leave a path without an open
  // zip, and a successful CommitAs leaves neither, so nothing is removed then.
  ~TemporaryArchive() {
    if (m_zip != nullptr) {
      zipClose(m_zip, nullptr);
    }
    if (!m_path.empty()) {
      unlink(m_path.c_str());
    }
  }

  bool Create(const fs::path& target, std::string* error) {
    // The temporary file shares the target's folder so that the later rename stays within one file
    // system. For "logs.zip" the pattern is ".logs.zip.tmpXXXXXX", and mkstemp overwrites the six
    // X's in place.
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".tmpXXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      *error = "cannot create a file beside '" + target.string() + "': " + std::strerror(errno);
      return false;
    }
    close(fd);
    // Set before zipOpen64 can fail, so the destructor also removes the empty file mkstemp made.
    m_path = pattern;
    m_zip = zipOpen64(m_path.c_str(), APPEND_STATUS_CREATE);
    if (m_zip == nullptr) {
      *error = "cannot open '" + m_path + "' as a zip file";
      return false;
    }
    return true;
  }

  bool Add(const Entry& entry, const std::string& target, std::string* error) {
    struct stat info {};
    FILE* file = std::fopen(entry.path.c_str(), "rb");
    if (file == nullptr || fstat(fileno(file), &info) != 0) {
      *error = "cannot read '" + entry.path + "': " + std::strerror(errno);
      if (file != nullptr) {
        std::fclose(file);
      }
      return false;
    }
    zip_fileinfo zipInfo{};
    zipInfo.tmz_date = ZipTime(info.st_mtime);
    // A plain zip entry stores sizes in 32 bits and reserves 0xFFFFFFFF as the zip64 marker, hence
    // >= and not >.
    const int zip64 = static_cast<uint64_t>(info.st_size) >= 0xFFFFFFFFull ? 1 : 0;
    if (zipOpenNewFileInZip64(m_zip, entry.name.c_str(), &zipInfo, nullptr, 0, nullptr, 0,
                              nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK) {
      std::fclose(file);
      *error = "cannot start entry '" + entry.name + "' in '" + m_path + "'";
      return false;
    }
    std::vector<char> buffer(64 * 1024);
    // The check is given the final target because the temporary name differs on each run. A forced
    // failure skips the loop but still closes the file and the entry below.
    bool written = !QVFaultInjection::ShouldFail(QVFaultOperation::kStreamWrite, target);
    if (!written) {
      *error = "cannot write entry '" + entry.name + "' (test failure)";
    }
    while (written) {
      const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
      // Zero bytes mean either the end or a read error, which only ferror tells apart. An empty
      // file ends here on the first pass and keeps an entry without data.
      if (got == 0) {
        if (std::ferror(file)) {
          *error = "cannot read '" + entry.path + "': " + std::strerror(errno);
          written = false;
        }
        break;
      }
      if (zipWriteInFileInZip(m_zip, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
        *error = "cannot write entry '" + entry.name + "' to '" + m_path + "'";
        written = false;
      }
    }
    std::fclose(file);
    // The close stands left of && so that the entry is also ended when writing failed.
    return zipCloseFileInZip(m_zip) == ZIP_OK && written;
  }

  bool CommitAs(const std::string& target, std::string* error) {
    const int closed = zipClose(m_zip, nullptr);
    // zipClose has released the handle whatever it returned; without this reset the destructor
    // would close it twice.
    m_zip = nullptr;
    // Synced only after zipClose, which writes the central directory, so that the whole archive is
    // on disk before the rename makes it visible.
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) {
      close(fd);
    }
    // The rename is reached only when the close and the sync both succeeded. On failure m_path
    // stays set, which leaves the removal to the destructor.
    if (closed != ZIP_OK || !synced || rename(m_path.c_str(), target.c_str()) != 0) {
      *error = "cannot complete '" + target + "': " + std::strerror(errno);
      return false;
    }
    m_path.clear();
    return true;
  }

  const std::string& Path() const { return m_path; }

 private:
  zipFile m_zip = nullptr;
  std::string m_path;
};

// Every regular file below the folder (symbolic links are not followed), sorted by name.
bool ListFolder(const fs::path& folder, std::vector<Entry>* entries, std::string* error) {
  std::error_code code;
  fs::recursive_directory_iterator it(folder, code);
  for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    // is_regular_file follows links and would accept a link to a file, so links need the second
    // test.
    if (it->is_regular_file(code) && !it->is_symlink(code)) {
      entries->push_back({it->path().string(), it->path().lexically_relative(folder).string()});
    }
  }
  if (code) {
    *error = "cannot list '" + folder.string() + "': " + code.message();
    return false;
  }
  // Directory iteration has no defined order; sorting makes the entry order repeatable.
  std::sort(entries->begin(), entries->end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

bool ListNames(const fs::path& folder, const std::vector<QVString>& fileNames,
               std::vector<Entry>* entries, std::string* error) {
  for (const QVString& name : fileNames) {
    QVPath relative(name);
    const std::string text = relative.GetUTF8Path();
    // The path test comes first, so a name that leads out of the folder is refused before the file
    // system is asked about it.
    if (!QVPath::IsRelativePathBelowFolder(name) || !fs::is_regular_file(folder / text)) {
      *error = "'" + text + "' is no file below '" + folder.string() + "'";
      return false;
    }
    entries->push_back({(folder / text).string(), text});
  }
  return true;
}

}  // namespace

QVErrorCodeEnum QVZipUtils::ZipFiles(const QVPath& folder, const QVPath& zipPath,
                                     const std::vector<QVString>& fileNames) {
  const fs::path source = folder.GetFSPath();
  const std::string target = zipPath.GetUTF8Path();
  std::string error;
  std::vector<Entry> entries;
  TemporaryArchive archive;
  bool done = !source.empty() && !target.empty() && fs::is_directory(source);
  if (!done) {
    error = "'" + source.string() + "' is no folder";
  } else {
    done = fileNames.empty() ? ListFolder(source, &entries, &error)
                             : ListNames(source, fileNames, &entries, &error);
  }
  // The list is finished before Create runs, so a bad name or an unreadable folder never produces
  // a temporary file.
  done = done && archive.Create(zipPath.GetFSPath(), &error);
  // With no entries the loop does nothing and CommitAs still puts an empty archive in place.
  for (size_t i = 0; done && i < entries.size(); ++i) {
    // An archive made inside the folder it packs does not pack itself.
    if (entries[i].path == target || entries[i].path == archive.Path()) {
      continue;
    }
    done = archive.Add(entries[i], target, &error);
  }
  done = done && archive.CommitAs(target, &error);
  if (!done) {
    QV_LOG("QVZipUtils::ZipFiles: %s", error.c_str());
    return kQVErrFailed;
  }
  return kQVErrSuccess;
}
