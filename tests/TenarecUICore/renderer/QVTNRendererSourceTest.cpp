/*
 * Checks how a source sizes its frame buffer from the reported video dimensions at three bytes a
 * pixel, reusing the memory when frames shrink and refusing sizes too large to count.
 */
#include "renderer/QVTNRendererSource.h"

#include "ExpectKey.h"

#include <gtest/gtest.h>

namespace {

void SetSize(QVTNRendererSource& source, int width, int height) {
  source.m_videoDetails.m_width = width;
  source.m_videoDetails.m_height = height;
}

TEST(QVTNRendererSourceTest, FrameBufferGrowsOnlyAndToTheExactFrameSize) {
  QVTNRendererSource source;
  source.UpdateFrameBuffer();  // details not reported yet
  EXPECT_EQ(source.m_frameSize, 0u);
  EXPECT_EQ(source.m_lastFetchedTimeMS, -1);

  SetSize(source, 320, 240);
  source.UpdateFrameBuffer();
  EXPECT_EQ(source.m_frameSize, 320u * 240 * 3);
  EXPECT_EQ(source.m_capacity, 320u * 240 * 3);
  ASSERT_NE(source.m_frameBuffer, nullptr);

  SetSize(source, 160, 120);
  // The same address afterwards shows that the smaller frame reuses the block: only the frame size
  // drops, the capacity stays.
  const unsigned char* kept = source.m_frameBuffer.get();
  source.UpdateFrameBuffer();
  EXPECT_EQ(source.m_frameSize, 160u * 120 * 3);
  EXPECT_EQ(source.m_capacity, 320u * 240 * 3);
  EXPECT_EQ(source.m_frameBuffer.get(), kept);

  SetSize(source, 640, 480);
  source.UpdateFrameBuffer();
  EXPECT_EQ(source.m_capacity, 640u * 480 * 3);
}

TEST(QVTNRendererSourceTest, SizeBeyondThirtyTwoBitsIsRefusedNotWrapped) {
  QVTNRendererSource source;
  // 65536 x 32768 x 3 is 6442450944 bytes, which would wrap to 2147483648 in 32 bits and pass for
  // a valid size.
  SetSize(source, 65536, 32768);
  QV_EXPECT_KEY(source.UpdateFrameBuffer(), "kQVErrorInternal");
  EXPECT_EQ(source.m_capacity, 0u);
}

}  // namespace
