/*
 * Tests a sample queue between a pushing source and a pulling target, then a filter that pulls
 * from such a queue and pushes onward. Samples enter through the queue's push call, which asks the
 * source to pause once a count or memory limit is reached, and leave in arrival order. End of
 * stream and aborts travel the same way downstream. The fixtures link the parts first, because
 * unlinked calls are refused, and the sample reference counts are followed to show who must
 * release what.
 */
#include "MediaTestDoubles.h"

#include "IQVMediaPublishMetaInfoObserver.h"
#include "IQVPullSampleTarget.h"
#include "QVAudioSample.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVMediaSampleQ.h"
#include "QVPullToPushFilter.h"

#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;

// The caller owns one reference and must release it, even after a successful push. The size is
// what the queue adds to its memory use.
IQVMediaSample* NewBlock(uint32_t size, uint64_t time) {
  std::vector<unsigned char> bytes(size, 1);
  return new QVAudioSample(bytes.data(), size, time, 1, 44100, 16, 1.0f, false);
}

// Accepts any link, so refusals seen in the link test come from the queue itself.
class RecordingPullTarget : public IQVPullSampleTarget {
 public:
  QVErrorCodeEnum TerminatePulling() override {
    ++terminated;
    return kQVErrSuccess;
  }
  QVErrorCodeEnum SetDuration(uint64_t duration) override {
    lastDuration = duration;
    return kQVErrSuccess;
  }
  QVErrorCodeEnum ConnectIn(IQVPullSampleSource*) override { return kQVErrSuccess; }
  QVErrorCodeEnum DisconnectIn() override { return kQVErrSuccess; }
  int terminated = 0;
  uint64_t lastDuration = 0;
};

class QueueTest : public ::testing::Test {
 protected:
  // Without a source the queue refuses pushes with kQVErrNotSet, so the link is made before any
  // test body runs.
  QueueTest() { queue.ConnectIn(&source); }
  // Pushes a new block and drops the test's reference.
  QVErrorCodeEnum Push(uint32_t size = 100, uint64_t time = 0) {
    IQVMediaSample* block = NewBlock(size, time);
    const QVErrorCodeEnum result = queue.PushSample(block);
    // Leaves an accepted sample with the queue's reference alone, which is why Pull can expect a
    // count of exactly 1.
    block->Release();
    return result;
  }
  // Pulls and releases one sample; returns the result and the sample's time.
  QVErrorCodeEnum Pull(uint64_t* time = nullptr) {
    IQVMediaSample* sample = nullptr;
    const QVErrorCodeEnum result = queue.PullSample(&sample);
    if (sample != nullptr) {
      // When no sample comes back, the caller's time keeps its old value.
      if (time != nullptr) {
        *time = sample->GetSampleTime();
      }
      EXPECT_EQ(1, sample->GetRefCountForTesting()) << "the caller gets the queue's reference";
      sample->Release();
    }
    return result;
  }

  QVMediaSampleQ queue;
  qvtest::RecordingSource source;
};

TEST_F(QueueTest, FullBySampleCountPausesTheSource) {
  queue.SetMaxNumSamples(3);
  EXPECT_EQ(kQVErrSuccess, Push());
  EXPECT_EQ(kQVErrSuccess, Push());
  EXPECT_EQ(0, source.pauseCount);
  EXPECT_EQ(kQVErrSuccess, Push());
  EXPECT_EQ(1, source.pauseCount) << "the third push fills the queue";
  EXPECT_TRUE(queue.IsFull());
  EXPECT_EQ(kQVErrNoRoom, Push());
  // The source has already paused, so a refused push does not ask it again.
  EXPECT_EQ(1, source.pauseCount);
  EXPECT_FALSE(queue.CanResume());

  EXPECT_EQ(kQVErrSuccess, Pull());
  EXPECT_TRUE(queue.CanResume()) << "one free place is the default window";
  EXPECT_EQ(kQVErrSuccess, Push());
}

TEST_F(QueueTest, SourceThatDoesNotPauseIsAskedAgain) {
  queue.SetMaxNumSamples(1);
  source.pauseResult = kQVErrFailed;
  // This push fills the single place and asks for a pause, which fails. The next push is refused
  // but asks once more, giving 2.
  EXPECT_EQ(kQVErrSuccess, Push());
  EXPECT_EQ(kQVErrNoRoom, Push());
  EXPECT_EQ(2, source.pauseCount);
  EXPECT_FALSE(queue.CanResume()) << "not paused, so nothing to resume";
}

