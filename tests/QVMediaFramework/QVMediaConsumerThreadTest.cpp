#include "MediaTestDoubles.h"

#include "IQVMediaConsumer.h"
#include "QVAudioSample.h"
#include "QVMediaConsumerThread.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVMediaSampleQ.h"
#include "QVPullToPushFilter.h"

#include "AssertRecorder.h"

#include "QVException.h"
#include "QVExceptionUtils.h"
#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;

// A work item that logs its runs and is done after a number of them.
class CountedConsumer : public IQVMediaConsumer {
 public:
  CountedConsumer(std::string name, int runs, std::vector<std::string>& log)
      : m_name(std::move(name)), m_runsLeft(runs), m_log(log) {}
  QVErrorCodeEnum Run() override {
    m_log.push_back(m_name);
    ++runs;
    if (--m_runsLeft == 0 && throwAtEnd) {
      throw std::runtime_error("consumer broke");
    }
    return kQVErrSuccess;
  }
  unsigned char IsDone() override { return m_runsLeft <= 0 || done.load(); }
  int32_t CanWaitForMS() override { return waitMS; }

  int32_t waitMS = MAX_WAIT_DURATION_MS;
  bool throwAtEnd = false;
  std::atomic<bool> done{false};
  std::atomic<int> runs{0};

 private:
  std::string m_name;
  int m_runsLeft;
  std::vector<std::string>& m_log;
};

TEST(QVMediaConsumerThreadTest, DoneConsumerEndsThePassWhereItIsRemoved) {
  std::vector<std::string> log;
  CountedConsumer a("A", 2, log);
  CountedConsumer b("B", 0, log);
  CountedConsumer c("C", 2, log);
  QVMediaConsumerThread thread;
  for (IQVMediaConsumer* consumer : std::vector<IQVMediaConsumer*>{&a, &b, &c}) {
    EXPECT_EQ(kQVErrSuccess, thread.AddConsumer(consumer));
  }
  EXPECT_EQ(kQVErrBadArgument, thread.AddConsumer(nullptr));
  // Without meta information the passes run back to back: the thread ends on its own.
  ASSERT_TRUE(thread.start());
  thread.join();
  EXPECT_EQ((std::vector<std::string>{"A", "A", "C", "C"}), log);
}

TEST(QVMediaConsumerThreadTest, WaitTimeMustLieBetween1And10000) {
  qvtest::AssertRecorder asserts;
  QVMediaConsumerThread thread;
  EXPECT_EQ(kQVErrBadArgument, thread.SetMaxWaitTime(0));
  EXPECT_EQ(kQVErrBadArgument, thread.SetMaxWaitTime(10001));
  EXPECT_EQ(2u, asserts.Count());
  EXPECT_TRUE(asserts.Saw("Incorrect Wait Time"));
  EXPECT_EQ(kQVErrSuccess, thread.SetMaxWaitTime(10000));
  EXPECT_EQ(kQVErrSuccess, thread.SetMaxWaitTime(1));
}

TEST(QVMediaConsumerThreadTest, UnknownMessageIsReported) {
  qvtest::AssertRecorder asserts;
  QVMediaConsumerThread thread;
  EXPECT_EQ(kQVErrSuccess,
            thread.Update(static_cast<QVMediaPublishMetaInfo::QVMetaInfoMessageID>(3)));
  EXPECT_TRUE(asserts.Saw("Getting a message which is not handled"));
  EXPECT_EQ(kQVErrSuccess, thread.Update(QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet));
  EXPECT_EQ(1u, asserts.Count());
}

TEST(QVMediaConsumerThreadTest, HeadTimeMessageWakesAWaitingThread) {
  // The consumer asks for the longest wait; only the message can end it early.
  std::vector<std::string> log;
  CountedConsumer waiter("W", 1000, log);
  MetaInfoPtr metaInfo(new QVMediaPublishMetaInfo());
  QVMediaConsumerThread thread;
  thread.SetMediaPublishMetaInfo(metaInfo);
  thread.SetMaxWaitTime(10000);
  thread.AddConsumer(&waiter);
  ASSERT_TRUE(thread.start());
  while (waiter.runs.load() == 0) {  // subscribed once it has run
    std::this_thread::yield();
  }
  waiter.done = true;
  metaInfo->SetVideoFirstFrameInQueueTiming(5);
  thread.join();
  EXPECT_FALSE(log.empty());
}

class RecordingExceptionHandler : public IQVExceptionHandler {
 public:
  void HandleException(QVException& exception) override {
    std::lock_guard<std::mutex> guard(mutex);
    reasons.push_back(exception.GetReason().GetUTF8String());
  }
  std::mutex mutex;
  std::vector<std::string> reasons;
};

