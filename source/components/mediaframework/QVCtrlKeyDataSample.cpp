/*
 * Carries a control key value as a timed media sample with a zero-length payload.
 */
#include "QVCtrlKeyDataSample.h"

QVCtrlKeyDataSample::QVCtrlKeyDataSample(uint64_t time, int16_t pressed)
    : IQVMediaSample(kQVMediaSampleCtrlKeyData), m_pressed(pressed) {
  // The cast selects the byte-buffer overload; a bare nullptr would fit the bitmap one equally
  // well.
  SetInitializationParams(static_cast<unsigned char*>(nullptr), 0, time, false);
}

QVCtrlKeyDataSample::~QVCtrlKeyDataSample() = default;

int16_t QVCtrlKeyDataSample::GetCtrlKeyPressed() { return m_pressed; }

void QVCtrlKeyDataSample::SettCtrlKeyPressed(int16_t pressed) { m_pressed = pressed; }
