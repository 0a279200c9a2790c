// The video renderer's states (the values of its state machine). The compositing model
// reads them to choose texture options: 3 means publishing.
#pragma once

enum QVTNVideoRendererState : int {
  kQVTNVideoRendererPlaying = 1,
  kQVTNVideoRendererStopped = 2,  // initial
  kQVTNVideoRendererPublishing = 3,
  kQVTNVideoRendererPublishFinished = 4,
};
