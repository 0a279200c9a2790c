// The silent sink: every frame is "played" once the foundation's clock has passed its time,
// so playback without a sound device (or under a test clock) keeps real time.
#include "detail/QVAudioSink.h"

#include "QVAudioFormat.h"

#include "QVTime.h"

#include <chrono>
#include <thread>

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
// How often a waiting write looks at the clock and at the stop request.
constexpr std::chrono::milliseconds kPollInterval(1);

class QVNullAudioSink : public QVAudioSink {
 public:
  QVNullAudioSink() : m_startTicks(QVGetTickCountSinceAppStartTimeNS100()) {}

  bool Write(const int16_t* /*frames*/, int64_t count, const std::atomic<bool>& stop) override {
    const int64_t written = m_writtenFrames + count;
    const uint64_t due =
        m_startTicks + static_cast<uint64_t>(written) * kTicksPerSecond / kQVAudioClipSampleRate;
    while (QVGetTickCountSinceAppStartTimeNS100() < due) {
      if (stop.load()) return false;
      std::this_thread::sleep_for(kPollInterval);
    }
    m_writtenFrames = written;
    return !stop.load();
  }

  void Drain(const std::atomic<bool>& /*stop*/) override {}  // each write ends played
  const char* GetName() const override { return "silent sink"; }

 private:
  uint64_t m_startTicks;
  int64_t m_writtenFrames = 0;
};

}  // namespace

std::unique_ptr<QVAudioSink> QVOpenNullSink() { return std::make_unique<QVNullAudioSink>(); }
