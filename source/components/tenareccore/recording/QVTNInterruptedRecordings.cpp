/*
 * Prepares a project folder for a recording that may be cut off, and rescues what such a recording
 * leaves behind. The functions share state through the disk alone: a file of zeros in the project
 * folder holds room for the manifests, and a mark file elsewhere holds the project's path as text.
 * Reading the mark back yields a project folder, which is the argument the repair step works on.
 * Repair renames the working media, mends their sound headers and finally gives the held room
 * back.
 */
#include "tenareccore/recording/QVTNInterruptedRecordings.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVStream.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVString.h"
#include "QVWAVHeader.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kReserveName = ".recording-reserve";
// The working names the recorders write to until the end of a recording moves them.
constexpr const char* kScreenWorkingName = "presentation_video.rdmp4";
constexpr const char* kCameraWorkingPrefix = "presenter_video.";
constexpr const char* kPartialSuffix = ".partial";

QVPath ReservePath(const QVPath& projectFolder) {
  QVPath path = projectFolder;
  path.Append(kReserveName);
  return path;
}

// The size test comes first because text.size() - end.size() is unsigned and would wrap for a text
// shorter than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// For example "presenter_video.wav.partial" becomes "presenter_video.wav"; a name without the
// suffix comes back unchanged.
std::string WithoutPartial(const std::string& name) {
  return EndsWith(name, kPartialSuffix) ? name.substr(0, name.size() - std::string(kPartialSuffix).size())
                                        : name;
}

// Gives every sound file in the recording folder the sizes its recording could not write;
// a working file whose name is free takes it first.
void RepairSoundIn(const QVPath& folder) {
  for (const QVString& entry : QVFileUtil::GetFileNamesInFolderAtPath(folder, false, false)) {
    const std::string name = entry.GetUTF8String();
    if (!EndsWith(name, ".wav") && !EndsWith(name, std::string(".wav") + kPartialSuffix)) continue;
    QVPath file = folder;
    file.Append(entry);
    QVPath named = folder;
    named.Append(QVString(WithoutPartial(name)));
    // If the final name is taken or the rename fails, the file keeps its .partial name, and its
    // header is still repaired there.
    if (name != WithoutPartial(name) && !QVFileUtil::Exists(named) &&
        QVFileUtil::RenameFile(file, named.GetFileName())) {
      file = named;
    }
    QVRepairWAVHeaderSizes(file);
  }
}

}  // namespace

bool QVTNReserveManifestSpace(const QVPath& projectFolder) {
  const QVPath path = ReservePath(projectFolder);
  // A replacing write is durable: its blocks are on the disk, not only promised, when Close
  // returns.
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(path));
  const std::string zeros(kQVTNManifestReserveBytes, '\0');
  // A short write counts as failure just like a stream that did not open, and Close has to succeed
  // too before the room counts as reserved.
  const bool reserved = stream && stream->Write(zeros.data(), zeros.size()) == zeros.size() &&
                        stream->Close();
  if (!reserved) {
    gQVLogger.Log("QVTN: no room for the manifests could be set aside at %s",
                  path.GetUTF8Path().c_str());
  }
  return reserved;
}

// A reserve that does not exist is no error, so this can be called again after the room was given
// back.
void QVTNReleaseManifestSpace(const QVPath& projectFolder) {
  const QVPath path = ReservePath(projectFolder);
  if (QVFileUtil::Exists(path) && !QVFileUtil::DeleteFile(path)) {
    gQVLogger.Log("QVTN: the room set aside at %s cannot be given back",
                  path.GetUTF8Path().c_str());
  }
}

std::vector<QVPath> QVTNRepairInterruptedRecordings(const QVPath& projectFolder) {
  std::vector<QVPath> kept;
  QVPath media = projectFolder;
  media.Append("mt");
  // The names are gathered before the first rename, so the renames below cannot disturb the folder
  // listing.
  std::vector<std::string> working;
  QVPath screen = media;
  screen.Append(kScreenWorkingName);
  if (QVFileUtil::Exists(screen)) working.push_back(kScreenWorkingName);
  for (const QVString& entry : QVFileUtil::GetFileNamesInFolderAtPath(media, false, false)) {
    const std::string name = entry.GetUTF8String();
    if (name.rfind(kCameraWorkingPrefix, 0) == 0) working.push_back(name);
  }
  for (const std::string& name : working) {
    QVPath from = media;
    from.Append(QVString(name));
    QVPath place = QVTNUtils::GetUnusedPlaceAside(media, "interrupted", QVString(WithoutPartial(name)));
    // When the rename fails, place falls back to the working path, so the repair, the log and the
    // returned list name where the media really are.
    if (!QVFileUtil::RenameFile(from, place.GetFileName())) place = from;
    // The screen recording's working name is a folder with sound files inside, while a camera
    // recording is a single file.
    if (name == kScreenWorkingName) {
      RepairSoundIn(place);
    } else if (EndsWith(place.GetUTF8Path(), ".wav")) {
      QVRepairWAVHeaderSizes(place);
    }
    gQVLogger.Log("QVTN: an interrupted recording's media are kept at %s", place.GetUTF8Path().c_str());
    kept.push_back(place);
  }
  QVTNReleaseManifestSpace(projectFolder);
  return kept;
}

bool QVTNMarkRecordingRunning(const QVPath& markFile, const QVPath& projectFolder) {
  const QVPath folder = markFile.GetParentQVPath();
  if (!QVFileUtil::Exists(folder)) QVFileUtil::CreateDirectory(folder, true);
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(markFile));
  const std::string text = projectFolder.GetUTF8Path();
  const bool marked =
      stream && stream->Write(text.data(), text.size()) == text.size() && stream->Close();
  if (!marked) {
    gQVLogger.Log("QVTN: the running recording cannot be marked at %s",
                  markFile.GetUTF8Path().c_str());
  }
  return marked;
}

void QVTNClearRecordingMark(const QVPath& markFile) {
  if (QVFileUtil::Exists(markFile) && !QVFileUtil::DeleteFile(markFile)) {
    gQVLogger.Log("QVTN: the recording mark at %s cannot be taken away",
                  markFile.GetUTF8Path().c_str());
  }
}

// A mark can be taken once: it is deleted before its content is judged, so a stale or broken mark
// is not met again at the next call.
QVString QVTNTakeRecordingMark(const QVPath& markFile) {
  if (!QVFileUtil::Exists(markFile)) return QVString();
  std::string text;
  {
    std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(markFile));
    char buffer[4096];
    uint64_t got = 0;
    while (stream && (got = stream->Read(buffer, sizeof(buffer))) > 0) {
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  QVTNClearRecordingMark(markFile);
  const QVPath folder(text);
  QVPath manifest = folder;
  manifest.Append("tnmanifest.xml");
  // An unreadable or empty mark leaves text empty, and a relative path would depend on the current
  // directory; both are turned down, as is a folder without its manifest.
  if (text.empty() || !folder.IsAbsolute() || !QVFileUtil::Exists(manifest)) {
    gQVLogger.Log("QVTN: the marked recording's project \"%s\" is gone", text.c_str());
    return QVString();
  }
  return folder.GetPathString();
}
