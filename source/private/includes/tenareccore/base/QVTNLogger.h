// The extended device log: once at start-up, when logging is on, the UI core makes a logger
// with QVTNLoggerCreate, calls LogDeviceInfo and deletes it. The file is "qvtn_logex.txt" in
// the crash-dump folder, rewritten at every start; texts are written as UTF-8.
#pragma once

#include "TenarecCoreExport.h"

#include <iosfwd>
#include <string>

class TENARECCORE_EXPORT QVTNLogger {
 public:
  // Opens (and empties) the file, making the dump folder when it is missing. A file that
  // cannot be opened makes every later write go nowhere; nothing is reported.
  QVTNLogger();
  virtual ~QVTNLogger();
  // Copying moves the file: the target takes the source's stream and the source is left
  // without one (an assigned-over target first closes its own).
  QVTNLogger(QVTNLogger& other);
  QVTNLogger& operator=(QVTNLogger& other);

  // Writes the imaging, media and display devices with their driver details.
  virtual void LogDeviceInfo() = 0;

 protected:
  // One line: the label as it is, the text from UTF-16, then the end of line, flushed.
  void WriteLine(const std::string& label, const std::u16string& text = std::u16string());

 private:
  std::ofstream* m_stream;
};

// A new logger of this platform; the caller deletes it.
TENARECCORE_EXPORT QVTNLogger* QVTNLoggerCreate();
