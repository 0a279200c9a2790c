/*
 * Tests the reference-counted object in which publishing filters share the frame rate, the video
 * start, the first queued time and the chapter list. The first tests drive that object directly:
 * values go in through setters, come back through getters, and observers record what they hear
 * during a set. One test adds chapters on a second thread while the main thread consumes them. The
 * last two go through QVVideoSampler filters, to show how a filter reports a missing object and
 * how shares keep it alive.
 */
#include "IQVMediaPublishMetaInfoObserver.h"
#include "QVMediaFilterBase.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVVideoSampler.h"

#include "AssertRecorder.h"

#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;

// Reads the time back inside the callback, so a test can prove that the value was stored before
// observers were told. It also means that a setter which notified under a non-recursive lock
// shared with the getter would hang here.
class CountingObserver : public IQVMediaPublishMetaInfoObserver {
 public:
  explicit CountingObserver(QVMediaPublishMetaInfo& metaInfo) : m_metaInfo(metaInfo) {}
  QVErrorCodeEnum Update(QVMediaPublishMetaInfo::QVMetaInfoMessageID id) override {
    ids.push_back(id);
    // Observers may read the meta information while they are told.
    seenTimes.push_back(m_metaInfo.GetVideoFirstFrameInQueueTiming());
    return kQVErrFailed;  // ignored
  }
  std::vector<int> ids;
  std::vector<uint64_t> seenTimes;

 private:
  // Held by reference, so the tests declare the object before its observers.
  QVMediaPublishMetaInfo& m_metaInfo;
};

TEST(QVMediaPublishMetaInfoTest, FrameDurationIsComputedOnceFromTheRate) {
  QVMediaPublishMetaInfo metaInfo;
  EXPECT_DOUBLE_EQ(30.0, metaInfo.GetFrameRate());
  // A second has 10,000,000 units of 100 ns; divided by 30 that is 333333.33, cut to 333333.
  EXPECT_EQ(333333u, metaInfo.GetNS100FrameRate());
  metaInfo.SetFrameRate(25.0);
  EXPECT_EQ(333333u, metaInfo.GetNS100FrameRate()) << "kept from the first request";

  QVMediaPublishMetaInfo other;
  other.SetFrameRate(25.0);
  // A fresh object is needed because the first one has already fixed its duration: 10,000,000 / 25
  // = 400000.
  EXPECT_EQ(400000u, other.GetNS100FrameRate());
}

TEST(QVMediaPublishMetaInfoTest, InitialValues) {
  QVMediaPublishMetaInfo metaInfo;
  EXPECT_EQ(0u, metaInfo.GetVideoOriginTime());
  EXPECT_FALSE(metaInfo.IsVideoStarted());
  EXPECT_EQ(0u, metaInfo.GetClockOffset());
  EXPECT_EQ(0u, metaInfo.GetLastQueuedSampleTime());
  EXPECT_FALSE(metaInfo.IsEncoderGraph());
  EXPECT_TRUE(metaInfo.GetRepeatFirstFrame());
  // A new object gives the no-data marker, while a reset object gives 0.
  EXPECT_EQ(QV_NO_DATA_TIMESTAMPNS100, metaInfo.GetVideoFirstFrameInQueueTiming());
}

TEST(QVMediaPublishMetaInfoTest, TheVideoStartIsReadWithItsOrigin) {
  QVMediaPublishMetaInfo metaInfo;
  // A non-zero start value makes an unwanted write visible.
  uint64_t origin = 12345;
  EXPECT_FALSE(metaInfo.GetVideoStartedOrigin(&origin));
  EXPECT_EQ(12345u, origin) << "no origin before the start";
  metaInfo.SetVideoStarted(5000000);
  EXPECT_TRUE(metaInfo.GetVideoStartedOrigin(&origin));
  EXPECT_EQ(5000000u, origin);
}

TEST(QVMediaPublishMetaInfoTest, ObserversAreToldOncePerMessage) {
  QVMediaPublishMetaInfo metaInfo;
  CountingObserver first(metaInfo);
  CountingObserver second(metaInfo);
  const auto message = QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet;
  EXPECT_EQ(kQVErrSuccess, metaInfo.SubscribeToMessage(message, &first));
  // A second subscription by the same observer is refused; otherwise it would hear one message
  // twice.
  EXPECT_EQ(kQVErrFailed, metaInfo.SubscribeToMessage(message, &first));
  EXPECT_EQ(kQVErrSuccess, metaInfo.SubscribeToMessage(message, &second));

  metaInfo.SetVideoFirstFrameInQueueTiming(700);
  EXPECT_EQ(std::vector<int>{0}, first.ids);
  EXPECT_EQ(std::vector<uint64_t>{700}, first.seenTimes) << "stored before the observers hear";
  EXPECT_EQ(std::vector<int>{0}, second.ids);

  metaInfo.ReSetVideoFirstFrameInQueueTiming();
  EXPECT_EQ(0u, metaInfo.GetVideoFirstFrameInQueueTiming());
  EXPECT_EQ(1u, first.ids.size()) << "a reset tells nobody";

  EXPECT_EQ(kQVErrSuccess, metaInfo.UnSubscribeToMessage(message, &first));
  EXPECT_EQ(kQVErrFailed, metaInfo.UnSubscribeToMessage(message, &first));
  metaInfo.SetVideoFirstFrameInQueueTiming(800);
  EXPECT_EQ(1u, first.ids.size());
  // The remaining observer heard both 700 and 800, so removing one leaves the other in place.
  EXPECT_EQ(2u, second.ids.size());
}

