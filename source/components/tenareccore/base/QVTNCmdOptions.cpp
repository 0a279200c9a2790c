/*
 * Sets the option defaults, with quality held as the text "80" and the flags off; copying goes
 * member by member.
 */
#include "tenareccore/base/QVTNCmdOptions.h"

QVTNCmdOptions::QVTNCmdOptions()
    : m_outputQuality("80"),
      m_publishRequested(false),
      m_sttRequested(false),
      m_diagnosticMode(false),
      m_reserved(0) {}

QVTNCmdOptions::QVTNCmdOptions(const QVTNCmdOptions& other) = default;
QVTNCmdOptions& QVTNCmdOptions::operator=(const QVTNCmdOptions& other) = default;
QVTNCmdOptions::~QVTNCmdOptions() = default;
