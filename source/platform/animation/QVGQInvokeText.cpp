// The writer appends into one UTF-16 buffer: a payload of a thousand timeline entries or a
// whole string table is written without copying its parts level by level.
#include "QVGQInvokeText.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void AppendEscaped(std::u16string& out, const std::u16string& text) {
  for (const char16_t unit : text) {
    switch (unit) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      // An XML reader turns these into spaces inside an attribute value (and a CR LF
      // into LF in text); as character references they arrive as sent.
      case u'\t': out += u"&#9;"; break;
      case u'\n': out += u"&#10;"; break;
      case u'\r': out += u"&#13;"; break;
      default: out += unit;
    }
  }
}

void AppendASCII(std::u16string& out, const std::string& ascii) {
  out.append(ascii.begin(), ascii.end());
}

// Whole numbers in plain decimal (no exponent), others in the shortest form that reads back.
void AppendNumber(std::u16string& out, double number) {
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  if (std::trunc(number) == number && std::fabs(number) < kExactLimit) {
    AppendASCII(out, std::to_string(static_cast<int64_t>(number)));
    return;
  }
  out += QVVariant(number).GetString().GetUTF16String();
}

// The members in index order when their names are 0, 1, ... without gaps (a list); empty
// otherwise. Names sort as text ("10" before "2"), so each name is read as its index.
std::vector<const QVVariant*> ListOrder(const QVVariant::AssocArray& members) {
  std::vector<const QVVariant*> order(members.size(), nullptr);
  for (const auto& [name, member] : members) {
    const std::u16string& id = name.GetUTF16String();
    size_t index = 0;
    bool digits = !id.empty() && (id[0] != u'0' || id.size() == 1);
    for (size_t i = 0; digits && i < id.size(); ++i) {
      digits = id[i] >= u'0' && id[i] <= u'9' && index < members.size();
      index = index * 10 + static_cast<size_t>(id[i] - u'0');
    }
    if (!digits || index >= members.size()) {
      return {};
    }
    order[index] = &member;
  }
  return order;
}

void AppendValue(std::u16string& out, const QVVariant& value);

void AppendProperty(std::u16string& out, const std::u16string& id, const QVVariant& value) {
  out += u"<property id=\"";
  AppendEscaped(out, id);
  out += u"\">";
  AppendValue(out, value);
  out += u"</property>";
}

void AppendValue(std::u16string& out, const QVVariant& value) {
  switch (value.Type()) {
    case QVVariant::kQVVT_Number:
      out += u"<number>";
      AppendNumber(out, value.GetDouble());
      out += u"</number>";
      return;
    case QVVariant::kQVVT_String:
      out += u"<string>";
      AppendEscaped(out, value.GetString().GetUTF16String());
      out += u"</string>";
      return;
    case QVVariant::kQVVT_Bool:
      out += value.GetBool() ? u"<true/>" : u"<false/>";
      return;
    case QVVariant::kQVVT_AssocArray: {
      const QVVariant::AssocArray& members = value.GetAssocArray();
      const std::vector<const QVVariant*> list = ListOrder(members);
      if (!list.empty() || members.empty()) {
        out += u"<array>";
        for (size_t i = 0; i < list.size(); ++i) {
          std::u16string id;
          AppendASCII(id, std::to_string(i));
          AppendProperty(out, id, *list[i]);
        }
        out += u"</array>";
        return;
      }
      out += u"<object>";
      for (const auto& [name, member] : members) {
        AppendProperty(out, name.GetUTF16String(), member);
      }
      out += u"</object>";
      return;
    }
    case QVVariant::kQVVT_Empty:
    default:
      out += u"<undefined/>";
  }
}

}  // namespace

QVString QVGQEscapeText(const QVString& text) {
  std::u16string escaped;
  escaped.reserve(text.GetLength());
  AppendEscaped(escaped, text.GetUTF16String());
  return QVString(std::move(escaped));
}

QVString QVGQWriteValue(const QVVariant& value) {
  std::u16string text;
  AppendValue(text, value);
  return QVString(std::move(text));
}

QVString QVGQWriteInvoke(const QVString& name, const std::vector<QVVariant>& arguments) {
  std::u16string text = u"<invoke name=\"";
  AppendEscaped(text, name.GetUTF16String());
  text += u"\" returntype=\"void\">";
  if (!arguments.empty()) {
    text += u"<arguments>";
    for (const QVVariant& argument : arguments) {
      AppendValue(text, argument);
    }
    text += u"</arguments>";
  }
  text += u"</invoke>";
  return QVString(std::move(text));
}
