// Switches the foundation's log on into a file of the test's own home for as long as it
// lives, so a test can check the lines a failure logged. Header-only.
#pragma once

#include "TestEnvironment.h"

#include "QVLogger.h"

#include <fstream>
#include <sstream>
#include <string>

namespace qvtest {

class LogCapture {
 public:
  LogCapture() : m_path((CurrentTestFolders().temp / "capture_log.txt").string()) {
    gQVLogger.SetLogFilePath(QVString(m_path));
    gQVLogger.LogEnableAtRuntime(true);
  }
  ~LogCapture() { gQVLogger.LogEnableAtRuntime(false); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream in(m_path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Contains(const std::string& line) const { return Text().find(line) != std::string::npos; }

 private:
  std::string m_path;
};

}  // namespace qvtest
