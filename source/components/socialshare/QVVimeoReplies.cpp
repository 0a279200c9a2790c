/*
 * Turns the text of Vimeo's answers into values the uploader can act on. Token pairs and byte
 * ranges are found by splitting the text into pieces and taking those that follow a known name.
 * XML replies are written to a temporary file, parsed and accepted only with the status "ok";
 * other outcomes become exceptions with the upload failure's key. The two small node helpers
 * report a missing element or attribute by returning false, so that each caller decides whether
 * that is an error.
 */
#include "QVVimeoReplies.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVTNException.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <vector>


namespace {

// A refused API call: the upload failure's key with the service's error code. Caught as a
// QVTNException everywhere, so the code goes no further than the log.
class QVVimeoAPIException : public QVTNException {
 public:
  QVVimeoAPIException(int code, const char* file, int line)
      : QVTNException(QVString("kQVSSErrorVimeoUploadFailed"), file, line), m_code(code) {}
  int GetCode() const { return m_code; }

 private:
  int m_code;
};

// Reports the assertion and then throws, so the code after a check runs only when the check held.
[[noreturn]] void Fail(const char* assertion, const char* file, int line) {
  QVAssertFailed(assertion, file, line);
  throw QVTNException(QVString("kQVSSErrorVimeoUploadFailed"), file, line);
}

// Pieces of `text` between any of `separators`, empty ones dropped.
std::vector<std::string> Split(const std::string& text, const char* separators) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // With "<=" a text that ends in a separator gets one last round at start == size, where substr
  // gives an empty piece that is dropped.
  while (start <= text.size()) {
    const size_t end = text.find_first_of(separators, start);
    const std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

// The leading digits of `text` as a number (saturating); 0 without any.
int64_t LeadingNumber(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Stops before the multiplication could overflow: the largest value let through is
    // 922337203685477579, and ten times that plus 9 still fits.
    if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

void QVVimeoReadTokenPair(const std::string& reply, QVString& token, QVString& secret) {
  // Emptied first, so a reply without tokens cannot leave an earlier pair in the caller's
  // variables.
  token = QVString();
  secret = QVString();
  const std::vector<std::string> pieces = Split(reply, "=&");
  // "oauth_token=T&oauth_token_secret=S" splits into four pieces, and each value is the piece
  // after its name. The bound leaves out the last piece, which has none after it.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (pieces[i] == "oauth_token") token = QVString(pieces[i + 1].c_str());
    if (pieces[i] == "oauth_token_secret") secret = QVString(pieces[i + 1].c_str());
  }
}

void QVVimeoReadRange(const std::string& headers, int64_t& first, int64_t& last) {
  first = 0;
  last = 0;
  const std::vector<std::string> pieces = Split(headers, " :=-");
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] != "bytes") continue;
    // "Range: bytes=0-1048575" gives the pieces "Range", "bytes", "0" and "1048575", so first is 0
    // and last 1048575. Line ends are no separators, so the last piece may run on into the next
    // header; reading just the leading digits cuts that off.
    first = i + 1 < pieces.size() ? LeadingNumber(pieces[i + 1]) : 0;
    last = i + 2 < pieces.size() ? LeadingNumber(pieces[i + 2]) : 0;
  }
}

QVXMLElementNode QVVimeoCheckReply(const std::string& reply, QVXMLDocumentNode& document) {
  if (reply.empty()) Fail("No Response from Vimeo", __FILE__, __LINE__);
  // The XML reader reads files: the reply goes through a file of this process's own folder,
  // one per call so that uploaders on several threads never share one.
  static std::atomic<unsigned long> counter{0};
  QVPath path = QVFileUtil::GetSessionTempFolder();
  path.Append(QVString(("vimeo-reply-" + std::to_string(counter++) + ".xml").c_str()));
  {
    // The inner block closes the stream, and so flushes it, before the parser opens the file.
    std::ofstream out(path.GetFSPath(), std::ios::binary | std::ios::trunc);
    out << reply;
  }
  QVXMLDOMParser parser(path, QVXMLDOMParser::kEncodingUTF8);
  document = QVXMLDocumentNode();
  const bool parsed = parser.parse(document);
  // Deleted before the result is looked at, so the file goes whether or not the reply could be
  // parsed.
  QVFileUtil::DeleteFile(path);
  if (!parsed) Fail("Parsing Response XML failed", __FILE__, __LINE__);
  QVXMLElementNode root;
  if (!document.getDocumentElement(root)) Fail("Root Node Doesn't Exist", __FILE__, __LINE__);
  QVString stat;
  if (!QVVimeoAttribute(root, "stat", stat)) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
  if (stat.GetUTF8String() == "ok") return root;
  QVXMLElementNode error;
  QVString code;
  // A refusal with an "err" element and a "code" carries that code in the exception; one without
  // them falls through to the plain failure below.
  if (QVVimeoFirstElement(root, "err", error) && QVVimeoAttribute(error, "code", code)) {
    throw QVVimeoAPIException(std::atoi(code.GetUTF8String().c_str()), __FILE__, __LINE__);
  }
  QVTN_THROW("kQVSSErrorVimeoUploadFailed");
}

bool QVVimeoFirstElement(const QVXMLElementNode& root, const char* name, QVXMLElementNode& found) {
  QVXMLDOMNodeList list;
  return root.getElementsByTagName(QVString(name), list) && list.item(0, found);
}

bool QVVimeoAttribute(const QVXMLElementNode& node, const char* name, QVString& value) {
  QVXMLDOMNamedNodeMap attributes;
  QVXMLAttributeNode attribute;
  // On failure `value` is left as it was.
  if (!node.getAttributes(attributes) || !attributes.getNamedItem(name, attribute)) return false;
  value = attribute.getNodeValue();
  return true;
}
