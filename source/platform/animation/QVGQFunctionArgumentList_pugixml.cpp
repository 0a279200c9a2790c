// The invoke-message parser over pugixml. Entities are restored (the writers escape markup
// characters and write CR, LF and TAB as character references, which attribute-value
// normalisation leaves alone), and the text of a string is kept exactly: white space alone
// and line ends are not touched. pugixml parses without recursion; the reader of values
// recurses, so a message is checked for its depth first.
#include "QVGQFunctionArgumentList.h"

#include "detail/QVAnimationState.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;

// The text of an element: all its character data, CDATA included, in order.
QVString ElementText(const pugi::xml_node& element) {
  std::string text;
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return QVString(text);
}

pugi::xml_node FirstElement(const pugi::xml_node& node) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_element) {
      return child;
    }
  }
  return pugi::xml_node();
}

// Elements of a message are invoke > arguments > value, and each nested value adds
// property > value.
constexpr int kMaxElementDepth = 2 + 2 * kQVGQMaxValueNesting;

class DepthWalker : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    tooDeep = node.type() == pugi::node_element && depth() > kMaxElementDepth;
    return !tooDeep;
  }
  bool tooDeep = false;
};

bool NestsTooDeeply(pugi::xml_document& document) {
  DepthWalker walker;
  document.traverse(walker);
  return walker.tooDeep;
}

QVVariant ToVariant(const pugi::xml_node& element) {
  const char* name = element.name();
  if (std::strcmp(name, "number") == 0) {
    const std::string text = ElementText(element).GetUTF8String();
    return QVVariant(QVParseCLocaleDouble(text.c_str(), nullptr));
  }
  if (std::strcmp(name, "string") == 0) {
    return QVVariant(ElementText(element));
  }
  if (std::strcmp(name, "true") == 0) {
    return QVVariant(true);
  }
  if (std::strcmp(name, "false") == 0) {
    return QVVariant(false);
  }
  if (std::strcmp(name, "array") == 0 || std::strcmp(name, "object") == 0) {
    QVVariant::AssocArray members;
    for (const pugi::xml_node& property : element.children("property")) {
      const pugi::xml_node value = FirstElement(property);
      members[QVString(property.attribute("id").value())] =
          value ? ToVariant(value) : QVVariant();
    }
    return QVVariant(std::move(members));
  }
  // null, undefined and anything unknown
  return QVVariant();
}

}  // namespace

QVGQFunctionArgumentList::QVGQFunctionArgumentList(const QVString& invokeText) {
  qvanimation::AssertUIThread("QVGQFunctionArgumentList");
  pugi::xml_document document;
  const std::string utf8 = invokeText.GetUTF8String();
  const bool parsed =
      document.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
  const pugi::xml_node invoke = document.child("invoke");
  const bool failed = qvanimation::ShouldFail("ParseInvoke");
  if (failed || !parsed || !invoke || !invoke.attribute("name")) {
    qvanimation::LogCall(failed ? "ParseInvoke -> injected failure" : "ParseInvoke -> malformed");
    return;
  }
  if (NestsTooDeeply(document)) {
    qvanimation::LogCall("ParseInvoke -> nested too deeply");
    return;
  }
  m_name = QVString(invoke.attribute("name").value());
  for (const pugi::xml_node& argument : invoke.child("arguments").children()) {
    if (argument.type() == pugi::node_element) {
      m_arguments.push_back(ToVariant(argument));
    }
  }
  m_valid = true;
  qvanimation::LogCall("ParseInvoke(" + m_name.GetUTF8String() + ")");
}

bool QVGQInvokeNestsTooDeeply(const std::string& utf8) {
  pugi::xml_document document;
  return document.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8) &&
         NestsTooDeeply(document);
}

bool QVGQFunctionArgumentList::GetNthArgument(int index, QVVariant& value) const {
  if (index < 0 || index >= GetNumArguments()) {
    return false;
  }
  value = m_arguments[static_cast<size_t>(index)];
  return true;
}

int QVGQFunctionArgumentList::GetNumberArg(int index) const {
  QVVariant value;
  if (!GetNthArgument(index, value)) {
    return 0;
  }
  const double number = std::trunc(value.GetDouble());
  if (std::isnan(number)) {
    return 0;
  }
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(number);
}