TEST_F(QueueTest, FullByMemoryWaitsForTheResumeWindow) {
  queue.SetMaxMemSize(1000);
  queue.SetResumeWindowMemSize(500);
  EXPECT_EQ(kQVErrSuccess, Push(600));
  // The limit is checked before the sample is added: 600 is under 1000, so this one enters and
  // takes the use to 1200.
  EXPECT_EQ(kQVErrSuccess, Push(600)) << "queued, but now the memory is full";
  EXPECT_EQ(1200u, queue.GetMemUsedForTesting());
  EXPECT_TRUE(queue.IsFull());
  EXPECT_EQ(kQVErrNoRoom, Push(10));
  EXPECT_EQ(kQVErrSuccess, Pull());
  EXPECT_FALSE(queue.IsFull());
  // The limit alone would allow this push, as 600 of 1000 bytes are used. Once paused, the queue
  // also wants the resume window free, and 400 is below 500. After the next pull 1000 bytes are
  // free.
  EXPECT_EQ(kQVErrNoRoom, Push(10)) << "400 bytes free is less than the window";
  EXPECT_EQ(kQVErrSuccess, Pull());
  EXPECT_EQ(kQVErrSuccess, Push(10));
}

TEST_F(QueueTest, EmptyAndEndOfStream) {
  // An empty queue reports no data until the source ends pushing; after that, the same state means
  // end of stream.
  EXPECT_EQ(kQVErrNoData, Pull());
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_FALSE(queue.IsEOF());
  Push(100, 5);
  EXPECT_EQ(kQVErrSuccess, queue.EndPushing());
  EXPECT_FALSE(queue.IsEOF()) << "a queued sample can still be pulled";
  uint64_t time = 0;
  EXPECT_EQ(kQVErrSuccess, Pull(&time));
  EXPECT_EQ(5u, time);
  EXPECT_TRUE(queue.IsEOF());
  EXPECT_EQ(kQVErrEndOfStream, Pull());
  EXPECT_EQ(kQVErrBadArgument, queue.PullSample(nullptr));
}

TEST_F(QueueTest, SamplesComeOutInOrder) {
  // The times are deliberately unsorted: the queue keeps arrival order and does not sort by time.
  for (uint64_t time : {30, 10, 20}) {
    Push(100, time);
  }
  std::vector<uint64_t> order;
  uint64_t time = 0;
  while (Pull(&time) == kQVErrSuccess) {
    order.push_back(time);
  }
  EXPECT_EQ((std::vector<uint64_t>{30, 10, 20}), order);
  EXPECT_EQ(0u, queue.GetMemUsedForTesting());
}

TEST_F(QueueTest, HeadTimeGoesToTheMetaInfo) {
  MetaInfoPtr metaInfo(new QVMediaPublishMetaInfo());
  queue.SetMediaPublishMetaInfo(metaInfo);
  struct Counter : IQVMediaPublishMetaInfoObserver {
    QVErrorCodeEnum Update(QVMediaPublishMetaInfo::QVMetaInfoMessageID) override {
      ++count;
      return kQVErrSuccess;
    }
    int count = 0;
  } counter;
  // One message is expected for each new head: 700 on the push into the empty queue, then 800 when
  // the pull moves it to the front.
  metaInfo->SubscribeToMessage(QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet, &counter);
  Push(100, 700);
  EXPECT_EQ(700u, metaInfo->GetVideoFirstFrameInQueueTiming());
  Push(100, 800);
  EXPECT_EQ(700u, metaInfo->GetVideoFirstFrameInQueueTiming()) << "the head did not change";
  EXPECT_EQ(1, counter.count);
  Pull();
  EXPECT_EQ(800u, metaInfo->GetVideoFirstFrameInQueueTiming());
  EXPECT_EQ(2, counter.count);
  Pull();
  // Emptying the queue resets the time to 0, and a reset sends no message.
  EXPECT_EQ(0u, metaInfo->GetVideoFirstFrameInQueueTiming());
  EXPECT_EQ(2, counter.count) << "emptying tells nobody";
  // The counter dies with this test body, before the fixture's queue that was given the same
  // object, so it must be unsubscribed here.
  metaInfo->UnSubscribeToMessage(QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet, &counter);
}

