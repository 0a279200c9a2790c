/*
 * Builds, loads and saves XML trees in memory and exposes them through node and attribute handles
 * that share ownership of the tree. Creating a root or loading swaps in a new QVXMLDocumentData
 * instead of clearing the old one, so earlier handles go on working on their own tree, which is no
 * longer the document's. A load parses into a separate tree that becomes current only once
 * accepted. A save serializes to memory first, then writes through a replacing stream.
 */
#include "QVXMLPugiDocument.h"

#include "IQVStream.h"
#include "QVFaultInjection.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "detail/QVXMLDocumentData.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Returns the node itself if it is an element, else the next sibling that is one; a null node ends
// the search and means none was found.
pugi::xml_node NextElement(pugi::xml_node node) {
  while (node && node.type() != pugi::node_element) node = node.next_sibling();
  return node;
}

}  // namespace

bool QVXMLPugiAttributeNode::SetValue(const QVString& text) {
  return IsValid() && QVXMLAttributeOf(m_attribute).set_value(text.GetUTF8String().c_str());
}
bool QVXMLPugiAttributeNode::SetValue(int64_t value) {
  // The cast picks one pugixml overload, whichever built-in type int64_t is on the platform.
  return IsValid() && QVXMLAttributeOf(m_attribute).set_value(static_cast<long long>(value));
}
bool QVXMLPugiAttributeNode::SetValue(uint64_t value) {
  return IsValid() &&
         QVXMLAttributeOf(m_attribute).set_value(static_cast<unsigned long long>(value));
}
bool QVXMLPugiAttributeNode::SetValue(bool value) {
  return IsValid() && QVXMLAttributeOf(m_attribute).set_value(value);
}
QVString QVXMLPugiAttributeNode::GetString() const {
  return IsValid() ? QVXMLText(QVXMLAttributeOf(m_attribute).value()) : QVString();
}
int64_t QVXMLPugiAttributeNode::GetInt() const {
  // pugixml converts the leading digits and stops at the first other character, so "12px" reads as
  // 12.
  return IsValid() ? QVXMLAttributeOf(m_attribute).as_llong(0) : 0;
}
uint64_t QVXMLPugiAttributeNode::GetUInt() const {
  return IsValid() ? QVXMLAttributeOf(m_attribute).as_ullong(0) : 0;
}
bool QVXMLPugiAttributeNode::GetBool() const {
  // pugixml looks at the first character alone: 1, t, T, y and Y mean true, so "yes" is true and
  // "on" is false.
  return IsValid() && QVXMLAttributeOf(m_attribute).as_bool(false);
}

QVXMLPugiNode QVXMLPugiNode::AddElement(const char* name) {
  QVXMLPugiNode child;
  // The null test must come before QVXMLIsName, which takes a std::string and cannot be given a
  // null pointer.
  if (!IsValid() || !name || !QVXMLIsName(name) ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kXMLCreate)) {
    return child;
  }
  const pugi::xml_node node = QVXMLNodeOf(m_node).append_child(name);
  // A null node means pugixml could not append; the returned handle then stays invalid.
  if (!node) return child;
  child.m_document = m_document;
  child.m_node = QVXMLRecordOf(node);
  return child;
}

QVXMLPugiAttributeNode QVXMLPugiNode::AddAttribute(const char* name) {
  QVXMLPugiAttributeNode attribute;
  if (!IsValid() || !name || !QVXMLIsName(name) ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kXMLCreate)) {
    return attribute;
  }
  const pugi::xml_attribute added = QVXMLNodeOf(m_node).append_attribute(name);
  if (!added) return attribute;
  attribute.m_document = m_document;
  attribute.m_attribute = QVXMLRecordOf(added);
  return attribute;
}

QVString QVXMLPugiNode::GetName() const {
  return IsValid() ? QVXMLText(QVXMLNodeOf(m_node).name()) : QVString();
}

