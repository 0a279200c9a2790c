/*
 * Holds the newest picture of each source and the latest microphone level in one process-wide
 * store guarded by a single mutex. A capture thread asks whether a picture is due, publishes it,
 * and so wakes the readers waiting for a higher number.
 */
#include "QVLiveCapture.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPicturePeriod = std::chrono::milliseconds(200);
constexpr auto kLevelLifetime = std::chrono::milliseconds(500);

struct Slot {
  QVLivePicture picture;
  Clock::time_point at;
};

struct Store {
  std::mutex mutex;
  std::condition_variable changed;
  Slot slots[2];
  // Counted outside the slots, because publishing overwrites a slot's whole picture, number
  // included.
  uint64_t numbers[2] = {0, 0};
  float level = 0.0f;
  Clock::time_point levelAt;
};

Store& TheStore() {
  static Store* store = new Store();  // read by capture threads up to the process's end
  return *store;
}

size_t IndexOf(QVLiveSource source) { return source == QVLiveSource::kScreen ? 1 : 0; }

}  // namespace

bool QVLivePictureDue(QVLiveSource source) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  const Slot& slot = store.slots[IndexOf(source)];
  return slot.picture.number == 0 || Clock::now() - slot.at >= kPicturePeriod;
}

void QVLivePicturePublish(QVLiveSource source, QVLivePicture picture) {
  Store& store = TheStore();
  {
    std::lock_guard<std::mutex> lock(store.mutex);
    const size_t index = IndexOf(source);
    // Pre-increment makes the first number 1, so 0 keeps meaning that there is no picture.
    picture.number = ++store.numbers[index];
    store.slots[index].picture = std::move(picture);
    store.slots[index].at = Clock::now();
  }
  // Both sources share this condition, so every waiter is woken and checks its own slot again.
  store.changed.notify_all();
}

bool QVLivePictureAfter(QVLiveSource source, uint64_t after, std::chrono::milliseconds wait,
                        QVLivePicture* picture) {
  Store& store = TheStore();
  std::unique_lock<std::mutex> lock(store.mutex);
  const Slot& slot = store.slots[IndexOf(source)];
  // The condition is tested before sleeping, so a picture that is already newer returns at once.
  if (!store.changed.wait_for(lock, wait, [&] { return slot.picture.number > after; })) {
    return false;
  }
  *picture = slot.picture;
  return true;
}

void QVLiveMicrophoneLevelPublish(const int16_t* samples, size_t count) {
  int peak = 0;
  // Widening to int first lets -32768 become 32768, which 16 bits cannot hold.
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // A peak of 32768 would give slightly more than 1, hence the cap.
  store.level = std::min(1.0f, static_cast<float>(peak) / 32767.0f);
  store.levelAt = Clock::now();
}

float QVLiveMicrophoneLevel() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  return Clock::now() - store.levelAt < kLevelLifetime ? store.level : 0.0f;
}
