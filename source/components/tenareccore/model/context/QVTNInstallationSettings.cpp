/*
 * Looks up installation texts in installation.ini in the resources folder, with a new reader for
 * each call and an empty value treated as missing, and tells from them whether a cloud host is
 * named.
 */
#include "tenareccore/model/context/QVTNInstallationSettings.h"

#include "tenareccore/base/QVSimpleIniFileReader.h"

#include "QVFileUtil.h"

QVString QVTNInstallationSettings::GetText(const char* key, const QVString& defaultValue) {
  QVPath path = QVFileUtil::GetResourcesFolderPath();
  path.Append("installation.ini");
  const QVSimpleIniFileReader reader(path);
  QVString value;
  if (!reader.GetStringValForVariable(QVString(), QVString(key), value) || value.IsEmpty()) {
    return defaultValue;
  }
  return value;
}

bool QVTNInstallationSettings::NamesCloudService(bool staging) {
  return !GetText(staging ? kCloudStagingHost : kCloudProductionHost, QVString()).IsEmpty();
}