TEST(QVMediaPublishMetaInfoTest, UnsubscribingFromAnUnusedMessageIsRefused) {
  QVMediaPublishMetaInfo metaInfo;
  CountingObserver observer(metaInfo);
  EXPECT_EQ(kQVErrFailed, metaInfo.UnSubscribeToMessage(
                              QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet, &observer));
  metaInfo.SetVideoFirstFrameInQueueTiming(5);  // nobody listens: nothing happens
  EXPECT_TRUE(observer.ids.empty());
}

TEST(QVMediaPublishMetaInfoTest, ChaptersComeOutInTimeOrder) {
  QVMediaPublishMetaInfo metaInfo;
  uint64_t time = 12345;
  EXPECT_EQ(kQVErrNoData, metaInfo.GetFirstChapterTimeStamp(time));
  EXPECT_EQ(12345u, time);
  EXPECT_EQ(kQVErrNoData, metaInfo.ClearFirstChapterTimeStamp());

  // Out of order and with a repeat, so that both sorting and merging of equal times are exercised.
  for (uint64_t chapter : {500, 100, 300, 100}) {
    metaInfo.AddVideoChapter(chapter);
  }
  std::vector<uint64_t> order;
  while (metaInfo.GetFirstChapterTimeStamp(time) == kQVErrSuccess) {
    order.push_back(time);
    // Reading the first chapter leaves it in the list; without this removal the loop would never
    // end.
    EXPECT_EQ(kQVErrSuccess, metaInfo.ClearFirstChapterTimeStamp());
  }
  EXPECT_EQ((std::vector<uint64_t>{100, 300, 500}), order) << "100 added twice is kept once";
}

TEST(QVMediaPublishMetaInfoTest, ChaptersAddedWhileAnotherThreadConsumesThemAreNeverLost) {
  QVMediaPublishMetaInfo metaInfo;
  constexpr uint64_t kChapters = 2000;
  std::thread adder([&] {
    for (uint64_t i = 1; i <= kChapters; ++i) {
      // Distinct times matter here, since equal ones are merged and the consumer would never reach
      // its count.
      metaInfo.AddVideoChapter(i * 10);
    }
  });
  uint64_t consumed = 0;
  // A lost chapter shows as a test that hangs, not as a failed check, because the loop ends only
  // at 2000.
  while (consumed < kChapters) {
    // The widest window accepts any chapter, so false means that the list was empty at that
    // moment.
    if (metaInfo.ConsumeFirstChapterNear(0, UINT64_MAX)) {
      ++consumed;
    } else {
      std::this_thread::yield();
    }
  }
  adder.join();
  uint64_t time = 0;
  EXPECT_EQ(kQVErrNoData, metaInfo.GetFirstChapterTimeStamp(time));
}

TEST(QVMediaFilterBaseTest, MetaInfoFlagIsSetByAnObjectAndNeverCleared) {
  // Created before the filter is used, so that the assert raised by the refused chapter is
  // recorded.
  qvtest::AssertRecorder asserts;
  QVVideoSampler filter(QVUINTSize(2, 2), 32);
  filter.SetMediaPublishMetaInfo(MetaInfoPtr());
  EXPECT_FALSE(filter.IsMetaInfoSet());

  filter.SetMediaPublishMetaInfo(MetaInfoPtr(new QVMediaPublishMetaInfo()));
  EXPECT_TRUE(filter.IsMetaInfoSet());
  EXPECT_EQ(kQVErrSuccess, filter.AddChapter(1));

  filter.SetMediaPublishMetaInfo(MetaInfoPtr());
  // The flag only tells that an object was set once. It is no proof that the filter can still use
  // one.
  EXPECT_TRUE(filter.IsMetaInfoSet());
  EXPECT_EQ(kQVErrFailed, filter.AddChapter(1)) << "an empty pointer is refused, not used";
  EXPECT_TRUE(asserts.Saw("Meta Info Not Set"));
}

TEST(QVMediaFilterBaseTest, LastFilterToGoDeletesTheMetaInfo) {
  // The leak checker fails this test when the object outlives its last share.
  auto first = std::make_unique<QVVideoSampler>(QVUINTSize(2, 2), 32);
  auto second = std::make_unique<QVVideoSampler>(QVUINTSize(2, 2), 32);
  {
    MetaInfoPtr builder(new QVMediaPublishMetaInfo());
    first->SetMediaPublishMetaInfo(builder);
    second->SetMediaPublishMetaInfo(builder);
    // One share for the builder and one per filter. The count then falls to 2 with the first
    // filter, to 1 at the closing brace and to 0 with the second filter.
    EXPECT_EQ(3, builder.GetRefCount());
    first.reset();
    EXPECT_EQ(2, builder.GetRefCount());
  }
  second.reset();
}

}  // namespace
