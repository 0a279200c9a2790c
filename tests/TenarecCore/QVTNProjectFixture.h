// Fixture for tests of the project folder on disk: a context whose project folder is a
// fresh "Talk" folder of the test, an HD project with both tracks, and helpers that look
// into the XML files written there.
#pragma once

#include "QVTNContextFixture.h"

#include "QVFile.h"
#include "QVXMLElementNode.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class ProjectTest : public ContextTest {
 protected:
  void SetUp() override;

  std::filesystem::path ProjectDir() const { return TempDir() / "Talk"; }
  std::filesystem::path InProject(const std::string& name) const { return ProjectDir() / name; }
  QVFile ProjectFile(const std::string& name) const;
  // A second context over the same project folder, as a reopened project has.
  std::unique_ptr<QVTNContext> MakeProjectContext();
  // Adds a clip to the context's timeline.
  void AddClip(int fromMS, int toMS, QVTNClipType type, int recordingNumber);
  // The names of the files in the project folder, sorted.
  std::vector<std::string> ProjectFiles() const;

  std::unique_ptr<QVTNContext> m_context;
};

// The document element of an XML file; an invalid node (and a test failure) when the file
// does not parse.
QVXMLElementNode ParseRoot(const std::filesystem::path& file);
// The element children of a node, in document order.
std::vector<QVXMLElementNode> ChildElements(const QVXMLElementNode& node);
std::vector<std::string> ChildNames(const QVXMLElementNode& node);
// The names of a node's attributes, in document order.
std::vector<std::string> AttributeNames(const QVXMLElementNode& node);
// The attribute's value; "<absent>" when the node has no such attribute.
std::string AttributeValue(const QVXMLElementNode& node, const std::string& name);

}  // namespace qvtest
