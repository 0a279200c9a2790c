#include "tenareccore/base/QVTNLogger.h"

#include "QVExceptionUtils.h"
#include "QVString.h"

#include <filesystem>
#include <fstream>
#include <system_error>

QVTNLogger::QVTNLogger() : m_stream(nullptr) {
  const QVPath folder = QVExceptionUtils::GetDumpFolderPath();
  std::error_code ignored;
  std::filesystem::create_directories(folder.GetFSPath(), ignored);
  const QVPath file = QVPath(folder).Append("qvtn_logex.txt");
  // Device and driver names need not be ASCII, so the stream carries UTF-8 bytes rather
  // than wide characters the default locale cannot convert (which would end the log).
  m_stream = new std::ofstream(file.GetFSPath(), std::ios::binary | std::ios::trunc);
}

QVTNLogger::~QVTNLogger() { delete m_stream; }

QVTNLogger::QVTNLogger(QVTNLogger& other) : m_stream(other.m_stream) { other.m_stream = nullptr; }

QVTNLogger& QVTNLogger::operator=(QVTNLogger& other) {
  if (this != &other) {
    delete m_stream;
    m_stream = other.m_stream;
    other.m_stream = nullptr;
  }
  return *this;
}

void QVTNLogger::WriteLine(const std::string& label, const std::u16string& text) {
  if (!m_stream) {
    return;
  }
  *m_stream << label << QVString(text).GetUTF8String() << std::endl;
}
