/*
 * Writes small XML texts to files, parses them with QVXMLDOMParser and checks the tree through
 * node lists and attribute maps. The fixture's ParseRoot does the writing and parsing and returns
 * the root element, while the parsed document stays in the fixture for searches that start above
 * the root. Lookups report through their bool result and fill the object passed in. A separate
 * table feeds missing, malformed or fault-injected input and requires a failure, an error text and
 * a document without a root.
 */
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMParser.h"

#include "QVFaultInjection.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class QVXMLDOMParserTest : public qvtest::TestHome {
 protected:
  // Parses into the fixture's document member, not a local one, so a test can search from the
  // document as well as from the returned root. The checks are EXPECT because ASSERT returns
  // without a value and cannot be used in a function that returns one.
  QVXMLElementNode ParseRoot(const std::string& xml) {
    const auto file = TempDir() / "doc.xml";
    qvtest::WriteFileBytes(file, xml);
    QVXMLDOMParser parser(QVPath(file), 1);
    EXPECT_TRUE(parser.parse(document)) << parser.GetErrorText().GetUTF8String();
    QVXMLElementNode root;
    EXPECT_TRUE(document.getDocumentElement(root));
    return root;
  }

  // Flattens a list to strings that can be compared in one go: an element gives its name, another
  // node its text behind "#text:". The children of <r> <a/>words<b/></r> become a, #text:words, b.
  static std::vector<std::string> Names(const QVXMLDOMNodeList& list) {
    std::vector<std::string> names;
    for (size_t i = 0; i < list.getLength(); ++i) {
      QVXMLElementNode node;
      EXPECT_TRUE(list.item(i, node));
      names.push_back(node.IsElement() ? node.getNodeName().GetUTF8String()
                                       : "#text:" + node.getTextContent().GetUTF8String());
    }
    return names;
  }

  QVXMLDocumentNode document;
};

TEST_F(QVXMLDOMParserTest, WhitespaceBetweenElementsIsNotAChild) {
  // Mixes tabs, CRLF, blank lines and a comment between the elements. None of them may show up
  // among the children, so only the two clips remain.
  const QVXMLElementNode root = ParseRoot(
      "<?xml version=\"1.0\"?>\n<clips>\n\t<clip name=\"a\"/>\r\n  \n  <clip name=\"b\">\n"
      "  </clip>\n<!-- note -->\n</clips>\n");
  QVXMLDOMNodeList children;
  ASSERT_TRUE(root.getChildNodes(children));
  EXPECT_EQ(Names(children), (std::vector<std::string>{"clip", "clip"}));
  QVXMLElementNode second;
  ASSERT_TRUE(children.item(1, second));
  QVXMLDOMNodeList inner;
  // The second clip contains nothing but a line break and spaces. Asking for its children still
  // succeeds and gives an empty list, not a failure.
  ASSERT_TRUE(second.getChildNodes(inner));
  EXPECT_EQ(inner.getLength(), 0u);
}

TEST_F(QVXMLDOMParserTest, RealTextIsKeptAsTextNode) {
  // The single blank before <a/> is dropped while "words" is kept, so the rule depends on the
  // content of the text, not on its place between elements.
  const QVXMLElementNode root = ParseRoot("<r> <a/>words<b/></r>");
  QVXMLDOMNodeList children;
  ASSERT_TRUE(root.getChildNodes(children));
  EXPECT_EQ(Names(children), (std::vector<std::string>{"a", "#text:words", "b"}));
  QVXMLElementNode text;
  ASSERT_TRUE(children.item(1, text));
  QVXMLDOMNamedNodeMap attributes;
  EXPECT_FALSE(text.getAttributes(attributes)) << "a text node has no attributes";
}

