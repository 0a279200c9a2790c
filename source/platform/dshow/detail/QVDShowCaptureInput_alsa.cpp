// ALSA capture PCMs as microphones: 16-bit interleaved PCM at the connection's rate and
// channel count (ALSA converts where the hardware differs). A read waits at most 1/10 s at
// a time so that a stop is seen, and after the stop hands over only what the device holds; an overrun is recovered from (the stream fills the gap
// with silence); any other failure, an unplugged card's ENODEV among them, ends the input.
#include "detail/QVDShowCaptureInput.h"

#include "QVLogger.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace {

class QVDShowAlsaInput : public QVDShowCaptureInput {
 public:
  QVDShowAlsaInput(snd_pcm_t* pcm, size_t frameBytes, const std::atomic<bool>* stop)
      : m_pcm(pcm), m_frameBytes(frameBytes), m_stop(stop) {}
  ~QVDShowAlsaInput() override { snd_pcm_close(m_pcm); }

  bool TakeOverrun() override {
    const bool overrun = m_overrun;
    m_overrun = false;
    return overrun;
  }

  bool Read(std::vector<BYTE>* data, int* error) override {
    constexpr snd_pcm_uframes_t kFrames = 1024;
    // Silence where a plugin hands over frames without writing them (the `file` plugin past
    // the end of its input file).
    data->assign(kFrames * m_frameBytes, 0);
    for (;;) {
      // Once stopping, only what the device already holds.
      const bool stopping = m_stop != nullptr && m_stop->load();
      const int ready = snd_pcm_wait(m_pcm, stopping ? 0 : 100);
      if (ready == 0) {
        if (stopping) break;
        continue;
      }
      snd_pcm_sframes_t got = ready < 0 ? ready : snd_pcm_readi(m_pcm, data->data(), kFrames);
      if (got == -EAGAIN) {
        if (stopping) break;
        continue;
      }
      if (got == -EPIPE || got == -ESTRPIPE) {
        QV_LOG("capture input: ALSA overrun (%s), recovering", snd_strerror(static_cast<int>(got)));
        if (snd_pcm_recover(m_pcm, static_cast<int>(got), 1) == 0) {
          m_overrun = true;
          continue;
        }
      }
      if (got < 0) {
        *error = static_cast<int>(-got);
        QV_LOG("capture input: ALSA read failed: %s", snd_strerror(static_cast<int>(got)));
        return false;
      }
      data->resize(static_cast<size_t>(got) * m_frameBytes);
      return true;
    }
    *error = 0;
    return false;
  }

 private:
  snd_pcm_t* m_pcm;
  size_t m_frameBytes;
  const std::atomic<bool>* m_stop;
  bool m_overrun = false;
};

}  // namespace

std::unique_ptr<QVDShowCaptureInput> QVDShowOpenAlsaInput(const std::string& name,
                                                          const AM_MEDIA_TYPE& type,
                                                          const std::atomic<bool>* stop,
                                                          int* error) {
  if (type.majortype != MEDIATYPE_Audio || type.cbFormat < sizeof(WAVEFORMATEX)) {
    *error = EINVAL;
    return nullptr;
  }
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  if (wave->wBitsPerSample != 16) {
    *error = EINVAL;
    return nullptr;
  }
  snd_pcm_t* pcm = nullptr;
  int result = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (result < 0) {
    QV_LOG("capture input: ALSA device '%s' cannot be opened: %s", name.c_str(), snd_strerror(result));
    *error = -result;
    return nullptr;
  }
  result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                              wave->nChannels, wave->nSamplesPerSec, 1, 500000);
  if (result >= 0) {
    result = snd_pcm_start(pcm);
  }
  if (result < 0) {
    QV_LOG("capture input: ALSA device '%s' refuses %u Hz, %u channels: %s", name.c_str(),
           static_cast<unsigned>(wave->nSamplesPerSec), static_cast<unsigned>(wave->nChannels),
           snd_strerror(result));
    snd_pcm_close(pcm);
    *error = -result;
    return nullptr;
  }
  return std::make_unique<QVDShowAlsaInput>(pcm, static_cast<size_t>(wave->nBlockAlign), stop);
}