TEST_F(QueueTest, PausingNotesTheNewestQueuedTime) {
  MetaInfoPtr metaInfo(new QVMediaPublishMetaInfo());
  queue.SetMediaPublishMetaInfo(metaInfo);
  queue.SetMaxNumSamples(2);
  Push(100, 10);
  Push(100, 20);
  // The second push reaches the limit of 2 and pauses the source; the time kept is that of the
  // newest sample, not of the head.
  EXPECT_EQ(20u, metaInfo->GetLastQueuedSampleTime());
}

TEST_F(QueueTest, QueuedSamplesAreReleasedWithTheQueue) {
  // The leak checker fails this test when the queue forgets its references.
  auto other = std::make_unique<QVMediaSampleQ>();
  other->ConnectIn(&source);
  IQVMediaSample* block = NewBlock(10, 0);
  other->PushSample(block);
  // One reference is the test's and one the queue's. Destroying the queue with the sample still
  // inside must give back only its own.
  EXPECT_EQ(2, block->GetRefCountForTesting());
  other.reset();
  EXPECT_EQ(1, block->GetRefCountForTesting());
  block->Release();
}

TEST(QueueLinkTest, LinkRules) {
  QVMediaSampleQ queue;
  qvtest::RecordingSource source;
  RecordingPullTarget target;
  IQVMediaSample* block = NewBlock(10, 0);
  // The null check comes before the link check, since no source is connected yet and the answer is
  // still kQVErrBadArgument.
  EXPECT_EQ(kQVErrBadArgument, queue.PushSample(nullptr));
  EXPECT_EQ(kQVErrNotSet, queue.PushSample(block));
  EXPECT_EQ(kQVErrNotSet, queue.BeginPushing());
  EXPECT_EQ(kQVErrNotSet, queue.EndPushing());
  EXPECT_EQ(kQVErrNotSet, queue.PushingTerminated());
  EXPECT_FALSE(queue.CanResume());
  EXPECT_EQ(kQVErrNotSet, queue.SetDuration(5));
  EXPECT_EQ(kQVErrNotSet, queue.DisconnectIn());
  EXPECT_EQ(kQVErrNotSet, queue.DisconnectOut());
  EXPECT_EQ(kQVErrBadArgument, queue.ConnectIn(nullptr));
  EXPECT_EQ(kQVErrBadArgument, queue.ConnectOut(nullptr));
  EXPECT_EQ(kQVErrSuccess, queue.ConnectIn(&source));
  // A link must be undone before it can be set again, even to the same object.
  EXPECT_EQ(kQVErrAlreadySet, queue.ConnectIn(&source));
  EXPECT_EQ(kQVErrSuccess, queue.BeginPushing());
  EXPECT_EQ(kQVErrSuccess, queue.PushingTerminated()) << "no target to tell";
  EXPECT_EQ(kQVErrSuccess, queue.ConnectOut(&target));
  EXPECT_EQ(kQVErrAlreadySet, queue.ConnectOut(&target));
  EXPECT_EQ(kQVErrSuccess, queue.SetDuration(5));
  EXPECT_EQ(5u, target.lastDuration);
  // The same call succeeded without a target above; now that one is linked, the abort is passed on
  // to it.
  EXPECT_EQ(kQVErrSuccess, queue.PushingTerminated());
  EXPECT_EQ(1, target.terminated);
  EXPECT_EQ(kQVErrSuccess, queue.DisconnectOut());
  EXPECT_EQ(kQVErrSuccess, queue.DisconnectIn());
  // Releases only the test's reference, so the refused push must not have kept one.
  block->Release();
}

// Pull-to-push filter --------------------------------------------------------------------------