TEST(QVMediaConsumerThreadTest, EscapingExceptionEndsTheThreadAndIsReported) {
  RecordingExceptionHandler handler;
  QVExceptionUtils::GetInstance().SetHandler(&handler);
  std::vector<std::string> log;
  CountedConsumer breaking("X", 1, log);
  breaking.throwAtEnd = true;
  CountedConsumer other("Y", 1000000, log);
  QVMediaConsumerThread thread;
  thread.AddConsumer(&breaking);
  thread.AddConsumer(&other);
  ASSERT_TRUE(thread.start());
  thread.join();
  QVExceptionUtils::GetInstance().SetHandler(nullptr);
  EXPECT_EQ(std::vector<std::string>{"X"}, log);
  ASSERT_EQ(1u, handler.reasons.size());
  EXPECT_EQ(kQVExceptionMsgStr, handler.reasons[0]);
}

// A producer that pushes into a bounded queue, pausing when asked and resuming when the
// queue allows, while a consumer thread drains it into a slow target.
class Producer : public IQVPushSampleSource {
 public:
  QVErrorCodeEnum PausePushing() override {
    paused = true;
    return kQVErrSuccess;
  }
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget*) override { return kQVErrSuccess; }
  QVErrorCodeEnum DisconnectOut() override { return kQVErrSuccess; }
  bool paused = false;
};

// Slow by a short sleep a sample, not by spinning: a spin of yields costs a whole time slice
// each on a machine whose cores are all busy, which made the case run for minutes there.
class SlowTarget : public qvtest::RecordingTarget {
 public:
  QVErrorCodeEnum PushSample(IQVMediaSample* sample) override {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    times.push_back(sample->GetSampleTime());
    return kQVErrSuccess;
  }
  std::vector<uint64_t> times;
};

TEST(QVMediaConsumerThreadTest, SlowConsumerKeepsTheQueueWithinItsMemory) {
  constexpr uint32_t kSampleSize = 1000;
  constexpr uint32_t kMaxMemory = 4500;
  constexpr int kSamples = 300;
  MetaInfoPtr metaInfo(new QVMediaPublishMetaInfo());
  Producer producer;
  QVMediaSampleQ queue;
  QVPullToPushFilter puller;
  SlowTarget target;
  QVMediaConsumerThread thread;
  queue.SetMaxMemSize(kMaxMemory);
  queue.SetMediaPublishMetaInfo(metaInfo);
  queue.ConnectIn(&producer);
  queue.ConnectOut(&puller);
  puller.ConnectIn(&queue);
  puller.ConnectOut(&target);
  // Subscribed with a short wait: the queue's head messages arrive from the producer's
  // thread while the consumer thread holds its lock in a pull; neither may block the other.
  thread.SetMediaPublishMetaInfo(metaInfo);
  thread.SetMaxWaitTime(1);
  thread.AddConsumer(&puller);
  ASSERT_TRUE(thread.start());

  uint32_t mostMemory = 0;
  std::vector<unsigned char> bytes(kSampleSize, 3);
  for (int i = 0; i < kSamples;) {
    if (producer.paused) {
      if (!queue.CanResume()) {
        std::this_thread::yield();
        continue;
      }
      producer.paused = false;
    }
    auto* block = new QVAudioSample(bytes.data(), kSampleSize, static_cast<uint64_t>(i), 1, 44100,
                                    16, 1.0f, false);
    if (queue.PushSample(block) == kQVErrSuccess) {
      ++i;
    }
    block->Release();
    mostMemory = std::max(mostMemory, queue.GetMemUsedForTesting());
  }
  queue.EndPushing();
  thread.join();

  EXPECT_LE(mostMemory, kMaxMemory + kSampleSize);
  ASSERT_EQ(static_cast<size_t>(kSamples), target.times.size());
  for (int i = 0; i < kSamples; ++i) {
    EXPECT_EQ(static_cast<uint64_t>(i), target.times[i]);
  }
  EXPECT_EQ(1, target.endCount);
}

TEST(QVMediaConsumerThreadTest, HeadMessagesFromTheProducersThreadDoNotBlockAPass) {
  // Every push goes into an empty queue, so each one tells the meta information (and so
  // the consumer thread) about a new head while the producer holds the queue's lock, and
  // often while the consumer thread is in a pass that is about to look at the queue.
  MetaInfoPtr metaInfo(new QVMediaPublishMetaInfo());
  Producer producer;
  QVMediaSampleQ queue;
  QVPullToPushFilter puller;
  SlowTarget target;
  QVMediaConsumerThread thread;
  queue.SetMediaPublishMetaInfo(metaInfo);
  queue.ConnectIn(&producer);
  queue.ConnectOut(&puller);
  puller.ConnectIn(&queue);
  puller.ConnectOut(&target);
  thread.SetMediaPublishMetaInfo(metaInfo);
  thread.SetMaxWaitTime(1);
  thread.AddConsumer(&puller);
  ASSERT_TRUE(thread.start());
  unsigned char bytes[4] = {};
  for (int i = 0; i < 200; ++i) {
    while (!queue.IsEmpty()) {
      std::this_thread::yield();
    }
    auto* block = new QVAudioSample(bytes, 4, static_cast<uint64_t>(i), 1, 44100, 16, 1.0f, false);
    EXPECT_EQ(kQVErrSuccess, queue.PushSample(block));
    block->Release();
  }
  queue.EndPushing();
  thread.join();
  EXPECT_EQ(200u, target.times.size());
}

}  // namespace
