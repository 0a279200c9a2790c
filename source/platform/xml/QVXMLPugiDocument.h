// The XML library's pugi-style document classes: a document built or parsed in memory,
// its element nodes with attributes, and an iterator over an element's child elements.
// Node and attribute handles keep their document alive, so they stay valid after the
// document object is gone.
#pragma once

#include "QVFile.h"
#include "QVString.h"
#include "QVXMLWriterExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct QVXMLDocumentData;
struct QVXMLNodeRecord;       // the backend's node, owned by its document
struct QVXMLAttributeRecord;  // the backend's attribute, owned by its document

class QVXMLWRITER_EXPORT QVXMLPugiAttributeNode {
 public:
  QVXMLPugiAttributeNode() = default;
  bool IsValid() const { return m_attribute != nullptr; }

  // Setters return false on an invalid attribute.
  bool SetValue(const QVString& text);
  bool SetValue(int64_t value);
  bool SetValue(uint64_t value);
  bool SetValue(bool value);
  // Getters give the default (empty, 0, false) for an absent attribute or a text that is
  // no number; numbers are decimal.
  QVString GetString() const;
  int64_t GetInt() const;
  uint64_t GetUInt() const;
  bool GetBool() const;

 private:
  friend class QVXMLPugiNode;
  std::shared_ptr<QVXMLDocumentData> m_document;
  QVXMLAttributeRecord* m_attribute = nullptr;
};

class QVXMLPugiElementIterator;

class QVXMLWRITER_EXPORT QVXMLPugiNode {
 public:
  QVXMLPugiNode() = default;
  bool IsValid() const { return m_node != nullptr; }

  // A new last child element / a new last attribute; invalid when the name is no XML name
  // or the node is invalid.
  QVXMLPugiNode AddElement(const char* name);
  QVXMLPugiAttributeNode AddAttribute(const char* name);
  QVString GetName() const;
  // The text of the element's text and CDATA children, joined.
  QVString GetText() const;
  // The first attribute of that name; an invalid attribute (reading as the defaults) when
  // there is none.
  QVXMLPugiAttributeNode GetAttributeNodeByName(const char* name) const;
  // The child elements in document order (text and other nodes are passed over).
  QVXMLPugiElementIterator begin() const;
  QVXMLPugiElementIterator end() const;

 private:
  friend class QVXMLPugiDocument;
  friend class QVXMLPugiElementIterator;
  std::shared_ptr<QVXMLDocumentData> m_document;
  QVXMLNodeRecord* m_node = nullptr;
};

class QVXMLWRITER_EXPORT QVXMLPugiElementIterator {
 public:
  QVXMLPugiNode operator*() const { return m_current; }
  QVXMLPugiElementIterator& operator++();
  bool operator==(const QVXMLPugiElementIterator& o) const {
    return m_current.m_node == o.m_current.m_node;
  }
  bool operator!=(const QVXMLPugiElementIterator& o) const { return !(*this == o); }

 private:
  friend class QVXMLPugiNode;
  QVXMLPugiNode m_current;  // invalid at the end
};

class QVXMLWRITER_EXPORT QVXMLPugiDocument {
 public:
  QVXMLPugiDocument();
  ~QVXMLPugiDocument();
  QVXMLPugiDocument(const QVXMLPugiDocument&) = delete;
  QVXMLPugiDocument& operator=(const QVXMLPugiDocument&) = delete;

  // Empties the document and gives it this root element.
  QVXMLPugiNode CreateRootNode(const char* name);
  // The document element; invalid when there is none.
  QVXMLPugiNode GetRootNode() const;

  // Writes the document (UTF-8, with a declaration, indented) through the private
  // replacing stream: a temporary file of mode 0600 renamed over the target once whole, so
  // a failed save leaves the old file as it was. False, with the reason in GetErrorText and
  // the log, when anything failed.
  bool SaveToFile(const QVFile& file);
  // Parses a file / UTF-8 bytes; false, with the document emptied and the reason in
  // GetErrorText, when they cannot be read or are not one well-formed document.
  bool LoadFile(const QVFile& file);
  bool LoadFromBuffer(const void* bytes, size_t length);
  const QVString& GetErrorText() const { return m_error; }

 private:
  bool Load(const void* bytes, size_t length, const std::string& origin);

  std::shared_ptr<QVXMLDocumentData> m_document;
  QVString m_error;
};
