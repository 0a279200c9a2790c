/*
 * Compiles the recording parameters' defaulted special members in one place; copying is memberwise
 * and covers newly added fields.
 */
#include "tenareccore/model/records/QVTNRecordingParams.h"

QVTNRecordingParams::QVTNRecordingParams() = default;
QVTNRecordingParams::QVTNRecordingParams(const QVTNRecordingParams& other) = default;
QVTNRecordingParams& QVTNRecordingParams::operator=(const QVTNRecordingParams& other) = default;
QVTNRecordingParams::~QVTNRecordingParams() = default;
