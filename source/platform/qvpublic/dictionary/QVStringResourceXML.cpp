#include "QVStringResourceXML.h"

#include <string>

namespace {

// Markup characters as entities; control characters as character references, so no raw
// control byte reaches the reader (and tab, line feed and carriage return survive in the
// attribute, where a reader would turn them into spaces).
void AppendEscaped(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "&#x";
          if (byte >= 0x10) {
            out += kHex[byte >> 4];
          }
          out += kHex[byte & 0xF];
          out += ';';
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

void QVStringResourceXML::FetchOrRegString(IQVStringDictionary& dictionary,
                                           QVStringResourceXML* builder, const QVString& key,
                                           const QVString& defaultText) {
  if (!dictionary.HasKey(key)) {
    dictionary.RegisterKeyValue(key, defaultText);
  }
  if (builder) {
    builder->Record(key, dictionary.GetKeyValue(key));
  }
}

void QVStringResourceXML::AddKeyValueItemToResourceXML(const QVString& key) {
  Record(key, m_dictionary.GetKeyValue(key));
}

void QVStringResourceXML::Record(const QVString& key, const QVString& text) {
  for (auto& item : m_items) {
    if (item.first == key) {
      item.second = text;
      return;
    }
  }
  m_items.emplace_back(key, text);
}

QVString QVStringResourceXML::GetResourceXMLString() const {
  std::string out = "<resources>";
  for (const auto& item : m_items) {
    out += "<string key=\"";
    AppendEscaped(out, item.first.GetUTF8String());
    out += "\">";
    AppendEscaped(out, item.second.GetUTF8String());
    out += "</string>";
  }
  out += "</resources>";
  return QVString(out);
}
