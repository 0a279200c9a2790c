/*
 * Forwards the publishing thread's job to the renderer, which is held by reference and must
 * outlive this object.
 */
#include "QVTNVideoPublishThreadCallbackReceiver.h"

#include "QVTNVideoRenderer.h"

QVTNVideoPublishThreadCallbackReceiver::QVTNVideoPublishThreadCallbackReceiver(
    QVTNVideoRenderer& renderer)
    : m_renderer(renderer) {}

QVTNVideoPublishThreadCallbackReceiver::~QVTNVideoPublishThreadCallbackReceiver() = default;

void QVTNVideoPublishThreadCallbackReceiver::Run() { m_renderer.PublishFrames(); }
