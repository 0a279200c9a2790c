#include "tenareccore/model/preferences/QVTNPrefLoader.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "QVTNPrefFormat.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVRendererInitializationParams.h"
#include "QVTNException.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const size_t kMaxRecentProjects = 5;

[[noreturn]] void ThrowReadError(const char* condition) {
  QV_ASSERT_FAILED(condition);
  QVTN_THROW("kQVTNPrefFileReadError");
}

// The attributes of item `index` of the list.
QVXMLDOMNamedNodeMap ItemAttributes(const QVXMLDOMNodeList& list, size_t index) {
  QVXMLElementNode node;
  if (!list.item(index, node)) ThrowReadError("QVXMLDOMNodeList.item");
  QVXMLDOMNamedNodeMap attributes;
  if (!node.getAttributes(attributes)) ThrowReadError("childNode.getAttributes(attributes)");
  return attributes;
}

// The attributes of the first element of that name below the root; false when there is none.
bool FirstElementAttributes(const QVXMLElementNode& root, const char* name,
                            QVXMLDOMNamedNodeMap& attributes) {
  QVXMLDOMNodeList list;
  if (!root.getElementsByTagName(name, list) || list.getLength() == 0) return false;
  attributes = ItemAttributes(list, 0);
  return true;
}

const char kPrefFileName[] = "preferences.xml";

// The row every value of the file is read by (and reported to the inventory's hook).
const QVTNOutsideValue& RowOf(const char* element, const std::string& name) {
  return QVTNRowToRead(kPrefFileName, std::string(element) + "@" + name);
}

QVString AttributeText(const QVXMLDOMNamedNodeMap& map, const char* name) {
  QVString text;
  QVTNUtils::ReadXMLNamedAttribute(map, name, text);
  return text;
}

// Reads each attribute of "ApplicationPreferences" that is present by its row; an absent
// path gives the empty path, everything else absent keeps its value.
class AttributeReader {
 public:
  explicit AttributeReader(const QVXMLDOMNamedNodeMap& map) : m_map(map) {}

  void Text(const char* name, QVString& value) {
    Row(name);
    QVTNUtils::ReadXMLNamedAttribute(m_map, name, value);
  }
  // A folder the program makes projects or videos in: an empty or relative one would name
  // a place under whatever the working folder is, and every call that passes it on is
  // refused, so the folder held so far (the default) stays.
  void PathText(const char* name, QVString& value) {
    Row(name);
    const QVString text = AttributeText(m_map, name);
    if (QVPath(text).IsAbsolute()) value = text;
  }
  void Bool(const char* name, bool& value) {
    Row(name);
    QVTNUtils::ReadXMLNamedAttribute(m_map, name, value);
  }
  void Path(const char* name, QVPath& value) {
    Row(name);
    value = QVPath(AttributeText(m_map, name));
  }
  // A number outside its row, or text that is no whole number (" 9000", "1e3"), names no
  // mode: the value held so far stays.
  template <typename Number>
  void Int(const char* name, Number& value) {
    const QVTNOutsideValue& row = Row(name);
    int64_t number = 0;
    if (QVTNReadOutsideNumber(row, AttributeText(m_map, name).GetUTF8String(), {}, number)) {
      value = static_cast<Number>(number);
    }
  }

 private:
  const QVTNOutsideValue& Row(const char* name) { return RowOf("ApplicationPreferences", name); }

  const QVXMLDOMNamedNodeMap& m_map;
};

}  // namespace

QVTNPrefLoader::QVTNPrefLoader(const IQVTNContext& context) : m_context(context) {}

QVTNPrefLoader::~QVTNPrefLoader() = default;

void QVTNPrefLoader::Load() {
  QV_LOG("QVTNPrefLoader::Load");
  const QVFile& file = m_context.GetPrefFile();
  if (!file.Exists()) QVTN_THROW("kQVTNPrefFileReadError");

  QVXMLDOMParser parser(file, QVXMLDOMParser::kEncodingUTF8);
  QVXMLDocumentNode document;
  if (!parser.parse(document)) {
    QV_LOG("QVTNPrefLoader::Load: '%s': %s", file.GetPathString().GetUTF8String().c_str(),
           parser.GetErrorText().GetUTF8String().c_str());
    ThrowReadError("Parsing Pref XML failed");
  }
  QVXMLElementNode root;
  if (!document.getDocumentElement(root)) ThrowReadError("Root Node Doesn't Exist");
  QVXMLDOMNamedNodeMap rootAttributes;
  if (!root.getAttributes(rootAttributes)) ThrowReadError("root.getAttributes(attributes)");

  m_loaded = qvtnpref::CurrentValues(m_context);
  ReadRecentProjects(root);
  ReadApplicationPreferences(root);
  ReadHelpDialogVisibility(root);
  ReadProtectedStores();
  QV_LOG("QVTNPrefLoader::Load OK");
}

