// Publishing of the video renderer. Stub until publishing lands: a publish is refused.
#include "QVTNVideoRenderer.h"

#include "IQVAudioPlaybackClip.h"
#include "QVAudioSampler.h"
#include "QVGenericVideoPublisher.h"
#include "QVVideoSampler.h"

#include "QVTNException.h"

// Outside the stopped state the call returns without a word; in the stopped state it raises
// "kQVErrorInternal". A quiet return therefore does not mean that a publish has begun.
void QVTNVideoRenderer::StartPublish() {
  if (!m_state.Validate(kQVTNVideoRendererStopped)) return;
  QVTN_THROW("kQVErrorInternal");
}

// Does nothing unless a publish is running. It sets a flag and returns at once, without waiting
// for the publish to end.
void QVTNVideoRenderer::CancelPublish() {
  if (!m_state.Validate(kQVTNVideoRendererPublishing)) return;
  m_cancelPublish = true;
}

void QVTNVideoRenderer::StartPublishTimer() {}

void QVTNVideoRenderer::StartPublishThread() {}

// Deletes first, so parts of an earlier chain do not survive into this one.
void QVTNVideoRenderer::CreatePublishChain() { DeletePublishChain(); }

// Releases the publisher before the two samplers. Resetting an empty pointer does nothing, so a
// repeated call is harmless.
void QVTNVideoRenderer::DeletePublishChain() {
  m_pPublisher.reset();
  m_pVideoSampler.reset();
  m_pAudioSampler.reset();
}

void QVTNVideoRenderer::PublishFrames() {}

// The noexcept is a promise: an exception that escaped from here would end the process.
void QVTNVideoRenderer::FinishPublishThread() noexcept {}

// Reports 0 and leaves audioTimeNS100 unchanged, so the caller's audio clock does not advance.
uint32_t QVTNVideoRenderer::PushAudioBlock(IQVAudioPlaybackClip* /*clip*/, uint32_t /*bytes*/,
                                           uint64_t& /*audioTimeNS100*/) {
  return 0;
}

void QVTNVideoRenderer::PushRemainingAudio(IQVAudioPlaybackClip* /*clip*/,
                                           uint64_t& /*audioTimeNS100*/) {}

bool QVTNVideoRenderer::SetPortionToBePlayedBack(IQVAudioPlaybackClip* /*clip*/, int /*fromMS*/) {
  return true;
}

void QVTNVideoRenderer::WriteSnapshot(const unsigned char* /*frame*/) {}

void QVTNVideoRenderer::PollPublish() {}

void QVTNVideoRenderer::CompletePublish() {}
