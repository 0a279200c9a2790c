/*
 * Reads an S3 XML reply into text fields, choosing by the root element: an error gives its code
 * and message, a started multipart upload its bucket, key and upload id. Another root leaves the
 * fields empty.
 */
#include "tenareccore/cloud/answers/QVTNCloudAWSS3ResponseXMLReader.h"

#include "QVLogger.h"
#include "QVTNException.h"
#include "QVXMLPugiDocument.h"

#include <string>

void QVTNCloudAWSS3ResponseXMLReader::Read() {
  // Cleared first, so that an empty or broken reply does not show values of an earlier one.
  m_bucket = m_key = m_uploadID = m_code = m_message = QVString();
  if (m_reply.IsEmpty()) return;
  const std::string bytes = m_reply.GetUTF8String();
  QVXMLPugiDocument document;
  if (!document.LoadFromBuffer(bytes.data(), bytes.size())) {
    // A reply from the network, not an impossibility of our own: logged, not asserted.
    QV_LOG("QVTNCloudAWSS3ResponseXMLReader::Read, Parsing XML failed");
    QVTN_THROW("kQVErrorInternal");
  }
  const QVXMLPugiNode root = document.GetRootNode();
  const QVString rootName = root.GetName();
  // Only direct children of the root count; a repeated name keeps its last text.
  for (const QVXMLPugiNode child : root) {
    const QVString name = child.GetName();
    if (rootName == "Error") {
      if (name == "Code") m_code = child.GetText();
      else if (name == "Message") m_message = child.GetText();
    } else if (rootName == "InitiateMultipartUploadResult") {
      if (name == "Bucket") m_bucket = child.GetText();
      else if (name == "Key") m_key = child.GetText();
      else if (name == "UploadId") m_uploadID = child.GetText();
    }
  }
}
