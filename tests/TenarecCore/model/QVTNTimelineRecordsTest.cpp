// The timeline entry records and the parts every manager shares: ordering by key, at most
// one entry per key, whole-set replacement, the pan-zoom watchers and the annotation list.
#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntriesManager.h"
#include "tenareccore/model/timeline/QVTNPanZoomsManager.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "../QVTNContextFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each assignment goes through a second reference to the same object, so the operator receives its
// own address as the source. The recorder has to exist before the assignments, since it is what
// the report is looked up in. The trim entry is then compared with a fresh one to show that 1000
// and 500 survived.
TEST(QVTNTimelineRecordsTest, SelfAssignmentIsReportedAndCopiesNothing) {
  qvtest::AssertRecorder asserts;
  QVTNTrimEntry trim(1000, 500);
  QVTNTrimEntry& sameTrim = trim;
  trim = sameTrim;
  EXPECT_TRUE(asserts.Saw("Self assignment in QVTNTrimEntry& operator="));
  EXPECT_EQ(trim, QVTNTrimEntry(1000, 500));

  QVTNPanZoomEntry key(0, kQVTNPanZoomSpeed1, 0.3, 0.3, 2.0);
  QVTNPanZoomEntry& sameKey = key;
  key = sameKey;
  EXPECT_TRUE(asserts.Saw("Self assignment in QVTNPanZoomEntry& operator="));
}

TEST(QVTNTimelineRecordsTest, PanZoomKeysAreEqualWithinATolerance) {
  const QVTNPanZoomEntry key(10, kQVTNPanZoomSpeed2, 0.5, 0.5, 2.0);
  // The tolerance lies between these two offsets: 0.500009 is 0.000009 away from 0.5 and still
  // equal, while 0.50002 is 0.00002 away and differs. The speed has no such slack.
  EXPECT_EQ(key, QVTNPanZoomEntry(10, kQVTNPanZoomSpeed2, 0.500009, 0.5, 2.0));
  EXPECT_NE(key, QVTNPanZoomEntry(10, kQVTNPanZoomSpeed2, 0.50002, 0.5, 2.0));
  EXPECT_NE(key, QVTNPanZoomEntry(10, kQVTNPanZoomSpeed3, 0.5, 0.5, 2.0));
}

TEST(QVTNTimelineRecordsTest, TextSetKeepsTheFirstEntryOfAStartTime) {
  QVTNGenericTextEntrySet set;
  QVTNGenericTextEntry first;
  first.startTimeMS = 1000;
  first.durationMS = 2000;
  first.m_textStrings = {"Title", "Sub"};
  // The copy shares start time 1000 and differs in duration alone. The set treats it as a
  // duplicate key, and insert leaves the stored element untouched, so 2000 remains and 500 is
  // discarded.
  QVTNGenericTextEntry second = first;
  second.durationMS = 500;
  set.insert(first);
  set.insert(second);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set.begin()->durationMS, 2000);
}

TEST(QVTNTimelineRecordsTest, SetEntriesSwapsInTheWholeSetAndRefusesNull) {
  QVTNGenericTextEntriesManager manager;
  auto entries = std::make_unique<QVTNGenericTextEntrySet>();
  QVTNGenericTextEntry entry;
  entry.startTimeMS = 5;
  entry.m_textStrings = {"Caption"};
  entries->insert(entry);
  manager.SetEntries(std::move(entries));
  ASSERT_EQ(manager.GetEntries().size(), 1u);
  // Null is refused before the held set is given up, so the one entry stored above is still there
  // afterwards.
  QV_EXPECT_KEY(manager.SetEntries(nullptr), "kQVErrorInternal");
  EXPECT_EQ(manager.GetEntries().size(), 1u);
}

// Stores the address of the notifying manager on every call, so the size counts notifications and
// the elements tell who sent them. The pointers are not owned.
class CountingWatcher : public IQVTNPanZooomsWatcher {
 public:
  void OnPanZoomsChanged(const IQVTNPanZoomsManager& manager) override {
    seen.push_back(&manager);
  }
  std::vector<const IQVTNPanZoomsManager*> seen;
};

TEST(QVTNTimelineRecordsTest, WatchersHearOnlyWhileRegistered) {
  QVTNPanZoomsManager manager;
  CountingWatcher watcher;
  manager.AddWatcher(&watcher);
  // Adding the same watcher twice leaves one registration: a single notify yields one call, and a
  // single RemoveWatcher is enough to silence it.
  manager.AddWatcher(&watcher);
  manager.NotifyWatchers();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0], &manager);
  manager.RemoveWatcher(&watcher);
  manager.NotifyWatchers();
  EXPECT_EQ(watcher.seen.size(), 1u);
}

TEST(QVTNTimelineRecordsTest, AnnotationInsertAppendsAtOrPastTheEnd) {
  QVTNAnnotationManager manager;
  const QVRect rect(0, 0, 10, 10);
  // Index 5 in an empty list appends. After push_back the list is 100, 300; index 1 puts 200
  // between them; index 3 then equals the size, so 400 goes to the end.
  manager.insert(5, QVTNAnnotation(rect, 100, 1, kQVTNAnnotationClockwise));
  manager.push_back(QVTNAnnotation(rect, 300, 1, kQVTNAnnotationClockwise));
  manager.insert(1, QVTNAnnotation(rect, 200, 1, kQVTNAnnotationClockwise));
  manager.insert(3, QVTNAnnotation(rect, 400, 1, kQVTNAnnotationClockwise));
  std::vector<uint64_t> times;
  for (const QVTNAnnotation& a : manager.GetAnnotationList()) times.push_back(a.timestamp);
  EXPECT_EQ(times, (std::vector<uint64_t>{100, 200, 300, 400}));
  manager.clear();
  EXPECT_TRUE(manager.GetAnnotationList().empty());
}

}  // namespace
