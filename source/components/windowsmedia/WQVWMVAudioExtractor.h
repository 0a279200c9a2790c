// The WMV audio extractor's graph: ASF reader -> null renderer for the video, ASF reader ->
// WavDest -> file writer for the audio.
#pragma once

#include "IQVWMVAudioExtractor.h"
#include "QVDShowGraphMediaControl.h"
#include "QVWindowsMediaExport.h"

#include <memory>

class QVWINDOWSMEDIA_EXPORT WQVWMVAudioExtractor : public IQVWMVAudioExtractor,
                                                   public QVDShowGraphMediaControl {
 public:
  WQVWMVAudioExtractor(const QVString& sourceFile, const QVString& wavFile);
  // Stops a running graph first, so that the WAV file is finished.
  ~WQVWMVAudioExtractor() override;
  // A copy shares the graph.
  WQVWMVAudioExtractor(const WQVWMVAudioExtractor&) = default;
  WQVWMVAudioExtractor& operator=(const WQVWMVAudioExtractor&) = default;

  void Start() override;
  void Stop() override;
  bool IsComplete() override;
  // Waits in slices of 100 ms until the file has been read, then stops the graph.
  virtual void WaitForCompletion();

 private:
  QVComPtr<IGraphBuilder> m_graph;
  // Shared by copies: the last one destroyed stops the graph.
  std::shared_ptr<const bool> m_owners = std::make_shared<const bool>(true);
};
