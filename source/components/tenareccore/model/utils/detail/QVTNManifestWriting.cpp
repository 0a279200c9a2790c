/*
 * Builds XML elements for the project's manifests and saves the finished texts as one set of
 * files. An element writer creates its node on construction, and its typed setters turn values
 * into text and can be chained; the first that fails throws. Saving takes two steps: Add is called
 * once for each file and writes its content aside, then Commit puts them all in place. The pending
 * list remembers each file's error texts in the order of the Add calls, which is how a failure at
 * Commit is traced back to its file.
 */
#include "QVTNManifestWriting.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVStream.h"
#include "QVAssert.h"
#include "QVFile.h"
#include "QVFileSetReplace.h"
#include "QVTNException.h"
#include "QVXMLDOMCreator.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

// File and line come from the macro's place of use, so the report points at the caller and not at
// this function.
void QVTNFailWithKey(const char* condition, const char* key, const char* file, int line) {
  QVAssertFailed(condition, file, line);
  throw QVTNException(key, file, line);
}

// Only the pointers `what` and `key` are kept, and the creator by reference, so all three must
// outlive the writer.
QVTNXMLElementWriter::QVTNXMLElementWriter(QVXMLDOMCreator& creator, const QVString& name,
                                           const char* what, const char* key)
    : m_creator(creator), m_node(creator.CreateRootNode(name)), m_what(what), m_key(key) {
  if (!m_node.IsValid()) Fail();
}

QVTNXMLElementWriter::QVTNXMLElementWriter(QVXMLDOMCreator& creator, const QVXMLCreatorNode& parent,
                                           const QVString& name, const char* what, const char* key)
    : m_creator(creator), m_node(creator.CreateChildNode(parent, name)), m_what(what), m_key(key) {
  // Throwing from the constructor means that no writer with an invalid node ever exists.
  if (!m_node.IsValid()) Fail();
}

// The number and truth setters end here too, so this is the one place where their failures are
// caught.
QVTNXMLElementWriter& QVTNXMLElementWriter::Text(const QVString& name, const QVString& value) {
  if (!QVTNUtils::CreateXMLAttributeNode(m_creator, m_node, name, value)) Fail();
  return *this;
}

QVTNXMLElementWriter& QVTNXMLElementWriter::Path(const QVString& name, const QVString& path) {
  if (!QVTNUtils::CreateXMLPathAttributeNode(m_creator, m_node, name, path)) Fail();
  return *this;
}

QVTNXMLElementWriter& QVTNXMLElementWriter::Typed(const QVString& name, const QVString& text) {
  if (!QVTNUtils::CreateXMLTypedTextAttributeNode(m_creator, m_node, name, text)) Fail();
  return *this;
}

QVTNXMLElementWriter& QVTNXMLElementWriter::Int(const QVString& name, int32_t value) {
  return Text(name, QVString().AppendNumber(value));
}

QVTNXMLElementWriter& QVTNXMLElementWriter::UInt64(const QVString& name, uint64_t value) {
  return Text(name, QVString().AppendUInt64(value));
}

QVTNXMLElementWriter& QVTNXMLElementWriter::Bool(const QVString& name, bool value) {
  return Text(name, value ? "true" : "false");
}

QVTNXMLElementWriter& QVTNXMLElementWriter::Real(const QVString& name, double value, int decimals) {
  return Text(name, QVString().AppendRealNumber(value, decimals));
}

// The assertion carries this function's line for every failure, so `m_what` is what tells which
// element was being written.
void QVTNXMLElementWriter::Fail() const {
  const std::string condition = std::string("kExceptionXMLEncodeError-") + m_what;
  QVTN_ASSERT_THROW(condition.c_str(), m_key);
}

// Bare file names without their folders, the project manifest last.
std::vector<QVString> QVTNProjectSaveFileNames(const IQVTNContext& context) {
  return {context.GetPresenterFile().GetFileName(), context.GetPresentationFile().GetFileName(),
          context.GetProjectManifestFile().GetFileName()};
}

// Lies in the project manifest's own folder, under a hidden name.
QVPath QVTNProjectSaveCommitFile(const IQVTNContext& context) {
  return QVFile(context.GetProjectManifestFile().GetParent(), ".tnmanifest.commit").GetPath();
}

// Defined here, like the destructor, because the header only declares QVFileSetReplace and
// unique_ptr needs the full type to delete it.
QVTNPendingFileWrites::QVTNPendingFileWrites(const IQVTNContext& context)
    : m_set(std::make_unique<QVFileSetReplace>(QVTNProjectSaveCommitFile(context),
                                               QVTNProjectSaveFileNames(context))) {}

// Without Commit the set abandons its temporary files.
QVTNPendingFileWrites::~QVTNPendingFileWrites() = default;

namespace {

// Fails as QVTN_ASSERT_THROW does, with the file and the system's reason (`error`, an errno
// value; 0 when it gave none) as the detail: a full disk says so, not only that the file
// could not be written.
[[noreturn]] void FailWriting(const char* condition, const char* key, const QVPath& file,
                              int error, int line) {
  QVAssertFailed(condition, __FILE__, line);
  QVTNException failed(key, __FILE__, line);
  std::string detail = "Writing " + file.GetUTF8Path() + " failed";
  // With a reason the detail reads "Writing /p/a.xml failed: No space left on device."; without
  // one it ends after "failed".
  if (error != 0) detail += std::string(": ") + std::strerror(error);
  failed.SetDetail(QVString((detail + ".").c_str()));
  throw failed;
}

}  // namespace

void QVTNPendingFileWrites::Add(const QVFile& file, const QVString& text, const char* condition,
                                const char* key) {
  // Cleared first because a successful call need not reset errno: an old value would be reported
  // as the reason for this failure.
  errno = 0;
  // The stream stays with the set and must not be deleted here.
  IQVStream* stream = m_set->Add(file.GetPath());
  if (!stream) FailWriting(condition, key, file.GetPath(), errno, __LINE__);
  const std::string bytes = text.GetUTF8String();
  // Flushing here makes a full disk show before any file of the save is replaced.
  errno = 0;
  if (stream->Write(bytes.data(), bytes.size()) != bytes.size() || !stream->Flush()) {
    FailWriting(condition, key, file.GetPath(), errno, __LINE__);
  }
  // Reached only after a full write, so entry i here matches the set's file i. The two texts are
  // kept as pointers and must live until Commit; string literals do.
  m_pending.push_back({condition, key, file.GetPath()});
}

void QVTNPendingFileWrites::Commit() {
  errno = 0;
  // The result is a file's index in the order of Add, or kAllInPlace: 1 means the second file
  // added.
  const int failed = m_set->Commit();
  if (failed == QVFileSetReplace::kAllInPlace) return;
  // Saved at once, as later calls may change errno.
  const int error = errno;
  // at() throws for an index outside the list instead of reading past it.
  const Pending& file = m_pending.at(static_cast<size_t>(failed));
  FailWriting(file.condition, file.key, file.path, error, __LINE__);
}
