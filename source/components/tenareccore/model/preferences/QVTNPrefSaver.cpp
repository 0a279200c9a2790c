#include "tenareccore/model/preferences/QVTNPrefSaver.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVTNPrefFormat.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"
#include "QVXMLDOMCreator.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kEncodeError[] = "kExceptionXMLEncodeError-preferences";

[[noreturn]] void ThrowWriteError(const char* condition) {
  QV_ASSERT_FAILED(condition);
  QVTN_THROW("kQVTNPrefFileWriteError");
}

QVXMLCreatorNode CheckedElement(QVXMLCreatorNode node) {
  if (!node.IsValid()) ThrowWriteError(kEncodeError);
  return node;
}

// Writes each attribute of "ApplicationPreferences" through the XML-safe attribute writer.
class AttributeWriter {
 public:
  AttributeWriter(QVXMLDOMCreator& creator, const QVXMLCreatorNode& node)
      : m_creator(creator), m_node(node) {}

  void Text(const char* name, const QVString& value) {
    if (!QVTNUtils::CreateXMLAttributeNode(m_creator, m_node, name, value)) {
      ThrowWriteError(kEncodeError);
    }
  }
  // Paths keep their double quotes: a file name here may hold one.
  void PathText(const char* name, const QVString& value) {
    if (!QVTNUtils::CreateXMLPathAttributeNode(m_creator, m_node, name, value)) {
      ThrowWriteError(kEncodeError);
    }
  }
  void Bool(const char* name, bool value) { Text(name, value ? "true" : "false"); }
  void Path(const char* name, const QVPath& value) { PathText(name, value.GetPathAsQVString()); }
  template <typename Number>
  void Int(const char* name, Number value) {
    QVString text;
    text.AppendNumber(static_cast<int>(value));
    Text(name, text);
  }

 private:
  QVXMLDOMCreator& m_creator;
  const QVXMLCreatorNode& m_node;
};

// Deletes a store that must not hold a secret; true when it is gone.
bool DeleteStore(const QVFile& store) {
  if (!store.Exists() || QVFileUtil::DeleteFile(store)) return true;
  QV_LOG("QVTNPrefSaver: cannot delete the credential store '%s'",
         store.GetPathString().GetUTF8String().c_str());
  return false;
}

// Stores the password while remember-me is on and it is not empty; deletes the store
// otherwise.
bool UpdatePasswordStore(const QVFile& store, const char* key, bool rememberMe,
                         const QVString& password) {
  if (rememberMe && !password.IsEmpty()) return QVTNUtils::SetInProtectStore(store, key, password);
  return DeleteStore(store);
}

}  // namespace

QVTNPrefSaver::QVTNPrefSaver(const IQVTNContext& context) : m_context(context) {}

QVTNPrefSaver::~QVTNPrefSaver() = default;

void QVTNPrefSaver::SerializeCallback(const QVString& piece) { m_text += piece; }

void QVTNPrefSaver::Save() {
  QV_LOG("QVTNPrefSaver::Save");
  // Temporary files of these writes that a process ended mid-write left behind; each
  // file is independent, so a mix of old and new files is a valid state.
  const QVFile& preferences = m_context.GetPrefFile();
  QVStreamUtil::RemoveStaleReplaceTemporaries(
      preferences.GetParent().GetPath(),
      {preferences.GetFileName(), m_context.GetYtSecureStoreFile().GetFileName(),
       m_context.GetAssemblonSecureStoreFile().GetFileName(),
       m_context.GetOAuthSecureStoreFile().GetFileName()});
  m_text = QVString();
  QVXMLDOMCreator creator;
  BuildPreferencesInXML(creator);
  // A document that did not serialize whole must not replace the last good file.
  if (!creator.Serialize(this, QVXMLDOMCreator::kEncodingUTF8, 1)) {
    ThrowWriteError("QVXMLDOMCreator::Serialize");
  }
  WritePreferencesFile();
  if (!WriteProtectedStores()) ThrowWriteError("QVTNPrefSaver::WriteProtectedStores");
  QV_LOG("QVTNPrefSaver::Save OK");
}

