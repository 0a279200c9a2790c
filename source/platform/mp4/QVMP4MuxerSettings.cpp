/*
 * Copies and destroys the settings record member by member, and returns its output path as a value
 * of its own.
 */
#include "QVMP4MuxerSettings.h"

QVMP4MuxerSettings::QVMP4MuxerSettings() = default;
QVMP4MuxerSettings::~QVMP4MuxerSettings() = default;
QVMP4MuxerSettings::QVMP4MuxerSettings(const QVMP4MuxerSettings&) = default;
QVMP4MuxerSettings& QVMP4MuxerSettings::operator=(const QVMP4MuxerSettings&) = default;

QVString QVMP4MuxerSettings::GetOutputFilePath() const { return m_outputFilePath; }
