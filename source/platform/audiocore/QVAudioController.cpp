/*
 * Makes clips, importers and exporters, and plays each started range on a thread of its own, which
 * copies frames from the clip to a sink. One mutex guards the id maps, the list of new clips and
 * the list of playbacks, while atomics carry stop requests and progress between the threads. A
 * playback stays listed after it finishes, until StopPlayBack or the destructor takes it out and
 * joins its thread.
 */
#include "QVAudioController.h"

#include "IQVAudioPlaybackClip.h"
#include "QVAudioClip.h"
#include "QVAudioFormat.h"
#include "QVWAVExporter.h"
#include "QVWAVImporter.h"
#include "detail/QVAudioSink.h"

#include "QVLogger.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// At 44100 Hz this is 441 frames; the playback loop looks at the stop request once per chunk.
constexpr int64_t kPlaybackChunkFrames = kQVAudioClipSampleRate / 100;  // 10 ms

std::atomic<bool> gForceSilentSink{false};

std::unique_ptr<QVAudioSink> OpenDefaultSink() {
  // Read once per playback start, so changing the flag leaves running playbacks on their sink.
  if (!gForceSilentSink.load()) {
    if (auto alsa = QVOpenALSASink()) return alsa;
  }
  return QVOpenNullSink();
}

}  // namespace

// The thread and the getters share this object through a plain pointer, so it must outlive the
// thread. The id, sink name and start position are set before the thread starts and not changed
// after.
struct QVAudioPlayback {
  int id = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::atomic<int64_t> playedFrames{0};
  const char* sinkName = "";
  int startPosition = 0;
  std::thread thread;
};

IQVAudioPlaybackCallback::~IQVAudioPlaybackCallback() = default;

QVAudioController::QVAudioController() = default;

QVAudioController::~QVAudioController() {
  // The threads must be joined before the playbacks they use are destroyed.
  StopPlayBack(-1);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Clips from GetNewClip belong to the caller and may outlive the controller; clearing the owner
  // keeps their destructors from calling it.
  for (QVAudioClip* clip : m_newClips) clip->m_owner = nullptr;
}

QVWAVImporter* QVAudioController::GetWAVImporter(IQVAudioImportCallback* callback,
                                                 void* userData, bool noiseReduction) {
  return new QVWAVImporter(*this, callback, userData, noiseReduction);
}

QVAudioClip* QVAudioController::GetNewClip(int kind) {
  if (kind != kClipInMemory) return nullptr;
  auto* clip = new QVAudioClip();
  clip->m_owner = this;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_newClips.push_back(clip);
  return clip;
}

void QVAudioController::ForgetNewClip(QVAudioClip* clip) {
  // Called from the clip's destructor; the pointer is only compared, not followed.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_newClips.erase(std::remove(m_newClips.begin(), m_newClips.end(), clip), m_newClips.end());
}

std::shared_ptr<QVAudioClip> QVAudioController::GetClip(int id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_clips.find(id);
  return found == m_clips.end() ? nullptr : found->second;
}

int QVAudioController::AddClip(std::shared_ptr<QVAudioClip> clip) {
  // A null clip uses up no id; ids count up from 1 and are not given again.
  if (!clip) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  const int id = m_nextClipID++;
  m_clips[id] = std::move(clip);
  return id;
}

QVWAVExporter* QVAudioController::GetWAVExporter(int format, int sampleRate, int channels,
                                                 void* /*callback*/, void* /*userData*/) {
  if (format != kExportPCM16) return nullptr;
  // Only the clips' own rate and channel count pass, so no conversion is asked of the exporter.
  if (sampleRate != -1 && sampleRate != kQVAudioClipSampleRate) return nullptr;
  if (channels != -1 && channels != kQVAudioClipChannels) return nullptr;
  return new QVWAVExporter(*this);
}

