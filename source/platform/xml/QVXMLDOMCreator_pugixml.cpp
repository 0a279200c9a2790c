/*
 * Builds a pugixml tree from names and values converted to UTF-8, then streams it to the caller's
 * sink. Each call that adds something checks its input before touching the tree, so a refused call
 * changes nothing. The handles given out are bare pointers into the tree this object owns, so they
 * must not be used after it is destroyed.
 */
#include "QVXMLDOMCreator.h"

#include "QVFaultInjection.h"
#include "detail/QVXMLDocumentData.h"

#include <string>

struct QVXMLDOMCreator::Data {
  pugi::xml_document document;
};

namespace {

class SerializerWriter : public pugi::xml_writer {
 public:
  explicit SerializerWriter(IQVDOMSerializer& serializer) : m_serializer(serializer) {}
  void write(const void* data, size_t size) override {
    // The chunk has no terminating null, so the string is built from the explicit size.
    m_serializer.SerializeCallback(QVString(std::string(static_cast<const char*>(data), size)));
  }

 private:
  IQVDOMSerializer& m_serializer;
};

}  // namespace

QVXMLDOMCreator::QVXMLDOMCreator() : m_data(new Data) {}

QVXMLDOMCreator::~QVXMLDOMCreator() = default;

QVXMLCreatorNode QVXMLDOMCreator::CreateRootNode(const QVString& name) {
  const std::string utf8 = name.GetUTF8String();
  if (!QVXMLIsName(utf8) || m_data->document.document_element() ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kXMLCreate, utf8)) {
    return QVXMLCreatorNode();
  }
  pugi::xml_node root = m_data->document.append_child(utf8.c_str());
  return QVXMLCreatorNode(QVXMLRecordOf(root));
}

QVXMLCreatorNode QVXMLDOMCreator::CreateChildNode(const QVXMLCreatorNode& parent,
                                                  const QVString& name) {
  const std::string utf8 = name.GetUTF8String();
  if (!parent.IsValid() || !QVXMLIsName(utf8) ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kXMLCreate, utf8)) {
    return QVXMLCreatorNode();
  }
  pugi::xml_node child = QVXMLNodeOf(parent.m_node).append_child(utf8.c_str());
  return QVXMLCreatorNode(QVXMLRecordOf(child));
}

bool QVXMLDOMCreator::AddAttribute(const QVXMLCreatorNode& node, const QVString& name,
                                   const QVString& value) {
  const std::string utf8 = name.GetUTF8String();
  if (!node.IsValid() || !QVXMLIsName(utf8) ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kXMLCreate, utf8)) {
    return false;
  }
  pugi::xml_node element = QVXMLNodeOf(node.m_node);
  // pugixml would append a second attribute of the same name, which is not well-formed XML. Adding
  // "id" twice therefore gives true, then false, and the first value stays.
  if (element.attribute(utf8.c_str())) {
    return false;
  }
  return element.append_attribute(utf8.c_str()).set_value(value.GetUTF8String().c_str());
}

bool QVXMLDOMCreator::Serialize(IQVDOMSerializer* serializer, int encoding, int indent) const {
  if (!serializer || encoding != kEncodingUTF8 || !m_data->document.document_element() ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kXMLSerialize)) {
    return false;
  }
  SerializerWriter writer(*serializer);
  // Only zero or non-zero matters: an indent of 1 and one of 8 both give two spaces per level.
  // Neither flag set suppresses the declaration, so pugixml writes it.
  const unsigned flags = indent ? pugi::format_indent : pugi::format_raw;
  m_data->document.save(writer, "  ", flags, pugi::encoding_utf8);
  return true;
}
