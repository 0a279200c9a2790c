/*
 * Gives the frame the compiler's own memberwise construction, copying, assignment and destruction.
 */
#include "tenareccore/recording/QVVideoFrame.h"

QVVideoFrame::QVVideoFrame() = default;
QVVideoFrame::QVVideoFrame(const QVVideoFrame& other) = default;
QVVideoFrame& QVVideoFrame::operator=(const QVVideoFrame& other) = default;
QVVideoFrame::~QVVideoFrame() = default;