void QVTNPrefSaver::BuildPreferencesInXML(QVXMLDOMCreator& creator) {
  QVTNLoadedPreferences values = qvtnpref::CurrentValues(m_context);
  const QVXMLCreatorNode root = CheckedElement(creator.CreateRootNode("preferences"));

  const QVXMLCreatorNode projects = CheckedElement(creator.CreateChildNode(root, "RecentProjects"));
  for (const QVTNRecentProject& project : values.recentProjects) {
    const QVXMLCreatorNode node = CheckedElement(creator.CreateChildNode(projects, "Project"));
    AttributeWriter writer(creator, node);
    // The name is the project folder's own name, a path's last part.
    writer.PathText("name", project.m_name);
    writer.Path("path", project.m_path);
  }

  const QVXMLCreatorNode preferences =
      CheckedElement(creator.CreateChildNode(root, "ApplicationPreferences"));
  AttributeWriter preferenceWriter(creator, preferences);
  qvtnpref::VisitApplicationPreferences(values, preferenceWriter);

  const QVXMLCreatorNode help =
      CheckedElement(creator.CreateChildNode(root, "HelpDialogVisibility"));
  AttributeWriter helpWriter(creator, help);
  for (int i = 0; i < kQVTNDialogCount; ++i) {
    helpWriter.Bool(qvtnpref::HelpDialogAttributeName(i).GetUTF8String().c_str(),
                    values.preferences.m_showHelpDialog[i]);
  }
}

void QVTNPrefSaver::WritePreferencesFile() {
  const char kOpenFailed[] = "QVStreamUtil::CreateFileStreamWrite(m_context.GetPrefFile())";
  std::unique_ptr<IQVStream> stream(
      QVStreamUtil::CreateFileStreamReplace(m_context.GetPrefFile()));
  if (!stream) ThrowWriteError(kOpenFailed);
  const std::string utf8 = m_text.GetUTF8String();
  const bool written = stream->Write(utf8.data(), utf8.size()) == utf8.size();
  // Without Close the replacing stream drops what it wrote and the old file stays.
  if (!written || !stream->Close()) ThrowWriteError(kOpenFailed);
}

bool QVTNPrefSaver::WriteProtectedStores() {
  const QVTNApplicationPreferences& preferences = m_context.GetApplicationPreferences();
  bool ok = UpdatePasswordStore(m_context.GetYtSecureStoreFile(), qvtnpref::kYtStoreKey,
                                preferences.m_ytRememberMe, preferences.m_ytPassword);
  ok = UpdatePasswordStore(m_context.GetAssemblonSecureStoreFile(), qvtnpref::kAssemblonStoreKey,
                           preferences.m_assemblonRememberMe, preferences.m_assemblonPassword) &&
       ok;

  // The OAuth list may hold records of other services; only the one record of the
  // preferences' service is replaced.
  const QVFile& oAuthStore = m_context.GetOAuthSecureStoreFile();
  std::vector<QVString> fields = qvtnpref::SplitFields(
      QVTNUtils::GetFromProtectStore(oAuthStore, qvtnpref::kOAuthStoreKey));
  const int found = qvtnpref::FindServiceRecord(fields, qvtnpref::kOAuthServiceVimeo);
  if (found >= 0) {
    const size_t end = std::min(fields.size(), static_cast<size_t>(found) + 3);
    fields.erase(fields.begin() + found, fields.begin() + static_cast<std::ptrdiff_t>(end));
  }
  if (!preferences.m_oAuthToken.IsEmpty() && !preferences.m_oAuthTokenSecret.IsEmpty()) {
    QVString service;
    service.AppendNumber(qvtnpref::kOAuthServiceVimeo);
    fields.push_back(service);
    fields.push_back(preferences.m_oAuthToken);
    fields.push_back(preferences.m_oAuthTokenSecret);
  }
  ok = QVTNUtils::SetInProtectStore(oAuthStore, qvtnpref::kOAuthStoreKey,
                                    qvtnpref::JoinFields(fields)) &&
       ok;
  return ok;
}
