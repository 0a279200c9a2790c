/*
 * Collects the texts a program looks up and writes them out as one XML string. FetchOrRegString
 * fills gaps in the dictionary and passes the resulting text to the builder, if there is one;
 * Record keeps one entry per key.
 */
#include "QVStringResourceXML.h"

#include <string>

namespace {

// Works character by character on the source, so an ampersand it adds is not escaped again: "a<b"
// becomes "a&lt;b".
void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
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
    // Read back from the dictionary, so a text already registered there wins over defaultText.
    builder->Record(key, dictionary.GetKeyValue(key));
  }
}

void QVStringResourceXML::AddKeyValueItemToResourceXML(const QVString& key) {
  Record(key, m_dictionary.GetKeyValue(key));
}

void QVStringResourceXML::Record(const QVString& key, const QVString& text) {
  // A repeated key takes the new text but keeps its first place in the output.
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
