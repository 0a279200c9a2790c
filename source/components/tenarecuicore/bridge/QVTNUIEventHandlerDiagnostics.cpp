// The diagnostics and usage-analytics handlers: the diagnostic logs packed into one zip in
// the session's temporary folder (once per run), saved or mailed from there, and the
// movie's usage events passed to the usage-analytics sink.
#include "QVTNUIEventHandler.h"
#include "shell/QVTNUICoreUtils.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"

#include "QVZipUtils.h"

#include "QVAssert.h"
#include "QVExceptionUtils.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Copies a log into the dump folder under its own name; false when there is no such log
// (logging is off, or nothing was written yet), which is no fault: the zip is made without
// it (and without an earlier run's copy) and the person is told. The copy replaces one an earlier run left there, so the
// archive holds this run's log; a log that exists but cannot be copied asserts.
bool CopyLogIntoFolder(const QVPath& log, const QVPath& folder) {
  QVPath target = folder;
  target.Append(QVFileUtil::GetFileName(log));
  if (!QVFileUtil::Exists(log)) {
    QV_LOG("OnGenerateDumpZipFile: no log '%s' to collect", log.GetUTF8Path().c_str());
    // A copy an earlier run left would pass for this run's log.
    if (QVFileUtil::Exists(target)) QVFileUtil::DeleteFile(target);
    return false;
  }
  if (!QVFileUtil::FileCopy(log, target, true)) {
    QV_ASSERT_FAILED("QVFileUtil::FileCopy(Logfile, dumpfolder)");
    return false;
  }
  return true;
}

// The names of the files the dump folder holds (the logs copied in, the extended device
// log, crash dumps), in name order, one per line.
QVString FilesIn(const QVPath& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.GetFSPath(), error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : "\n") + name;
  return QVString(joined);
}

}  // namespace

void QVTNUIEventHandler::OnGenerateDumpZipFile() {
  if (!m_dumpZipPath.IsEmpty()) return;
  const QVPath dumpFolder = QVExceptionUtils::GetDumpFolderPath();
  if (!QVFileUtil::Exists(dumpFolder) && !QVFileUtil::CreateDirectory(dumpFolder, true)) {
    QV_ASSERT_FAILED("QVFileUtil::CreateDirectory(dumpFolder, true)");
    QVTN_THROW("kQVTNDiagLogGenerationError");
  }
  // The process log is named when it is missing: without it the zip lacks what the person
  // most likely wanted to send.
  const QVPath logFile(gQVLogger.GetLogFilePath());
  const QVString missing =
      CopyLogIntoFolder(logFile, dumpFolder) ? QVString() : QVFileUtil::GetFileName(logFile);
  QVPath fixTsLog = logFile.GetParentQVPath();
  fixTsLog.Append("qvtn_fixts.txt");
  if (QVFileUtil::Exists(fixTsLog)) CopyLogIntoFolder(fixTsLog, dumpFolder);
  // An archive without a single log would be sent or saved for nothing.
  const QVString held = FilesIn(dumpFolder);
  if (held.IsEmpty()) QVTN_THROW("kQVTNDiagLogNoLogsError");

  const QVPath zip =
      QVFileUtil::CreateUniqueFile(QVFileUtil::GetSessionTempFolder(), "DiagLogs", ".zip");
  if (QVZipUtils::ZipFiles(dumpFolder, zip, {}) != kQVErrSuccess) {
    // The empty file that reserved the name is no archive; the next call starts afresh.
    if (!zip.IsEmpty()) QVFileUtil::DeleteFile(zip);
    QV_ASSERT_FAILED("QVZipUtils::ZipFiles");
    QVTN_THROW("kQVTNDiagLogGenerationError");
  }
  m_dumpZipPath = QVString(zip.GetUTF8Path());
  m_formatter.SendFunctionCall("setDumpZipContents", held, missing);
  m_formatter.SendFunctionCall("setDumpZipFileName", QVFileUtil::GetFileName(zip));
}

void QVTNUIEventHandler::OnSaveDiagLogs(const QVString& path) {
  // Nothing collected yet: there is nothing to save.
  if (m_dumpZipPath.IsEmpty()) QVTN_THROW("kQVTNSaveFileError");
  QVString target = path;
  if (QVFileUtil::GetExtension(QVPath(path)) != "zip") {
    target += ".zip";
  }
  if (!QVFileUtil::FileCopy(QVPath(m_dumpZipPath), QVPath(target), false)) {
    QV_ASSERT_FAILED("QVFileUtil::FileCopy(outZipFile, saveFilePath)");
    QVTN_THROW("kQVTNSaveFileError");
  }
}

void QVTNUIEventHandler::OnSendDiagLogs() {
  // Nothing collected yet: a message without its zip would reach support for nothing.
  if (m_dumpZipPath.IsEmpty()) QVTN_THROW("kQVTNEmailClientLaunchError");
  QVTNUICoreUtils::LaunchEmailClientToSendDiagLogs(m_dumpZipPath);
}

void QVTNUIEventHandler::OnMsgLogBeaconry(const QVString& category, const QVString& name,
                                          const QVString& value) {
  GetContext().GetBeaconry().LogEvent(category.GetUTF8String().c_str(),
                                      name.GetUTF8String().c_str(),
                                      value.GetUTF8String().c_str());
}
