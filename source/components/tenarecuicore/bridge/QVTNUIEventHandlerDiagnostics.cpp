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

namespace {

// Copies a log into the dump folder under its own name. The copy replaces one an earlier
// run left there, so the archive holds this run's log; a failed copy only asserts.
void CopyLogIntoFolder(const QVPath& log, const QVPath& folder) {
  QVPath target = folder;
  target.Append(QVFileUtil::GetFileName(log));
  if (!QVFileUtil::FileCopy(log, target, true)) {
    QV_ASSERT_FAILED("QVFileUtil::FileCopy(Logfile, dumpfolder)");
  }
}

}  // namespace

void QVTNUIEventHandler::OnGenerateDumpZipFile() {
  if (!m_dumpZipPath.IsEmpty()) return;
  const QVPath dumpFolder = QVExceptionUtils::GetDumpFolderPath();
  if (!QVFileUtil::Exists(dumpFolder) && !QVFileUtil::CreateDirectory(dumpFolder, true)) {
    QV_ASSERT_FAILED("QVFileUtil::CreateDirectory(dumpFolder, true)");
    QVTN_THROW("kQVTNDiagLogGenerationError");
  }
  const QVPath logFile(gQVLogger.GetLogFilePath());
  CopyLogIntoFolder(logFile, dumpFolder);
  QVPath fixTsLog = logFile.GetParentQVPath();
  fixTsLog.Append("qvtn_fixts.txt");
  if (QVFileUtil::Exists(fixTsLog)) {
    CopyLogIntoFolder(fixTsLog, dumpFolder);
  }
  const QVPath zip =
      QVFileUtil::CreateUniqueFile(QVFileUtil::GetSessionTempFolder(), "DiagLogs", ".zip");
  if (QVZipUtils::ZipFiles(dumpFolder, zip, {}) != kQVErrSuccess) {
    // The empty file that reserved the name is no archive; the next call starts afresh.
    if (!zip.IsEmpty()) QVFileUtil::DeleteFile(zip);
    QV_ASSERT_FAILED("QVZipUtils::ZipFiles");
    QVTN_THROW("kQVTNDiagLogGenerationError");
  }
  m_dumpZipPath = QVString(zip.GetUTF8Path());
  m_formatter.SendFunctionCall("setDumpZipFileName", QVFileUtil::GetFileName(zip));
}

void QVTNUIEventHandler::OnSaveDiagLogs(const QVString& path) {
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
  QVTNUICoreUtils::LaunchEmailClientToSendDiagLogs(m_dumpZipPath);
}

void QVTNUIEventHandler::OnMsgLogBeaconry(const QVString& category, const QVString& name,
                                          const QVString& value) {
  GetContext().GetBeaconry().LogEvent(category.GetUTF8String().c_str(),
                                      name.GetUTF8String().c_str(),
                                      value.GetUTF8String().c_str());
}
