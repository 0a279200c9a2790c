/*
 * Defines the AAC settings record's constructors, destructor and assignment as defaulted, so
 * copying is memberwise.
 */
#include "QVAACAudioSettings.h"

QVAACAudioSettings::QVAACAudioSettings() = default;
QVAACAudioSettings::~QVAACAudioSettings() = default;
QVAACAudioSettings::QVAACAudioSettings(const QVAACAudioSettings&) = default;
QVAACAudioSettings& QVAACAudioSettings::operator=(const QVAACAudioSettings&) = default;
