// Playback on the default ALSA device.
#include "detail/QVAudioSink.h"

#include "QVAudioFormat.h"

#include "QVLogger.h"

#include <alsa/asoundlib.h>

namespace {

// The delay asked of ALSA, 0.1 s, which is 4410 frames at 44100 Hz.
constexpr unsigned kLatencyMicroseconds = 100000;

// As the holder's deleter, this closes the handle on every way out, including the early return
// when the device refuses the format.
struct PCMClose {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PCMHolder = std::unique_ptr<snd_pcm_t, PCMClose>;

// ALSA prints its own complaints to stderr; the sink logs the failures that matter.
void QuietALSAErrors(const char*, int, const char*, int, const char*, ...) {}

class QVALSAAudioSink : public QVAudioSink {
 public:
  explicit QVALSAAudioSink(PCMHolder pcm) : m_pcm(std::move(pcm)) {}
  // Dropping discards frames still waiting to play, so a stopped sink falls silent at once. The
  // handle is still open here, because members are destroyed after this body.
  ~QVALSAAudioSink() override { snd_pcm_drop(m_pcm.get()); }

  bool Write(const int16_t* frames, int64_t count, const std::atomic<bool>& stop) override {
    while (count > 0) {
      if (stop.load()) return false;
      // ALSA may take fewer frames than offered, hence the loop. The call can block, so a stop
      // request is noticed only between calls.
      snd_pcm_sframes_t done =
          snd_pcm_writei(m_pcm.get(), frames, static_cast<snd_pcm_uframes_t>(count));
      // Recovery from an underrun or a suspend returns 0, so nothing advances below and the same
      // frames are offered again; a result still negative ends the write.
      if (done < 0) done = snd_pcm_recover(m_pcm.get(), static_cast<int>(done), 1);
      if (done < 0) {
        QV_LOG("QVAudioCore: ALSA write: %s", snd_strerror(static_cast<int>(done)));
        return false;
      }
      // The pointer counts samples and the count frames: 100 frames written move it by 200.
      frames += done * kQVAudioClipChannels;
      count -= done;
    }
    return true;
  }

  void Drain(const std::atomic<bool>& stop) override {
    if (!stop.load()) snd_pcm_drain(m_pcm.get());
  }

  const char* GetName() const override { return "ALSA default device"; }

 private:
  PCMHolder m_pcm;
};

}  // namespace

std::unique_ptr<QVAudioSink> QVOpenALSASink() {
  snd_lib_error_set_handler(QuietALSAErrors);
  snd_pcm_t* raw = nullptr;
  // Opened without blocking, so a device another program holds fails at once instead of
  // stalling the caller; writes then block as usual.
  int result = snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (result < 0) {
    QV_LOG("QVAudioCore: no default ALSA device: %s", snd_strerror(result));
    return nullptr;
  }
  PCMHolder pcm(raw);
  snd_pcm_nonblock(pcm.get(), 0);
  // The 1 before the latency lets ALSA resample, so hardware without a native 44100 Hz rate can
  // still be accepted.
  result = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                              kQVAudioClipChannels, kQVAudioClipSampleRate, 1,
                              kLatencyMicroseconds);
  if (result < 0) {
    QV_LOG("QVAudioCore: ALSA default device refuses 44100 Hz stereo: %s", snd_strerror(result));
    return nullptr;
  }
  return std::make_unique<QVALSAAudioSink>(std::move(pcm));
}