// A queue holding `count` samples, linked to a pull-to-push filter that pushes into a
// recording target.
class PullToPushTest : public QueueTest {
 protected:
  // Runs after the base constructor, so the queue already has its source. Queue and filter are
  // linked in both directions: the filter pulls through one link, and the queue sends aborts
  // through the other.
  void SetUp() override {
    queue.ConnectOut(&filter);
    filter.ConnectIn(&queue);
    filter.ConnectOut(&target);
  }
  // Sample i gets time i, and the queue is left with the only reference to it.
  void Fill(int count) {
    for (int i = 0; i < count; ++i) {
      Push(100, static_cast<uint64_t>(i));
    }
  }

  QVPullToPushFilter filter;
  qvtest::RecordingTarget target;
};

TEST_F(PullToPushTest, PullsOneSamplePerRun) {
  Fill(3);
  EXPECT_EQ(kQVErrSuccess, filter.Run());
  EXPECT_EQ(1, target.beginCount);
  EXPECT_EQ(1u, target.samples.size());
  EXPECT_EQ(kQVErrSuccess, filter.Run());
  EXPECT_EQ(1, target.beginCount) << "begun once";
  EXPECT_EQ(2u, target.samples.size());
  EXPECT_EQ(10000, filter.CanWaitForMS());
}

TEST_F(PullToPushTest, DroppedSampleMakesItPullTheNextAtOnce) {
  Fill(3);
  target.pushResult = kQVErrSampleDropped;
  EXPECT_EQ(kQVErrSuccess, filter.Run());
  // Each dropped sample leads to another pull, so one run goes through all three. Finding the
  // queue empty after that still counts as success.
  EXPECT_EQ(3u, target.samples.size());
}

TEST_F(PullToPushTest, PullAllTakesUpToTheCount) {
  Fill(7);
  filter.PullAllSamples(true, 5);
  filter.Run();
  EXPECT_EQ(5u, target.samples.size());
  // Had this been honoured, the next run would push a single sample and end at 6. It takes the
  // remaining two, so the earlier setting still holds.
  filter.PullAllSamples(false, 0);  // ignored
  filter.Run();
  EXPECT_EQ(7u, target.samples.size());
}

TEST_F(PullToPushTest, FailedPushStopsTheRun) {
  Fill(3);
  filter.PullAllSamples(true, 5);
  target.pushResult = kQVErrFailed;
  // Unlike a drop, a failure ends the run after one sample although five were allowed. The run
  // still returns success, so its result does not reveal the failed push.
  EXPECT_EQ(kQVErrSuccess, filter.Run());
  EXPECT_EQ(1u, target.samples.size());
}

TEST_F(PullToPushTest, EndOfStreamEndsTheChainOnce) {
  Fill(1);
  queue.EndPushing();
  filter.Run();
  // The run that pushes the last sample does not look further; the end is noticed only when the
  // next pull finds nothing.
  EXPECT_FALSE(filter.IsDone());
  EXPECT_EQ(kQVErrEndOfStream, filter.Run());
  EXPECT_TRUE(filter.IsDone());
  EXPECT_EQ(1, target.endCount);
}

TEST_F(PullToPushTest, PausedOrUnlinkedDoesNothing) {
  Fill(1);
  EXPECT_EQ(kQVErrSuccess, filter.PausePushing());
  // A paused filter answers with the same code as an unlinked one. The queued sample stays where
  // it is and is pushed after the resume.
  EXPECT_EQ(kQVErrNotSet, filter.Run());
  EXPECT_EQ(kQVErrSuccess, filter.ResumePushing());
  EXPECT_EQ(kQVErrSuccess, filter.Run());
  EXPECT_EQ(1u, target.samples.size());

  QVPullToPushFilter unlinked;
  EXPECT_EQ(kQVErrNotSet, unlinked.Run());
  EXPECT_EQ(kQVErrNotSet, unlinked.PausePushing());
  EXPECT_EQ(kQVErrNotSet, unlinked.ResumePushing());
  EXPECT_EQ(kQVErrNotSet, unlinked.TerminatePulling());
  EXPECT_EQ(kQVErrNotSet, unlinked.SetDuration(1));
}

TEST_F(PullToPushTest, AbortReachesTheChain) {
  // The abort enters at the queue, which tells the filter; the filter marks itself done and tells
  // its own target.
  EXPECT_EQ(kQVErrSuccess, queue.PushingTerminated());
  EXPECT_TRUE(filter.IsDone());
  EXPECT_EQ(1, target.terminatedCount);
}

}  // namespace