void QVTNPrefLoader::ReadRecentProjects(const QVXMLElementNode& root) {
  m_loaded.recentProjects.clear();
  QVXMLDOMNodeList projects;
  if (!root.getElementsByTagName("Project", projects)) return;
  const size_t count = std::min(projects.getLength(), kMaxRecentProjects);
  for (size_t i = 0; i < count; ++i) {
    const QVXMLDOMNamedNodeMap attributes = ItemAttributes(projects, i);
    QVTNRecentProject project;
    RowOf("RecentProjects/Project", "name");
    project.m_name = AttributeText(attributes, "name");
    RowOf("RecentProjects/Project", "path");
    project.m_path = QVPath(AttributeText(attributes, "path"));
    m_loaded.recentProjects.push_back(project);
  }
}

void QVTNPrefLoader::ReadApplicationPreferences(const QVXMLElementNode& root) {
  QVXMLDOMNamedNodeMap attributes;
  if (FirstElementAttributes(root, "ApplicationPreferences", attributes)) {
    AttributeReader reader(attributes);
    qvtnpref::VisitApplicationPreferences(m_loaded, reader);
  }
  // A choice to switch acceleration off is kept across starts; the renderer's settings can
  // still force it off whatever the file says.
  m_loaded.preferences.m_hardwareAcceleration =
      m_loaded.preferences.m_hardwareAcceleration &&
      !m_context.GetRendererInitializationParams().m_forceDisableExtensions;
}

void QVTNPrefLoader::ReadHelpDialogVisibility(const QVXMLElementNode& root) {
  QVXMLDOMNamedNodeMap attributes;
  if (!FirstElementAttributes(root, "HelpDialogVisibility", attributes)) return;
  for (int i = 0; i < kQVTNDialogCount; ++i) {
    const QVString name = qvtnpref::HelpDialogAttributeName(i);
    RowOf("HelpDialogVisibility", name.GetUTF8String());
    QVXMLAttributeNode attribute;
    if (attributes.getNamedItem(name, attribute)) {
      m_loaded.preferences.m_showHelpDialog[i] = attribute.getNodeValue() == "true";
    }
  }
}

void QVTNPrefLoader::ReadProtectedStores() {
  QVTNApplicationPreferences& preferences = m_loaded.preferences;
  if (m_context.GetYtSecureStoreFile().Exists()) {
    QVTNRowToRead("ytSecure.binary", "store@password");
    preferences.m_ytPassword =
        QVTNUtils::GetFromProtectStore(m_context.GetYtSecureStoreFile(), qvtnpref::kYtStoreKey);
  }
  if (m_context.GetAssemblonSecureStoreFile().Exists()) {
    QVTNRowToRead("assemblonSecure.binary", "store@password");
    preferences.m_assemblonPassword = QVTNUtils::GetFromProtectStore(
        m_context.GetAssemblonSecureStoreFile(), qvtnpref::kAssemblonStoreKey);
  }
  if (m_context.GetOAuthSecureStoreFile().Exists()) {
    const std::vector<QVString> fields = qvtnpref::SplitFields(QVTNUtils::GetFromProtectStore(
        m_context.GetOAuthSecureStoreFile(), qvtnpref::kOAuthStoreKey));
    const int found = qvtnpref::FindServiceRecord(fields, qvtnpref::kOAuthServiceVimeo);
    if (found >= 0 && static_cast<size_t>(found) + 2 < fields.size()) {
      QVTNRowToRead("ott.binary", "record@token");
      QVTNRowToRead("ott.binary", "record@secret");
      preferences.m_oAuthToken = fields[found + 1];
      preferences.m_oAuthTokenSecret = fields[found + 2];
    }
  }
}
