/*
 * Builds a project context over a folder on disk and reads the XML files in that folder back as
 * plain names and values that a test can compare. SetUp makes the first context, and
 * MakeProjectContext can be called again to get another one over the same folder and its files.
 * The free functions work from the file inwards: ParseRoot yields the document element, and the
 * child and attribute helpers take such an element apart.
 */
#include "QVTNProjectFixture.h"

#include "QVFile.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"

#include <algorithm>

namespace qvtest {

void ProjectTest::SetUp() {
  // The base fixture is set up before a context is made on top of it.
  ContextTest::SetUp();
  m_context = MakeProjectContext();
  m_context->SetProjectVideoSize(QVUINTSize(1280, 720));
  m_context->SetHasPresentation(true);
  m_context->SetHasPresenter(true);
}

std::unique_ptr<QVTNContext> ProjectTest::MakeProjectContext() {
  // An existing folder is no error here, so a second call keeps the files already written.
  std::filesystem::create_directories(ProjectDir());
  std::unique_ptr<QVTNContext> context = MakeContext();
  context->SetProjectFolder(QVFile(QVPath(ProjectDir().string())));
  return context;
}

QVFile ProjectTest::ProjectFile(const std::string& name) const {
  return QVFile(QVPath(InProject(name).string()));
}

void ProjectTest::AddClip(int fromMS, int toMS, QVTNClipType type, int recordingNumber) {
  QVTNClipEntry clip;
  clip.videoTimeFromMS = fromMS;
  clip.videoTimeToMS = toMS;
  clip.m_clipType = type;
  clip.recordingNumber = recordingNumber;
  // Clips are appended without sorting, so the order of the calls is the order of the list.
  m_context->GetClipsManager().GetEntries().push_back(clip);
}

std::vector<std::string> ProjectTest::ProjectFiles() const {
  std::vector<std::string> names;
  // Only the top level is listed, and a subfolder appears by its name like a file.
  for (const auto& entry : std::filesystem::directory_iterator(ProjectDir())) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory_iterator is unspecified, so a fixed expectation needs the sort.
  std::sort(names.begin(), names.end());
  return names;
}

QVXMLElementNode ParseRoot(const std::filesystem::path& file) {
  QVXMLDOMParser parser(QVPath(file.string()), QVXMLDOMParser::kEncodingUTF8);
  QVXMLDocumentNode document;
  QVXMLElementNode root;
  // EXPECT is used because the ASSERT macros cannot return a value; after a failure the function
  // goes on and returns root as it is.
  EXPECT_TRUE(parser.parse(document)) << file << ": " << parser.GetErrorText().GetUTF8String();
  EXPECT_TRUE(document.getDocumentElement(root)) << file;
  return root;
}

std::vector<QVXMLElementNode> ChildElements(const QVXMLElementNode& node) {
  std::vector<QVXMLElementNode> elements;
  QVXMLDOMNodeList children;
  if (!node.getChildNodes(children)) return elements;
  for (size_t i = 0; i < children.getLength(); ++i) {
    QVXMLElementNode child;
    // Child nodes that are not elements, such as text between tags or comments, are skipped.
    if (children.item(i, child) && child.IsElement()) elements.push_back(child);
  }
  return elements;
}

std::vector<std::string> ChildNames(const QVXMLElementNode& node) {
  std::vector<std::string> names;
  for (const QVXMLElementNode& child : ChildElements(node)) {
    names.push_back(child.getNodeName().GetUTF8String());
  }
  return names;
}

std::vector<std::string> AttributeNames(const QVXMLElementNode& node) {
  std::vector<std::string> names;
  QVXMLDOMNamedNodeMap attributes;
  if (!node.getAttributes(attributes)) return names;
  for (size_t i = 0; i < attributes.getLength(); ++i) {
    QVXMLAttributeNode attribute;
    if (attributes.item(i, attribute)) names.push_back(attribute.getNodeName().GetUTF8String());
  }
  return names;
}

std::string AttributeValue(const QVXMLElementNode& node, const std::string& name) {
  QVXMLDOMNamedNodeMap attributes;
  QVXMLAttributeNode attribute;
  // The marker keeps a missing attribute apart from one that is present but empty.
  if (!node.getAttributes(attributes) || !attributes.getNamedItem(name, attribute)) {
    return "<absent>";
  }
  return attribute.getNodeValue().GetUTF8String();
}

}  // namespace qvtest
