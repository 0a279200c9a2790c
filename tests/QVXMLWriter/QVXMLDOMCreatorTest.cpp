/*
 * Builds XML documents through QVXMLDOMCreator and checks both what it writes and what it refuses.
 * A creator takes one root, then children and attributes hung on the node handles it returns, and
 * Serialize hands the text to a collecting serializer in one or more pieces. The first test closes
 * the circle by writing that text to a file and reading it back with QVXMLDOMParser. The refusal
 * table runs each misuse or injected fault on its own creator, where the attempt must come back
 * false.
 */
#include "QVXMLDOMCreator.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMParser.h"

#include "QVFaultInjection.h"
#include "QVStreamUtil.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Collects the serialized pieces the way the manifest and preference savers do.
class CollectingSerializer : public IQVDOMSerializer {
 public:
  // Appends instead of assigning, because a document may arrive in several calls. The count shows
  // that a call was made even if its piece was empty.
  void SerializeCallback(const QVString& piece) override {
    text += piece;
    ++pieces;
  }
  QVString text;
  int pieces = 0;
};

class QVXMLDOMCreatorTest : public qvtest::TestHome {};

TEST_F(QVXMLDOMCreatorTest, SerializedDocumentParsesBackWithItsAttributes) {
  QVXMLDOMCreator creator;
  const QVXMLCreatorNode root = creator.CreateRootNode("clips");
  ASSERT_TRUE(root.IsValid());
  // The second name holds a non-ASCII letter and the characters that need escaping in an attribute
  // value, so it comes back unchanged only if writer and reader agree on encoding and escapes.
  for (const char* name : {"presentation_video1", u8"présentation \"2\" & <3>"}) {
    const QVXMLCreatorNode clip = creator.CreateChildNode(root, "clip");
    ASSERT_TRUE(clip.IsValid());
    EXPECT_TRUE(creator.AddAttribute(clip, "name", QVString(name)));
    EXPECT_TRUE(creator.AddAttribute(clip, "videoTimeFromMS", "0"));
  }
  CollectingSerializer out;
  ASSERT_TRUE(creator.Serialize(&out, 1, 1));
  EXPECT_GE(out.pieces, 1);
  const std::string text = out.text.GetUTF8String();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: nothing may precede the XML declaration.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u) << text;
  EXPECT_NE(text.find("\n  <clip"), std::string::npos) << "indented: " << text;

  const auto file = TempDir() / "presentation_video.xml";
  qvtest::WriteFileBytes(file, text);
  QVXMLDOMParser parser(QVPath(file), 1);
  QVXMLDocumentNode document;
  ASSERT_TRUE(parser.parse(document)) << parser.GetErrorText().GetUTF8String();
  QVXMLElementNode parsedRoot;
  ASSERT_TRUE(document.getDocumentElement(parsedRoot));
  EXPECT_EQ(parsedRoot.getNodeName().GetUTF8String(), "clips");
  QVXMLDOMNodeList clips;
  ASSERT_TRUE(parsedRoot.getChildNodes(clips));
  // The indented file has line breaks around both clips, yet the count is 2: that whitespace does
  // not become a child.
  ASSERT_EQ(clips.getLength(), 2u);
  QVXMLElementNode second;
  ASSERT_TRUE(clips.item(1, second));
  QVXMLDOMNamedNodeMap attributes;
  ASSERT_TRUE(second.getAttributes(attributes));
  QVXMLAttributeNode name;
  ASSERT_TRUE(attributes.getNamedItem("name", name));
  EXPECT_EQ(name.getNodeValue().GetUTF8String(), u8"présentation \"2\" & <3>");
}

TEST_F(QVXMLDOMCreatorTest, UnindentedSerializationIsOneLineOfElements) {
  QVXMLDOMCreator creator;
  const QVXMLCreatorNode root = creator.CreateRootNode("lecture_data");
  creator.CreateChildNode(root, "trims");
  CollectingSerializer out;
  ASSERT_TRUE(creator.Serialize(&out, 1, 0));
  const std::string text = out.text.GetUTF8String();
  EXPECT_NE(text.find("<lecture_data><trims"), std::string::npos) << text;
  // The search starts at the root's tag, so a line break between the XML declaration and the root
  // is still allowed.
  EXPECT_EQ(text.find('\n', text.find("<lecture_data")), std::string::npos) << text;
}

struct RefusalCase {
  const char* name;
  // Returns true when the creator accepted what it should refuse. The lambdas below capture
  // nothing, which is what lets them convert to this plain function pointer.
  bool (*attempt)(QVXMLDOMCreator& creator);
};

const RefusalCase kRefusalCases[] = {
    {"second_root", [](QVXMLDOMCreator& c) {
       c.CreateRootNode("a");
       return c.CreateRootNode("b").IsValid();
     }},
    {"root_name_with_space", [](QVXMLDOMCreator& c) { return c.CreateRootNode("a b").IsValid(); }},
    {"root_name_starting_with_digit",
     [](QVXMLDOMCreator& c) { return c.CreateRootNode("1a").IsValid(); }},
    {"child_of_invalid_node",
     [](QVXMLDOMCreator& c) { return c.CreateChildNode(QVXMLCreatorNode(), "a").IsValid(); }},
    {"empty_child_name", [](QVXMLDOMCreator& c) {
       // The root is valid, so the empty child name is the only thing left to refuse.
       return c.CreateChildNode(c.CreateRootNode("r"), "").IsValid();
     }},
    {"duplicate_attribute", [](QVXMLDOMCreator& c) {
       const QVXMLCreatorNode root = c.CreateRootNode("r");
       c.AddAttribute(root, "guid", "1");
       return c.AddAttribute(root, "guid", "2");
     }},
    {"attribute_name_with_quote", [](QVXMLDOMCreator& c) {
       return c.AddAttribute(c.CreateRootNode("r"), "a\"b", "1");
     }},
    {"injected_create_failure", [](QVXMLDOMCreator& c) {
       // The fault has to be armed before the calls it is to hit. Both names are valid, so without
       // it the attempt would return true.
       QVFaultInjection::FailForTesting(QVFaultOperation::kXMLCreate, 1, "clip");
       return c.CreateChildNode(c.CreateRootNode("clips"), "clip").IsValid();
     }},
    {"serialize_without_root", [](QVXMLDOMCreator& c) {
       CollectingSerializer out;
       // Counts as accepted if the call succeeds or if even one piece was delivered: a refused
       // serialization must leave the receiver untouched.
       return c.Serialize(&out, 1, 1) || out.pieces != 0;
     }},
    {"serialize_without_serializer", [](QVXMLDOMCreator& c) {
       c.CreateRootNode("r");
       return c.Serialize(nullptr, 1, 1);
     }},
    {"injected_serialize_failure", [](QVXMLDOMCreator& c) {
       c.CreateRootNode("r");
       // Armed after the root is made, so that a document ready for output exists and the failure
       // belongs to serialization.
       QVFaultInjection::FailForTesting(QVFaultOperation::kXMLSerialize, 1);
       CollectingSerializer out;
       return c.Serialize(&out, 1, 1) || out.pieces != 0;
     }},
};

QV_PRINT_CASE_NAME(RefusalCase)

class QVXMLDOMCreatorRefusalTest : public qvtest::TestHome,
                                   public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(QVXMLDOMCreatorRefusalTest, IsRefused) {
  QVXMLDOMCreator creator;
  EXPECT_FALSE(GetParam().attempt(creator));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVXMLDOMCreatorRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         qvtest::CaseName());

}  // namespace