TEST_F(QVXMLDOMParserTest, ElementsByNameAreFoundAtAnyDepthInDocumentOrder) {
  // Project 4 sits inside Project 3. The search must go on below a match, and document order puts
  // the outer element before the inner one.
  const QVXMLElementNode root = ParseRoot(
      "<preferences><RecentProjects><Project name=\"1\"/><Project name=\"2\"/></RecentProjects>"
      "<Other><Project name=\"3\"><Project name=\"4\"/></Project></Other></preferences>");
  QVXMLDOMNodeList projects;
  ASSERT_TRUE(root.getElementsByTagName("Project", projects));
  std::vector<std::string> names;
  for (size_t i = 0; i < projects.getLength(); ++i) {
    QVXMLElementNode project;
    ASSERT_TRUE(projects.item(i, project));
    QVXMLDOMNamedNodeMap attributes;
    ASSERT_TRUE(project.getAttributes(attributes));
    QVXMLAttributeNode name;
    ASSERT_TRUE(attributes.getNamedItem("name", name));
    names.push_back(name.getNodeValue().GetUTF8String());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3", "4"}));
  QVXMLElementNode past;
  // Four matches have the positions 0 to 3, so 4 is the first one past the end and is refused.
  EXPECT_FALSE(projects.item(4, past));

  QVXMLDOMNodeList roots;
  ASSERT_TRUE(document.getElementsByTagName("preferences", roots));
  EXPECT_EQ(roots.getLength(), 1u) << "the document search includes the root";
  // The list still holds the one result of the search before. A length of 0 shows that a search
  // replaces the contents of the list and does not add to them.
  ASSERT_TRUE(root.getElementsByTagName("preferences", roots));
  EXPECT_EQ(roots.getLength(), 0u) << "an element's search does not include itself";
}

// A damaged preferences file may nest elements very deeply; the search must not need a
// stack frame per level.
TEST_F(QVXMLDOMParserTest, DeeplyNestedElementsAreSearchedWithoutRecursion) {
  // The text becomes 100000 nested e elements with a single Project inside the innermost one.
  const int depth = 100000;
  std::string xml;
  for (int i = 0; i < depth; ++i) {
    xml += "<e>";
  }
  xml += "<Project/>";
  for (int i = 0; i < depth; ++i) {
    xml += "</e>";
  }
  const QVXMLElementNode root = ParseRoot(xml);
  QVXMLDOMNodeList found;
  ASSERT_TRUE(document.getElementsByTagName("e", found));
  EXPECT_EQ(found.getLength(), static_cast<size_t>(depth));
  ASSERT_TRUE(root.getElementsByTagName("Project", found));
  EXPECT_EQ(found.getLength(), 1u);
  QVXMLElementNode innermost;
  // The Project search above overwrote the list, so the e elements are fetched again. In document
  // order the last of them, at position 99999, is the deepest.
  ASSERT_TRUE(document.getElementsByTagName("e", found));
  ASSERT_TRUE(found.item(depth - 1, innermost));
  ASSERT_TRUE(innermost.getElementsByTagName("Project", found));
  EXPECT_EQ(found.getLength(), 1u) << "the walk stays below the element it starts from";
  // Below the innermost e there is only Project. A count of 0 means that the search neither
  // returns its starting element nor climbs to the 99999 ancestors of the same name.
  ASSERT_TRUE(innermost.getElementsByTagName("e", found));
  EXPECT_EQ(found.getLength(), 0u);
}

TEST_F(QVXMLDOMParserTest, AttributesByPositionAndName) {
  const QVXMLElementNode root =
      ParseRoot("<lecture_data guid=\"g-1\" duration=\"60000\" empty=\"\"/>");
  QVXMLDOMNamedNodeMap attributes;
  ASSERT_TRUE(root.getAttributes(attributes));
  ASSERT_EQ(attributes.getLength(), 3u);
  QVXMLAttributeNode attribute;
  // Positions follow the order in the tag: guid is 0, duration 1 and empty 2, which makes 3 the
  // first invalid position below.
  ASSERT_TRUE(attributes.item(1, attribute));
  EXPECT_EQ(attribute.getNodeName().GetUTF8String(), "duration");
  EXPECT_EQ(attribute.getNodeValue().GetUTF8String(), "60000");
  // An attribute with an empty value is found and gives an empty string, whereas a missing one
  // makes the lookup return false. Callers can tell the two apart by the result alone.
  ASSERT_TRUE(attributes.getNamedItem("empty", attribute));
  EXPECT_TRUE(attribute.getNodeValue().IsEmpty());
  EXPECT_FALSE(attributes.getNamedItem("missing", attribute));
  EXPECT_FALSE(attributes.item(3, attribute));
}

TEST_F(QVXMLDOMParserTest, NodesOutliveTheirDocumentObject) {
  // Declared outside the block so that it survives both the parser and the document object. Its
  // children must still be reachable after those are destroyed.
  QVXMLElementNode kept;
  {
    const auto file = TempDir() / "doc.xml";
    qvtest::WriteFileBytes(file, "<root><child/></root>");
    QVXMLDOMParser parser(QVPath(file), 1);
    QVXMLDocumentNode local;
    ASSERT_TRUE(parser.parse(local));
    ASSERT_TRUE(local.getDocumentElement(kept));
  }
  QVXMLDOMNodeList children;
  ASSERT_TRUE(kept.getChildNodes(children));
  EXPECT_EQ(Names(children), (std::vector<std::string>{"child"}));
}

struct BadInputCase {
  const char* name;
  const char* content;  // null: no file at all
  // Used with well-formed content, so that the failure can come from the injected fault alone.
  bool injectFailure;
};

const BadInputCase kBadInputCases[] = {
    {"missing_file", nullptr, false},
    {"empty_file", "", false},
    {"unclosed_element", "<clips><clip></clips>", false},
    {"two_roots", "<a/><b/>", false},
    {"injected_parse_failure", "<clips/>", true},
};

QV_PRINT_CASE_NAME(BadInputCase)

class QVXMLDOMParserBadInputTest : public qvtest::TestHome,
                                   public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(QVXMLDOMParserBadInputTest, FailsAndLeavesNoDocument) {
  const auto file = TempDir() / "tnmanifest.xml";
  // Tests the pointer, not the length: an empty string still creates a file of zero bytes, which
  // is a different case from no file.
  if (GetParam().content) {
    qvtest::WriteFileBytes(file, GetParam().content);
  }
  if (GetParam().injectFailure) {
    QVFaultInjection::FailForTesting(QVFaultOperation::kXMLParse, 1);
  }
  QVXMLDOMParser parser(QVPath(file), 1);
  QVXMLDocumentNode document;
  EXPECT_FALSE(parser.parse(document));
  EXPECT_FALSE(parser.GetErrorText().IsEmpty());
  QVXMLElementNode root;
  // Holds even where a complete element came before the error, as <a/> does in two_roots: a failed
  // parse must not hand out a partial tree.
  EXPECT_FALSE(document.getDocumentElement(root));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVXMLDOMParserBadInputTest, ::testing::ValuesIn(kBadInputCases),
                         qvtest::CaseName());

}  // namespace
