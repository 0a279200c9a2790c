// The editing audio: one master clip of the audio library made of the sound of every clip
// of the timeline (branding videos, recordings), each exactly as long as its stretch of
// the timeline, and a merged stream of it with the fades of branding regions and
// recording segments. The video renderer owns one, plays it while previewing and reads
// it while publishing.
#pragma once

#include "TenarecCoreExport.h"

#include "QVAudioController.h"
#include "QVString.h"

#include <map>
#include <memory>

class IQVAudioPlaybackClip;
class IQVGeneralProgressCallBack;
class IQVTNContext;
class QVAudioClip;
class QVAudioEditableClip;
class QVFile;
class QVMultiAudioClipMergedStream;
class QVStateMachine;
class QVWAVImporter;
enum QVAudioEffectEnum : int;

class TENARECCORE_EXPORT QVTNAudioPlayer {
 public:
  // `rendererState` is the video renderer's state machine; state 3 is publishing.
  QVTNAudioPlayer(const IQVTNContext& context, const QVStateMachine& rendererState);
  virtual ~QVTNAudioPlayer();
  QVTNAudioPlayer(const QVTNAudioPlayer&) = delete;
  QVTNAudioPlayer& operator=(const QVTNAudioPlayer&) = delete;

  // Takes effect at the next Setup or Reload.
  void SetNoiseReduceEnabled(bool enabled);
  void SetImportCallback(IQVGeneralProgressCallBack* callback);

  // Builds the master clip and the merged stream; throws "kQVTNFileUnreadable" (naming
  // the file and why) for a sound file that cannot be imported, "kQVErrorInternal" when
  // another step fails, leaving the master as far as it was built.
  void Setup();
  // Stops playback, empties the master to its first frame and builds it again.
  void Reload();
  // Stops playback and, for a time from 0 up to the clip's length, plays from there to
  // the end on the default device.
  void Play(double seconds);
  void Stop();
  // The merged stream when an audio fade mode applies in the renderer's current state,
  // else the master clip; null before Setup.
  IQVAudioPlaybackClip* GetAudioClip();
  // Writes the master clip as a WAV file; throws "kQVErrorInternal" without a master or
  // when the file cannot be written.
  void WriteTo(const QVFile& file);

  const QVAudioController& GetAudioController() const { return m_controller; }

 private:
  int ImportIfRequired(const QVString& wavFile, const QVString& noiseReducedFile,
                       bool noiseReduce);
  // The clip's id; a file the importer refuses raises "kQVTNFileUnreadable" naming the
  // file and the importer's reason.
  int Import(QVWAVImporter& importer, const QVString& file);
  int ImportNoiseReduced(const QVString& wavFile, const QVString& noiseReducedFile);
  void GenerateMergedEffectClip();
  bool FadeApplies(int mode) const;

  IQVGeneralProgressCallBack* m_importCallback = nullptr;
  std::map<QVString, int> m_importCache;
  std::unique_ptr<QVWAVImporter> m_plainImporter;
  std::unique_ptr<QVWAVImporter> m_noiseReducingImporter;
  // Declared after the importers and before the clips: destroyed after the clips, before
  // the importers.
  QVAudioController m_controller;
  std::unique_ptr<QVAudioClip> m_masterClip;
  std::unique_ptr<QVMultiAudioClipMergedStream> m_mergedStream;
  std::unique_ptr<QVAudioEditableClip> m_masterClipEditor;
  const IQVTNContext& m_context;
  const QVStateMachine& m_rendererState;
  bool m_noiseReduce = false;
};