QVString QVXMLPugiNode::GetText() const {
  if (!IsValid()) return QVString();
  std::string text;
  for (pugi::xml_node child = QVXMLNodeOf(m_node).first_child(); child;
       child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return QVXMLText(text.c_str());
}

QVXMLPugiAttributeNode QVXMLPugiNode::GetAttributeNodeByName(const char* name) const {
  QVXMLPugiAttributeNode attribute;
  if (!IsValid() || !name) return attribute;
  const pugi::xml_attribute found = QVXMLNodeOf(m_node).attribute(name);
  if (!found) return attribute;
  attribute.m_document = m_document;
  attribute.m_attribute = QVXMLRecordOf(found);
  return attribute;
}

QVXMLPugiElementIterator QVXMLPugiNode::begin() const {
  QVXMLPugiElementIterator it;
  if (!IsValid()) return it;
  const pugi::xml_node first = NextElement(QVXMLNodeOf(m_node).first_child());
  // With no child element the iterator keeps its null node and equals end(), so a range-for runs
  // zero times.
  if (first) {
    it.m_current.m_document = m_document;
    it.m_current.m_node = QVXMLRecordOf(first);
  }
  return it;
}

// Equality compares node pointers only, so an iterator that has run out matches this default one.
QVXMLPugiElementIterator QVXMLPugiNode::end() const { return QVXMLPugiElementIterator(); }

// With children text, a, text, b, begin() stands on a, the first increment skips the text to reach
// b, and the second finds nothing and becomes the end. Incrementing the end does nothing.
QVXMLPugiElementIterator& QVXMLPugiElementIterator::operator++() {
  if (!m_current.IsValid()) return *this;
  const pugi::xml_node next = NextElement(QVXMLNodeOf(m_current.m_node).next_sibling());
  if (next) {
    // m_document needs no change, since a sibling lives in the same tree.
    m_current.m_node = QVXMLRecordOf(next);
  } else {
    // Resetting the whole node also releases this iterator's share of the document.
    m_current = QVXMLPugiNode();
  }
  return *this;
}

QVXMLPugiDocument::QVXMLPugiDocument() : m_document(std::make_shared<QVXMLDocumentData>()) {}

QVXMLPugiDocument::~QVXMLPugiDocument() = default;

QVXMLPugiNode QVXMLPugiDocument::CreateRootNode(const char* name) {
  // A fresh document: handles into the old one keep it alive and are left untouched.
  m_document = std::make_shared<QVXMLDocumentData>();
  QVXMLPugiNode root;
  // The old tree has already been replaced here, so a refused name leaves the document empty.
  if (!name || !QVXMLIsName(name) || QVFaultInjection::ShouldFail(QVFaultOperation::kXMLCreate)) {
    return root;
  }
  const pugi::xml_node node = m_document->document.append_child(name);
  if (!node) return root;
  root.m_document = m_document;
  root.m_node = QVXMLRecordOf(node);
  return root;
}

QVXMLPugiNode QVXMLPugiDocument::GetRootNode() const {
  QVXMLPugiNode root;
  const pugi::xml_node element = m_document->document.document_element();
  if (!element) return root;
  root.m_document = m_document;
  root.m_node = QVXMLRecordOf(element);
  return root;
}

bool QVXMLPugiDocument::SaveToFile(const QVFile& file) {
  const std::string path = file.GetPath().GetUTF8Path();
  m_error = QVString();
  std::string problem;
  std::ostringstream text;
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kXMLSerialize, path)) {
    problem = "cannot serialize the document";
  } else {
    m_document->document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string bytes = text.str();
    std::unique_ptr<IQVStream> stream(QVStreamUtil::CreatePrivateFileStreamReplace(file.GetPath()));
    // The first failing step sets the message, and Close is reached only after every byte was
    // accepted.
    if (!stream) {
      problem = "cannot create the file";
    } else if (stream->Write(bytes.data(), bytes.size()) != bytes.size()) {
      problem = "cannot write the file";
    } else if (!stream->Close()) {
      // Without a good Close the replacing stream drops what it wrote; the old file stays.
      problem = "cannot replace the file";
    }
  }
  if (problem.empty()) return true;
  m_error = QVString(problem);
  QV_LOG("QVXMLPugiDocument: '%s': %s", path.c_str(), problem.c_str());
  return false;
}

bool QVXMLPugiDocument::LoadFile(const QVFile& file) {
  const std::string path = file.GetPath().GetUTF8Path();
  // Emptied before anything can fail; only a successful Load puts a tree back.
  m_document = std::make_shared<QVXMLDocumentData>();
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kXMLParse, path)) {
    m_error = QVString("injected failure");
    return false;
  }
  // Binary mode keeps line endings as stored, so the offset in a parse error matches the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    m_error = QVString("cannot open the file");
    QV_LOG("QVXMLPugiDocument: '%s': cannot open the file", path.c_str());
    return false;
  }
  // The extra parentheses stop this from being read as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    m_error = QVString("cannot read the file");
    QV_LOG("QVXMLPugiDocument: '%s': cannot read the file", path.c_str());
    return false;
  }
  return Load(bytes.data(), bytes.size(), path);
}

bool QVXMLPugiDocument::LoadFromBuffer(const void* bytes, size_t length) {
  m_document = std::make_shared<QVXMLDocumentData>();
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kXMLParse)) {
    m_error = QVString("injected failure");
    return false;
  }
  return Load(bytes, length, "buffer");
}

// The common end of both loaders, which have already emptied m_document; origin serves only the
// log line.
bool QVXMLPugiDocument::Load(const void* bytes, size_t length, const std::string& origin) {
  m_error = QVString();
  auto data = std::make_shared<QVXMLDocumentData>();
  // load_buffer works on its own copy, so the caller's bytes may be freed after the call.
  const pugi::xml_parse_result result =
      data->document.load_buffer(bytes ? bytes : "", length, pugi::parse_default,
                                 pugi::encoding_utf8);
  std::string problem;
  if (!result) {
    problem = std::string(result.description()) + " at offset " + std::to_string(result.offset);
  } else if (!QVXMLHasOneDocumentElement(data->document)) {
    problem = "not exactly one document element";
  }
  if (!problem.empty()) {
    m_error = QVString(problem);
    QV_LOG("QVXMLPugiDocument: '%s': %s", origin.c_str(), problem.c_str());
    return false;
  }
  // Installed last, so a rejected tree is never visible through GetRootNode.
  m_document = std::move(data);
  return true;
}
