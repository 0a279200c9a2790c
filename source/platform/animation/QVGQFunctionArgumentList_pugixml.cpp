// The invoke-message parser over pugixml. Entities are restored here rather than by pugixml
// (the writers escape markup characters and write CR, LF and TAB as character references,
// which attribute-value normalisation leaves alone), since pugixml's strings end at a NUL:
// a text holding "&#0;" would come through cut short at it, without a word. The text of a
// string is kept exactly: white space alone and line ends are not touched. pugixml parses
// without recursion; the reader of values recurses, so a message is checked for its depth
// first.
#include "QVGQFunctionArgumentList.h"

#include "detail/QVAnimationState.h"

#include "QVUnicode.h"

#include <pugixml.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata) & ~(pugi::parse_eol | pugi::parse_escapes);

// The character a reference at `at` ("&lt;", "&#10;", "&#x1F;") stands for, and the
// reference's length; 0 for anything else, which stays as written.
size_t ReadReference(const char* at, std::string& character) {
  static const struct {
    const char* name;
    char character;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
  for (const auto& entity : kEntities) {
    const size_t length = std::strlen(entity.name);
    if (std::strncmp(at, entity.name, length) == 0) {
      character = entity.character;
      return length;
    }
  }
  if (at[1] != '#') return 0;
  const bool hex = at[2] == 'x';
  const char* digit = at + (hex ? 3 : 2);
  uint32_t code = 0;
  const char* end = digit;
  for (; *end != ';'; ++end) {
    const int value = std::isdigit(static_cast<unsigned char>(*end))  ? *end - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(*end))
                          ? std::tolower(static_cast<unsigned char>(*end)) - 'a' + 10
                          : -1;
    if (value < 0) return 0;
    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(value);
    if (code > 0x10FFFF) return 0;
  }
  if (end == digit) return 0;
  character = QVUTF16ToUTF8(QVUTF32ToUTF16(std::u32string(1, static_cast<char32_t>(code))));
  return static_cast<size_t>(end - at) + 1;
}

// A text as pugixml keeps it without decoding, with its references restored.
std::string Unescaped(const char* raw) {
  std::string text;
  std::string character;
  for (const char* at = raw; *at != '\0';) {
    const size_t length = *at == '&' ? ReadReference(at, character) : 0;
    if (length == 0) {
      text += *at++;
      continue;
    }
    text += character;
    at += length;
  }
  return text;
}

// The text of an element: all its character data, CDATA (taken as written) included, in
// order.
QVString ElementText(const pugi::xml_node& element) {
  std::string text;
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() == pugi::node_pcdata) text += Unescaped(child.value());
    if (child.type() == pugi::node_cdata) text += child.value();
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
      members[QVString(Unescaped(property.attribute("id").value()))] =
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
  m_name = QVString(Unescaped(invoke.attribute("name").value()));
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
