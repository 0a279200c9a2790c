/*
 * Carries pictures and sound from a writing caller to one worker thread through a mutex-guarded
 * deque. A push waits for room, fills a job and appends it; Run takes jobs from the front, and
 * Encode passes each to the file with the lock released. One condition variable serves every kind
 * of wait, so changes are announced with notify_all and each waiter rechecks its own predicate. A
 * failure or a cancel is permanent: nothing clears either flag, and later pushes return false.
 */
#include "detail/QVMP4EncodingQueue.h"

#include "detail/QVMP4FileWriter.h"

#include "QVLogger.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

// Thread safety: every member below m_mutex in the header is guarded by it. The file is
// touched only by the encoding thread while the thread runs, and only by the owner before
// the thread starts and after Drain or the destructor has joined it.

QVMP4EncodingQueue::QVMP4EncodingQueue(QVMP4FileWriter& file, size_t depth, int width,
                                       int height)
    : m_file(file), m_depth(std::max<size_t>(depth, 1)), m_width(width), m_height(height) {
  // Started in the constructor body, when the mutex and flags Run uses are already built.
  m_thread = std::thread([this] { Run(); });
}

QVMP4EncodingQueue::~QVMP4EncodingQueue() {
  // Without the cancel first, Run would still encode each waiting job before it saw the stop.
  Cancel();
  Stop();
}

bool QVMP4EncodingQueue::WaitForRoom(std::unique_lock<std::mutex>& lock, bool video) {
  // A failure or cancel counts as room, so a blocked write wakes and returns false. Only pictures
  // are held to the depth: with depth 2 and two pictures waiting, a third blocks while sound still
  // enters, up to 64 jobs.
  auto room = [&] {
    return m_failed || m_cancelled ||
           ((!video || m_pictures + m_reserved < m_depth) &&
            m_jobs.size() + m_reserved < kMaxWaitingJobs);
  };
  if (!room()) {
    ++m_blockedWrites;
    m_changed.notify_all();
    m_changed.wait(lock, room);
    --m_blockedWrites;
  }
  return !m_failed && !m_cancelled;
}

bool QVMP4EncodingQueue::PushVideo(const uint8_t* frame, int width, int bitsPerPixel,
                                   uint64_t timeNS100, bool keyFrame) {
  Job job;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!WaitForRoom(lock, true)) {
      return false;
    }
    ++m_reserved;  // the place is taken while the picture is copied without the lock
    // A reused buffer usually has the capacity already, so the resize below seldom allocates.
    if (!m_spare.empty()) {
      job.pixels = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  const size_t pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
  const size_t row = static_cast<size_t>(m_width) * pixelBytes;
  const size_t stride = static_cast<size_t>(width) * pixelBytes;
  bool copied = true;
  // An exception must not leave here: the place reserved above would stay taken and shrink the
  // queue for good.
  try {
    job.pixels.resize(row * static_cast<size_t>(m_height));
    // A 1928-pixel frame for a 1920-pixel file at 32 bits copies 7680 bytes a row and steps 7712
    // in the source.
    for (size_t y = 0; y < static_cast<size_t>(m_height); ++y) {
      std::memcpy(&job.pixels[y * row], frame + y * stride, row);
    }
  } catch (const std::exception&) {
    copied = false;
  }
  job.video = true;
  job.bitsPerPixel = bitsPerPixel;
  job.timeNS100 = timeNS100;
  job.keyFrame = keyFrame;

  std::lock_guard<std::mutex> lock(m_mutex);
  --m_reserved;
  if (!copied) {
    QV_LOG("QVMP4Encoder: out of memory for a frame at %llu",
           static_cast<unsigned long long>(timeNS100));
    m_failed = true;
  }
  // The state may have changed while the copy ran unlocked.
  if (m_failed || m_cancelled) {
    m_changed.notify_all();
    return false;
  }
  m_jobs.push_back(std::move(job));
  ++m_pictures;
  m_mostPictures = std::max(m_mostPictures, m_pictures);
  m_changed.notify_all();
  return true;
}

bool QVMP4EncodingQueue::PushAudio(std::vector<int16_t>& samples, size_t sampleFrames) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!WaitForRoom(lock, false)) {
    return false;
  }
  Job job;
  // Moved only after the wait, so a refused block stays with the caller.
  job.samples = std::move(samples);
  job.sampleFrames = sampleFrames;
  m_jobs.push_back(std::move(job));
  m_changed.notify_all();
  return true;
}

bool QVMP4EncodingQueue::Drain() {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The last job leaves m_jobs before it is encoded, so an empty deque alone is not enough.
    m_changed.wait(lock, [&] { return m_jobs.empty() && !m_busy; });
  }
  Stop();
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_failed && !m_cancelled;
}

void QVMP4EncodingQueue::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelled = true;
  m_jobs.clear();
  // Kept equal to the video jobs in m_jobs. m_reserved is left alone, as the copying write gives
  // its place back itself.
  m_pictures = 0;
  m_changed.notify_all();
}

void QVMP4EncodingQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
  }
  // Makes a second Stop harmless, as when the destructor follows Drain.
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

void QVMP4EncodingQueue::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stop || (!m_hold && !m_jobs.empty()); });
    // After a stop, an unheld thread still works through the remaining jobs before it gets here.
    if (m_hold || m_jobs.empty()) {
      return;  // stopped; a drain has emptied the queue first
    }
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    if (job.video) {
      --m_pictures;
    }
    m_busy = true;
    // Taking the job made room, so a blocked write can go on while this one is encoded.
    m_changed.notify_all();
    lock.unlock();
    const bool ok = Encode(job);
    lock.lock();
    m_busy = false;
    if (job.video && m_spare.size() < m_depth) {
      m_spare.push_back(std::move(job.pixels));
    }
    if (!ok) {
      // Nothing after a failure can make the file whole: the rest is dropped, and the
      // caller's next write or EndWriting reports it.
      m_failed = true;
      m_jobs.clear();
      m_pictures = 0;
    }
    m_changed.notify_all();
  }
}

bool QVMP4EncodingQueue::Encode(Job& job) {
  try {
    if (job.video) {
      return m_file.WriteVideo(job.pixels.data(), m_width, job.bitsPerPixel, job.timeNS100,
                               job.keyFrame);
    }
    return m_file.WriteAudio(job.samples.data(), job.sampleFrames);
  } catch (const std::exception& e) {
    QV_LOG("QVMP4Encoder: encoding ended by '%s'", e.what());
    return false;
  } catch (...) {
    // Nothing may leave the thread's function; the caller learns of it as a failure.
    QV_LOG("QVMP4Encoder: encoding ended by an unknown exception");
    return false;
  }
}

void QVMP4EncodingQueue::HoldForTesting(bool hold) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hold = hold;
  m_changed.notify_all();
}

size_t QVMP4EncodingQueue::QueuedPicturesForTesting() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pictures;
}

size_t QVMP4EncodingQueue::MostQueuedPicturesForTesting() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_mostPictures;
}

void QVMP4EncodingQueue::WaitForBlockedWriteForTesting() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [&] { return m_blockedWrites > 0; });
}
