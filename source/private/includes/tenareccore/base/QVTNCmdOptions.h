// The command-line options, filled by the main entry and handed by value to the UI core,
// the controller and the project context.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

#include <cstdint>

class TENARECCORE_EXPORT QVTNCmdOptions {
 public:
  QVTNCmdOptions();
  QVTNCmdOptions(const QVTNCmdOptions& other);
  QVTNCmdOptions& operator=(const QVTNCmdOptions& other);
  ~QVTNCmdOptions();

  QVString m_projectPath;
  QVString m_languageID;
  QVString m_languageModelPath;
  // Carried for the code that fills them; the core does not read these four.
  QVString m_outputPath;
  QVString m_outputFileName;
  QVString m_outputQuality;  // "80"
  bool m_publishRequested;
  bool m_sttRequested;
  // Turns logging and extended debugging on in the context.
  bool m_diagnosticMode;
  int32_t m_reserved;  // carried, not interpreted
};
