/*
 * Defines the H.264 settings record's defaulted constructors, destructor and assignment, and
 * answers the frame rate from its field.
 */
#include "QVH264VideoSettings.h"

QVH264VideoSettings::QVH264VideoSettings() = default;
QVH264VideoSettings::~QVH264VideoSettings() = default;
QVH264VideoSettings::QVH264VideoSettings(const QVH264VideoSettings&) = default;
QVH264VideoSettings& QVH264VideoSettings::operator=(const QVH264VideoSettings&) = default;

double QVH264VideoSettings::GetFrameRate() const { return m_frameRate; }
