// The states of the video renderer's state machine (also passed to the transform manager's
// texture-parameter queries).
#pragma once

enum QVTNVideoRendererState : int {
  kQVTNVideoRendererPlaying = 1,         // the 67 ms playback timer runs
  kQVTNVideoRendererStopped = 2,         // initial state; frames are drawn on demand
  kQVTNVideoRendererPublishing = 3,      // the publishing thread runs
  kQVTNVideoRendererPublishFinished = 4,  // the publishing thread has ended; the poll completes it
};
