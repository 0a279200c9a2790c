/*
 * Fills a new preferences record with default project and publish folders below the user's
 * documents folder, creating either on disk if it is missing, so default construction touches the
 * file system and can throw.
 */
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVStringDictionary.h"
#include "QVAssert.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVTNException.h"

namespace {

// `nameKey` is looked up in the string dictionary for the folder's name, so the dictionary must be
// usable before a record is constructed.
QVString DefaultFolder(const char* nameKey) {
  QVPath folder = QVFileUtil::GetUserDocumentsFolder();
  folder.Append(QVTNUtils::GetStringDictionary().GetKeyValue(nameKey));
  return folder.GetPathAsQVString();
}

}  // namespace

QVTNApplicationPreferences::QVTNApplicationPreferences()
    : m_projectBasePath(DefaultFolder("kQVTNDefaultProjectFolder")),
      m_publishBasePath(DefaultFolder("kQVTNDefaultPublishFolder")) {
  // A folder that is already there is used unchanged.
  if (!QVFile(m_projectBasePath).IsDirectory() &&
      !QVFileUtil::CreateDirectory(m_projectBasePath, true)) {
    QV_ASSERT_FAILED("QVFileUtil::CreateDirectory( m_projectBasePath, true )");
    QVTN_THROW("kQVTNMyProjectsFolderCreateError");
  }
  // Runs only once the project folder is there; a throw from here leaves that folder on disk, and
  // the next construction finds it.
  if (!QVFile(m_publishBasePath).IsDirectory() &&
      !QVFileUtil::CreateDirectory(m_publishBasePath, true)) {
    QV_ASSERT_FAILED("QVFileUtil::CreateDirectory( m_publishBasePath, true )");
    QVTN_THROW("kQVTNMyPublishFolderCreateError");
  }
}

// Copying takes over the folder texts without the directory checks above, so it does not recreate
// a folder deleted meanwhile.
QVTNApplicationPreferences::QVTNApplicationPreferences(const QVTNApplicationPreferences& other) =
    default;
QVTNApplicationPreferences& QVTNApplicationPreferences::operator=(
    const QVTNApplicationPreferences& other) = default;
QVTNApplicationPreferences::~QVTNApplicationPreferences() = default;
