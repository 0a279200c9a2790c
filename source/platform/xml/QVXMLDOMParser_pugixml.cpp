/*
 * Loads a file with pugixml into a fresh tree and gives it to the caller's document only after the
 * parse and the single-root check succeed. The caller's document and the previous error are
 * cleared first, so a failed call leaves no earlier content behind.
 */
#include "QVXMLDOMParser.h"

#include "QVFaultInjection.h"
#include "QVLogger.h"
#include "detail/QVXMLDocumentData.h"

#include <memory>
#include <string>

QVXMLDOMParser::QVXMLDOMParser(const QVPath& file, int encoding)
    : m_file(file), m_encoding(encoding) {}

bool QVXMLDOMParser::parse(QVXMLDocumentNode& document) {
  // Drops only this object's share: nodes taken from an earlier parse keep their tree alive.
  document.m_document.reset();
  m_error = QVString();
  if (m_encoding != kEncodingUTF8) {
    m_error = QVString("unsupported encoding");
    return false;
  }
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kXMLParse, m_file.GetUTF8Path())) {
    m_error = QVString("injected failure");
    return false;
  }
  auto data = std::make_shared<QVXMLDocumentData>();
  // parse_default leaves out text made only of white space, so indentation between
  // elements never shows up as child nodes.
  const pugi::xml_parse_result result =
      data->document.load_file(m_file.GetUTF8Path().c_str(), pugi::parse_default,
                               pugi::encoding_utf8);
  std::string problem;
  if (!result) {
    problem = std::string(result.description()) + " at offset " + std::to_string(result.offset);
  } else if (!QVXMLHasOneDocumentElement(data->document)) {
    // pugixml itself reports a document without any element, so just the case of several top-level
    // elements arrives here.
    problem = "more than one document element";
  }
  if (!problem.empty()) {
    m_error = QVString(problem);
    QV_LOG("QVXMLDOMParser: '%s': %s", m_file.GetUTF8Path().c_str(),
           m_error.GetUTF8String().c_str());
    return false;
  }
  document.m_document = std::move(data);
  return true;
}
