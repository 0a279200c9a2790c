// The progress callback that keeps the user-interface thread's messages flowing while a long
// operation holds the thread.
#include "bridge/QVTNAudioImportProgressCallBack.h"
#include "bridge/QVTNGeneralProgressCallBack.h"

#include "AssertRecorder.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

void PostToThisThread(std::function<void()> closure) {
  ASSERT_TRUE(QVWin32PostThreadClosure(GetCurrentThreadId(), std::move(closure)));
}

bool QueueIsEmpty() {
  MSG msg;
  return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

TEST(GeneralProgressCallBackTest, KeepsTheValueNeverCancelsAndClonesIt) {
  QVTNAudioImportProgressCallBack progress(nullptr);
  EXPECT_EQ(progress.GetProgress(), 0);
  EXPECT_FALSE(progress.IsCancelled());
  progress.SetProgress(40);  // an empty queue: returns at once
  EXPECT_EQ(progress.GetProgress(), 40);
  EXPECT_FALSE(progress.IsCancelled());

  const std::unique_ptr<IQVGeneralProgressCallBack> clone(progress.Clone());
  EXPECT_EQ(clone->GetProgress(), 40);
  EXPECT_FALSE(clone->IsCancelled());

  qvtest::AssertRecorder asserts;
  progress.Extension1();
  progress.Extension2();
  EXPECT_EQ(asserts.Count(), 2u);
  EXPECT_TRUE(asserts.Saw("Not Implemented in QVTNGeneralProgressCallBack"));
}

TEST(GeneralProgressCallBackTest, DispatchesEveryMessageIncludingThosePostedMeanwhile) {
  QVTNGeneralProgressCallBack progress;
  std::vector<int> handled;
  PostToThisThread([&] {
    handled.push_back(1);
    PostToThisThread([&] { handled.push_back(3); });
  });
  PostToThisThread([&] { handled.push_back(2); });
  progress.SetProgress(10);
  EXPECT_EQ(handled, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(QueueIsEmpty());
}

// The user closes the application while an operation run from its loop reports progress:
// the quit request must still end that loop, with its code.
TEST(GeneralProgressCallBackTest, AQuitPostedDuringSetProgressStillEndsTheOuterLoop) {
  QVTNGeneralProgressCallBack progress;
  std::vector<int> handled;
  bool quitLost = false;
  PostToThisThread([&] {  // the long operation
    PostToThisThread([&] {
      handled.push_back(1);
      PostQuitMessage(7);
    });
    progress.SetProgress(50);
    handled.push_back(2);
    MSG pending;
    if (!PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
      quitLost = true;
      PostQuitMessage(-1);  // end the loop below anyway
    }
  });

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_FALSE(quitLost);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(static_cast<int>(msg.wParam), 7);
  EXPECT_EQ(handled, (std::vector<int>{1, 2}));
}

}  // namespace
