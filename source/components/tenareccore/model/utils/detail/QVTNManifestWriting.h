// What the project's manifest writers share: failing with an assertion and a key, typed
// attributes of an element under construction, and a save that puts several files in
// place only once all of them are written. Internal to the recording core.
#pragma once

#include "QVPath.h"
#include "QVString.h"
#include "QVXMLCreatorNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class IQVTNContext;
class QVFile;
class QVFileSetReplace;
class QVXMLDOMCreator;

// Reports `condition` as an assertion, then raises QVTNException `key`.
[[noreturn]] void QVTNFailWithKey(const char* condition, const char* key, const char* file,
                                  int line);
#define QVTN_ASSERT_THROW(condition, key) QVTNFailWithKey((condition), (key), __FILE__, __LINE__)

// Creates one element and adds its attributes, every value made safe for XML. When the
// element or one of its attributes cannot be created it fails with the assertion
// "kExceptionXMLEncodeError-" + `what` and the key it was given.
class QVTNXMLElementWriter {
 public:
  // The document's root element.
  QVTNXMLElementWriter(QVXMLDOMCreator& creator, const QVString& name, const char* what,
                       const char* key);
  // A new last child of `parent`.
  QVTNXMLElementWriter(QVXMLDOMCreator& creator, const QVXMLCreatorNode& parent,
                       const QVString& name, const char* what, const char* key);

  const QVXMLCreatorNode& Node() const { return m_node; }

  QVTNXMLElementWriter& Text(const QVString& name, const QVString& value);
  // A path: its double quotes are kept (a file name may hold one).
  QVTNXMLElementWriter& Path(const QVString& name, const QVString& path);
  // A text the person typed: its double quotes are kept too.
  QVTNXMLElementWriter& Typed(const QVString& name, const QVString& text);
  QVTNXMLElementWriter& Int(const QVString& name, int32_t value);
  QVTNXMLElementWriter& UInt64(const QVString& name, uint64_t value);
  QVTNXMLElementWriter& Bool(const QVString& name, bool value);
  // Fixed point with exactly `decimals` digits after the point.
  QVTNXMLElementWriter& Real(const QVString& name, double value, int decimals);

 private:
  [[noreturn]] void Fail() const;

  QVXMLDOMCreator& m_creator;
  QVXMLCreatorNode m_node;
  const char* m_what;
  const char* m_key;
};

// The project's files that one save replaces together (the two media manifests and the
// project manifest), and the small file that records a save's moment of commit.
std::vector<QVString> QVTNProjectSaveFileNames(const IQVTNContext& context);
QVPath QVTNProjectSaveCommitFile(const IQVTNContext& context);

// The files of one project save, replaced as one set (QVFileSetReplace): Add writes each
// file's new content to a temporary file beside it; Commit puts them in place in the order
// they were added. A process ended at any moment leaves the old set or, once committed,
// the new one (the loader finishes it). A failure before the commit, or dropping the
// object without it, leaves every file as it was.
class QVTNPendingFileWrites {
 public:
  explicit QVTNPendingFileWrites(const IQVTNContext& context);
  ~QVTNPendingFileWrites();
  QVTNPendingFileWrites(const QVTNPendingFileWrites&) = delete;
  QVTNPendingFileWrites& operator=(const QVTNPendingFileWrites&) = delete;

  // Writes the UTF-8 form of `text`; a file that cannot be opened, written or flushed
  // fails with `condition` and `key`, which also stand for that file at Commit, and a
  // detail naming the file and the system's reason ("No space left on device").
  void Add(const QVFile& file, const QVString& text, const char* condition, const char* key);
  // Puts the files in place; fails with the key of the file that could not be made
  // durable or put in place (the last file's when the commit cannot be recorded).
  void Commit();

 private:
  struct Pending {
    const char* condition;
    const char* key;
    QVPath path;
  };
  std::unique_ptr<QVFileSetReplace> m_set;
  std::vector<Pending> m_pending;
};