int QVAudioController::StartPlayBackOnDefaultDevice(IQVAudioPlaybackClip* clip, int start,
                                                    int end, IQVAudioPlaybackCallback* callback) {
  if (!clip) return -1;
  // From 1-based positions to 0-based frames with an exclusive end: start 0 and end 11 on a
  // 5-frame clip become first 0 and last 5.
  const int64_t first = std::max(start, 1) - 1;
  const int64_t last = std::min<int64_t>(end, clip->GetLengthInSamples() + 1) - 1;
  if (last <= first) return -1;

  auto playback = std::make_unique<QVAudioPlayback>();
  QVAudioPlayback* p = playback.get();
  std::unique_ptr<QVAudioSink> sink = OpenDefaultSink();
  p->sinkName = sink->GetName();
  p->startPosition = static_cast<int>(first + 1);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    p->id = m_nextPlaybackID++;
    // Moving the owning pointer leaves the playback itself in place, so p stays valid while the
    // list grows or shrinks.
    m_playbacks.push_back(std::move(playback));
  }
  QV_LOG("QVAudioCore: playback %d of frames %lld..%lld on the %s", p->id,
         static_cast<long long>(first), static_cast<long long>(last), p->sinkName);
  p->thread = std::thread([p, clip, first, last, callback, sink = std::move(sink)]() {
    std::vector<int16_t> chunk(kPlaybackChunkFrames * kQVAudioClipChannels);
    for (int64_t at = first; at < last && !p->stop.load(); at += kPlaybackChunkFrames) {
      // The last chunk may be shorter: 1000 frames go out as 441, 441 and 118.
      const int64_t frames = std::min(kPlaybackChunkFrames, last - at);
      clip->ReadFrames(at, frames, chunk.data());
      if (!sink->Write(chunk.data(), frames, p->stop)) break;
      p->playedFrames += frames;
    }
    sink->Drain(p->stop);
    const bool completed = !p->stop.load();
    // Set before the callback, so IsPlaying called from there no longer counts this playback. A
    // stop request suppresses the callback.
    p->finished = true;
    if (completed && callback) callback->OnPlaybackFinished(p->id);
  });
  return p->id;
}

bool QVAudioController::StopPlayBack(int playbackID) {
  std::vector<std::unique_ptr<QVAudioPlayback>> stopping;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_playbacks.begin(); it != m_playbacks.end();) {
      if (playbackID == -1 || (*it)->id == playbackID) {
        // Taken out of the list under the lock but joined after it is released: a callback on the
        // playback thread may call a method that needs the mutex, and joining with it held would
        // deadlock.
        stopping.push_back(std::move(*it));
        it = m_playbacks.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& playback : stopping) {
    playback->stop = true;
    if (playback->thread.joinable()) playback->thread.join();
  }
  return playbackID == -1 || !stopping.empty();
}

bool QVAudioController::IsPlaying() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::any_of(m_playbacks.begin(), m_playbacks.end(),
                     [](const auto& p) { return !p->finished.load(); });
}

int64_t QVAudioController::GetPlayedFrames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The last entry is the latest playback not yet stopped; a finished one still reports its final
  // count.
  return m_playbacks.empty() ? 0 : m_playbacks.back()->playedFrames.load();
}

int QVAudioController::GetPlaybackStartPosition() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_playbacks.empty() ? 0 : m_playbacks.back()->startPosition;
}

const char* QVAudioController::GetPlaybackSinkName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_playbacks.empty() ? "" : m_playbacks.back()->sinkName;
}

bool QVAudioController::WriteTo(IQVStream* stream) const {
  // Held through the whole write: a new clip being deleted waits in ForgetNewClip, so its
  // stretches stay alive until the write is done.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_newClips.empty()) return false;
  return QVWAVExporter::WriteClip(stream, *m_newClips.back(), 0, 0);
}

void QVAudioController::ForceSilentSinkForTesting(bool silent) { gForceSilentSink = silent; }
