#include "QVGQInvokeText.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <cstdint>
#include <string>

namespace {

// Member names 0, 1, ... without gaps: the value is a list.
bool IsList(const QVVariant::AssocArray& members) {
  for (size_t i = 0; i < members.size(); ++i) {
    QVString index;
    index.AppendNumber(static_cast<int32_t>(i));
    if (members.find(index) == members.end()) {
      return false;
    }
  }
  return true;
}

// Whole numbers in plain decimal (no exponent), others in the shortest form that reads back.
QVString NumberText(double number) {
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  if (std::trunc(number) == number && std::fabs(number) < kExactLimit) {
    return QVString(std::to_string(static_cast<int64_t>(number)));
  }
  return QVVariant(number).GetString();
}

void AppendProperty(QVString& text, const QVString& id, const QVVariant& value) {
  text += "<property id=\"";
  text += QVGQEscapeText(id);
  text += "\">";
  text += QVGQWriteValue(value);
  text += "</property>";
}

}  // namespace

QVString QVGQEscapeText(const QVString& text) {
  static const std::pair<char16_t, const char16_t*> kEntities[] = {
      {u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'"', u"&quot;"}};
  std::u16string escaped;
  escaped.reserve(text.GetLength());
  for (const char16_t unit : text.GetUTF16String()) {
    const auto* entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                      [unit](const auto& entry) { return entry.first == unit; });
    if (entity == std::end(kEntities)) {
      escaped += unit;
    } else {
      escaped += entity->second;
    }
  }
  return QVString(std::move(escaped));
}

QVString QVGQWriteValue(const QVVariant& value) {
  QVString text;
  switch (value.Type()) {
    case QVVariant::kQVVT_Number:
      text += "<number>";
      text += NumberText(value.GetDouble());
      text += "</number>";
      return text;
    case QVVariant::kQVVT_String:
      text += "<string>";
      text += QVGQEscapeText(value.GetString());
      text += "</string>";
      return text;
    case QVVariant::kQVVT_Bool:
      return QVString(value.GetBool() ? "<true/>" : "<false/>");
    case QVVariant::kQVVT_AssocArray: {
      const QVVariant::AssocArray& members = value.GetAssocArray();
      if (IsList(members)) {
        text += "<array>";
        for (size_t i = 0; i < members.size(); ++i) {
          QVString index;
          index.AppendNumber(static_cast<int32_t>(i));
          AppendProperty(text, index, members.at(index));
        }
        text += "</array>";
        return text;
      }
      text += "<object>";
      for (const auto& [name, member] : members) {
        AppendProperty(text, name, member);
      }
      text += "</object>";
      return text;
    }
    case QVVariant::kQVVT_Empty:
    default:
      return QVString("<undefined/>");
  }
}

QVString QVGQWriteInvoke(const QVString& name, const std::vector<QVVariant>& arguments) {
  QVString text("<invoke name=\"");
  text += QVGQEscapeText(name);
  text += "\" returntype=\"void\">";
  if (!arguments.empty()) {
    text += "<arguments>";
    for (const QVVariant& argument : arguments) {
      text += QVGQWriteValue(argument);
    }
    text += "</arguments>";
  }
  text += "</invoke>";
  return text;
}
