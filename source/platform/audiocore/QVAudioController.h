// The audio library's controller: it makes importers, exporters and new clips, keeps the
// imported clips by id, and plays clips on the default device (ALSA when its default
// device opens, else a silent sink paced by the foundation's clock).
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class IQVAudioImportCallback;
class IQVAudioPlaybackClip;
class IQVStream;
class QVAudioClip;
class QVWAVExporter;
class QVWAVImporter;
struct QVAudioPlayback;

// Called on the playback thread when a playback has played its whole range.
class QVAUDIOCORE_EXPORT IQVAudioPlaybackCallback {
 public:
  virtual ~IQVAudioPlaybackCallback();
  virtual void OnPlaybackFinished(int playbackID) = 0;
};

class QVAUDIOCORE_EXPORT QVAudioController {
 public:
  static constexpr int kClipInMemory = 3;  // the kind of clip GetNewClip makes
  static constexpr int kExportPCM16 = 1;   // the one export format

  QVAudioController();
  // Stops every playback first.
  ~QVAudioController();
  QVAudioController(const QVAudioController&) = delete;
  QVAudioController& operator=(const QVAudioController&) = delete;

  // A new importer over this controller, the caller's to delete.
  QVWAVImporter* GetWAVImporter(IQVAudioImportCallback* callback, void* userData,
                                bool noiseReduction);
  // A new, empty clip to edit (the kind kClipInMemory), the caller's to delete; null for
  // another kind.
  QVAudioClip* GetNewClip(int kind);
  // An imported clip; null for an unknown id.
  std::shared_ptr<QVAudioClip> GetClip(int id) const;
  // Keeps the clip under a new id (importers call it).
  int AddClip(std::shared_ptr<QVAudioClip> clip);
  // A new exporter, the caller's to delete: format kExportPCM16, rate and channel count -1
  // (the clips') or the clips' own; null otherwise. The callback and data are unused.
  QVWAVExporter* GetWAVExporter(int format, int sampleRate, int channels, void* callback,
                                void* userData);

  // Plays positions [start, end) of the clip (1-based frames, clamped to the clip) on a
  // thread of its own; the clip must stay unchanged until the playback is stopped. The
  // playback's id, or -1 when the range is empty.
  int StartPlayBackOnDefaultDevice(IQVAudioPlaybackClip* clip, int start, int end,
                                   IQVAudioPlaybackCallback* callback);
  // Stops the playback with that id (-1: all) and waits for its thread, which notices the
  // request within a millisecond or one device period. False for an unknown id.
  bool StopPlayBack(int playbackID);
  bool IsPlaying() const;
  // Frames the latest playback has handed to its sink (played, on the silent sink).
  int64_t GetPlayedFrames() const;
  // The first position (1-based) of the latest playback; 0 when none was started.
  int GetPlaybackStartPosition() const;
  // The name of the sink the latest playback uses ("ALSA default device", "silent sink").
  const char* GetPlaybackSinkName() const;

  // Writes the newest clip made by GetNewClip that still exists to the stream as a
  // 16-bit stereo 44100-Hz WAV file; false when there is none or the stream fails.
  bool WriteTo(IQVStream* stream) const;

  // Plays on the silent sink even where an ALSA device opens (tests).
  static void ForceSilentSinkForTesting(bool silent);

 private:
  friend class QVAudioClip;
  void ForgetNewClip(QVAudioClip* clip);

  mutable std::mutex m_mutex;
  std::map<int, std::shared_ptr<QVAudioClip>> m_clips;
  int m_nextClipID = 1;
  std::vector<QVAudioClip*> m_newClips;
  std::vector<std::unique_ptr<QVAudioPlayback>> m_playbacks;
  int m_nextPlaybackID = 1;
};
