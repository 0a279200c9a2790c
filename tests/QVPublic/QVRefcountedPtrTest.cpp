/*
 * Checks shared ownership in QVRefcountedPtr by counting destructor runs: copies raise the count,
 * and the object goes once, with its last share. Each counter is declared before the pointers that
 * use it, because the destructor writes to it through a raw pointer.
 */
#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts its own deletions, so the test sees exactly when the last share went.
struct Tracked {
  explicit Tracked(int* deletions) : m_deletions(deletions) {}
  ~Tracked() { ++*m_deletions; }
  int* m_deletions;
};

TEST(QVRefcountedPtrTest, DefaultOwnsCountOfOneAndNoObject) {
  // A pointer without an object still has a count, which copies share, so the count cannot tell
  // whether it is null.
  QVRefcountedPtr<Tracked> empty;
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(empty.GetRefCount(), 1);
  QVRefcountedPtr<Tracked> copy = empty;
  EXPECT_EQ(empty.GetRefCount(), 2);
}

TEST(QVRefcountedPtrTest, LastReleaseDeletesObjectOnce) {
  int deletions = 0;
  {
    QVRefcountedPtr<Tracked> owner(new Tracked(&deletions));
    {
      QVRefcountedPtr<Tracked> filterShare = owner;
      EXPECT_EQ(owner.GetRefCount(), 2);
      EXPECT_EQ(filterShare.Get(), owner.Get());
    }
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(owner.GetRefCount(), 1);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(QVRefcountedPtrTest, AssignmentReleasesOldShareAndSelfAssignmentKeepsObject) {
  int firstDeleted = 0;
  int secondDeleted = 0;
  QVRefcountedPtr<Tracked> a(new Tracked(&firstDeleted));
  QVRefcountedPtr<Tracked> b(new Tracked(&secondDeleted));
  // Releasing the old share before taking the new one would delete the object here, as this is its
  // sole share.
  a = a;  // NOLINT
  EXPECT_EQ(firstDeleted, 0);
  EXPECT_EQ(a.GetRefCount(), 1);
  QVRefcountedPtr<Tracked> alias = a;
  a = alias;
  EXPECT_EQ(firstDeleted, 0);
  a = b;
  EXPECT_EQ(firstDeleted, 0) << "alias still shares the first object";
  EXPECT_EQ(b.GetRefCount(), 2);
  alias = QVRefcountedPtr<Tracked>();
  EXPECT_EQ(firstDeleted, 1);
  EXPECT_EQ(secondDeleted, 0);
}

TEST(QVRefcountedPtrTest, SharesTakenAndDroppedOnManyThreadsDeleteOnce) {
  int deletions = 0;
  {
    QVRefcountedPtr<Tracked> owner(new Tracked(&deletions));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Captured by value, so each thread also holds a share of its own until it ends; the count
      // is back at 1 after the joins.
      threads.emplace_back([owner] {
        for (int i = 0; i < 1000; ++i) {
          QVRefcountedPtr<Tracked> share = owner;
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(owner.GetRefCount(), 1);
  }
  EXPECT_EQ(deletions, 1);
}

}  // namespace
