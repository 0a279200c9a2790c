// The bounded hand-over between an MP4 writer's caller and its encoding thread: a write
// copies the picture (or takes the sound samples) into a job and returns, the thread
// converts and encodes the jobs in the order they came, so the caller composes the next
// frame while x264 works. Owned by QVMP4Writer between BeginWriting and EndWriting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class QVMP4FileWriter;

class QVMP4EncodingQueue {
 public:
  // At most `depth` pictures wait (and at most kMaxWaitingJobs jobs in all); a write that
  // finds the queue full waits for room. `file` must outlive the queue. Starts the thread.
  QVMP4EncodingQueue(QVMP4FileWriter& file, size_t depth, int width, int height);
  // Drops what is still queued and joins the thread; the file is left to its owner.
  ~QVMP4EncodingQueue();
  QVMP4EncodingQueue(const QVMP4EncodingQueue&) = delete;
  QVMP4EncodingQueue& operator=(const QVMP4EncodingQueue&) = delete;

  static constexpr size_t kMaxWaitingJobs = 64;

  // Queue a picture of rows of `width` × bitsPerPixel / 8 bytes (the file's width of each
  // row is copied) or a block of interleaved samples (taken, `samples` is left empty).
  // False once an earlier job has failed or the queue was cancelled: nothing is queued.
  bool PushVideo(const uint8_t* frame, int width, int bitsPerPixel, uint64_t timeNS100,
                 bool keyFrame);
  bool PushAudio(std::vector<int16_t>& samples, size_t sampleFrames);
  // Waits until every queued job is encoded and ends the thread. False when a job failed.
  bool Drain();
  // Drops the queued jobs; the thread ends after the job it is encoding, if any.
  void Cancel();

  // Test seams: a held thread takes no job (a stop still ends it); the count of pictures
  // waiting, the most that ever waited, and a wait until a write is blocked on a full queue.
  void HoldForTesting(bool hold);
  size_t QueuedPicturesForTesting();
  size_t MostQueuedPicturesForTesting();
  void WaitForBlockedWriteForTesting();

 private:
  struct Job {
    bool video = false;
    std::vector<uint8_t> pixels;  // the file's width × height, packed
    int bitsPerPixel = 0;
    uint64_t timeNS100 = 0;
    bool keyFrame = false;
    std::vector<int16_t> samples;
    size_t sampleFrames = 0;
  };

  // Waits for room for one more job (a picture when `video`); false when pushing is over.
  bool WaitForRoom(std::unique_lock<std::mutex>& lock, bool video);
  void Run();
  bool Encode(Job& job);
  void Stop();

  QVMP4FileWriter& m_file;
  const size_t m_depth;
  const int m_width;
  const int m_height;

  std::mutex m_mutex;
  std::condition_variable m_changed;  // a job came or went, or a flag changed
  std::deque<Job> m_jobs;
  std::vector<std::vector<uint8_t>> m_spare;  // picture buffers to reuse
  size_t m_pictures = 0;                      // video jobs in m_jobs
  size_t m_reserved = 0;                      // pictures being copied in by a write
  size_t m_mostPictures = 0;
  size_t m_blockedWrites = 0;
  bool m_busy = false;  // the thread is encoding a job taken from m_jobs
  bool m_failed = false;
  bool m_cancelled = false;
  bool m_stop = false;
  bool m_hold = false;
  std::thread m_thread;
};
