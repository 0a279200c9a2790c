// Collects keys and their texts into one XML text that the user interface reads, and
// registers default texts without overwriting a translation already present.
#pragma once

#include "IQVStringDictionary.h"
#include "QVPublicExport.h"
#include "QVString.h"

#include <utility>
#include <vector>

class QVPUBLIC_EXPORT QVStringResourceXML {
 public:
  explicit QVStringResourceXML(IQVStringDictionary& dictionary) : m_dictionary(dictionary) {}

  // Keeps the dictionary's text when it has the key (a language pack's, say); otherwise
  // registers `defaultText`. With a builder, the key and the text now in force are also
  // recorded in it.
  static void FetchOrRegString(IQVStringDictionary& dictionary, QVStringResourceXML* builder,
                               const QVString& key, const QVString& defaultText);

  // Records the key with its current text in the builder's dictionary; a key recorded
  // before gets the new text.
  void AddKeyValueItemToResourceXML(const QVString& key);

  // <resources><string key="...">text</string>...</resources>, in recording order.
  QVString GetResourceXMLString() const;
  size_t GetItemCount() const { return m_items.size(); }

 private:
  void Record(const QVString& key, const QVString& text);

  IQVStringDictionary& m_dictionary;
  std::vector<std::pair<QVString, QVString>> m_items;
};
