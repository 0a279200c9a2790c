/*
 * Checks media samples and cursor records as plain objects: who owns the bytes, when they are
 * freed, and which fields count in comparisons. Samples are made with new and start with one
 * reference, so the tests end them with Release and not with delete. The last constructor argument
 * decides ownership: true hands the buffer or bitmap over, false asks for a copy. The mouse tests
 * build two samples, change one property of the second and compare. The cursor record tests cover
 * equality and the ordering of pointers to records.
 */
#include "QVAudioSample.h"
#include "QVBitmapData.h"
#include "QVCtrlKeyDataSample.h"
#include "QVMouseDataSample.h"
#include "QVRDMP4MousePointerData.h"
#include "QVVideoSample.h"

#include "AssertRecorder.h"
#include "NamedCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// A bitmap that says when it is deleted, so a test can see its sample go.
class WatchedBitmap : public QVBitmapData {
 public:
  explicit WatchedBitmap(bool& deleted) : QVBitmapData(nullptr, 16), m_deleted(deleted) {}
  ~WatchedBitmap() override { m_deleted = true; }

 private:
  // Refers to a variable of the test, which therefore has to outlive the bitmap.
  bool& m_deleted;
};

// Passes true as the last argument, so the sample owns the bitmap and deletes it when its last
// reference goes. The size of 16 is 2 * 2 pixels of 4 bytes.
QVVideoSample* NewWatchedFrame(bool& deleted) {
  return new QVVideoSample(new WatchedBitmap(deleted), 16, 0, QVUINTSize(2, 2), 32, false, true);
}

TEST(QVMediaSampleTest, LastReleaseDeletesTheSample) {
  bool deleted = false;
  QVVideoSample* sample = NewWatchedFrame(deleted);
  EXPECT_EQ(1, sample->GetRefCountForTesting());
  sample->Release();
  EXPECT_TRUE(deleted);

  deleted = false;
  sample = NewWatchedFrame(deleted);
  sample->AddRef();
  sample->Release();
  EXPECT_FALSE(deleted) << "a second reference keeps the sample alive";
  EXPECT_EQ(1, sample->GetRefCountForTesting());
  sample->Release();
  EXPECT_TRUE(deleted);
}

TEST(QVMediaSampleTest, CopiedBufferIsTheSamplesOwn) {
  unsigned char frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  QVVideoSample* sample = new QVVideoSample(frame, 8, 42, QVUINTSize(2, 1), 32, true, false);
  // Changing the array after construction shows whether the sample still reads it: its own first
  // byte has to stay 1.
  frame[0] = 99;
  ASSERT_NE(nullptr, sample->GetSampleBuffer());
  EXPECT_NE(frame, sample->GetSampleBuffer());
  EXPECT_EQ(1, sample->GetSampleBuffer()[0]);
  EXPECT_EQ(8u, sample->GetSampleSize());
  EXPECT_EQ(42u, sample->GetSampleTime());
  EXPECT_TRUE(sample->GetIsKeyFrame());
  EXPECT_EQ(kQVMediaSampleVideo, sample->GetType());
  EXPECT_EQ(kQVVideoSampleUncompressed, sample->GetVideoType());
  EXPECT_EQ(QVUINTSize(2, 1), sample->GetVideoSize());
  sample->Release();
}

TEST(QVMediaSampleTest, TakenOverBufferIsFreedWithTheSample) {
  // The leak checker fails this test when the sample does not free the buffer.
  unsigned char* pcm = new unsigned char[4]{9, 8, 7, 6};
  // With true as the last argument the sample keeps this very pointer and frees it, so the test
  // must not delete pcm itself.
  QVAudioSample* sample = new QVAudioSample(pcm, 4, 7, 2, 44100, 16, 0.5f, true);
  EXPECT_EQ(pcm, sample->GetSampleBuffer());
  EXPECT_EQ(kQVMediaSampleAudio, sample->GetType());
  EXPECT_EQ(kQVAudioSamplePCM, sample->GetAudioType());
  EXPECT_EQ(2u, sample->GetNumChannels());
  EXPECT_EQ(44100u, sample->GetSampleRate());
  EXPECT_EQ(16u, sample->GetBitsPerSample());
  EXPECT_FLOAT_EQ(0.5f, sample->GetAudioGain());
  sample->Release();
}

TEST(QVMediaSampleTest, RetimingAndKeyFlagChangeOnlyThoseFields) {
  // The cast picks the constructor that takes raw bytes. A bare nullptr would fit the bitmap
  // constructor just as well and not compile.
  QVVideoSample* sample = new QVVideoSample(static_cast<unsigned char*>(nullptr), 4, 10,
                                            QVUINTSize(1, 1), 32, false, false);
  EXPECT_NE(nullptr, sample->GetSampleBuffer()) << "a null buffer still gets room for the bytes";
  EXPECT_EQ(kQVErrSuccess, sample->SetSampleTime(500));
  EXPECT_EQ(kQVErrSuccess, sample->SetKeyFrame(true));
  EXPECT_EQ(500u, sample->GetSampleTime());
  EXPECT_TRUE(sample->GetIsKeyFrame());
  EXPECT_EQ(4u, sample->GetSampleSize());
  sample->Release();
}

TEST(QVMediaSampleTest, CtrlKeySampleHasNoBytes) {
  QVCtrlKeyDataSample* sample = new QVCtrlKeyDataSample(1234, 1);
  EXPECT_EQ(kQVMediaSampleCtrlKeyData, sample->GetType());
  EXPECT_EQ(0u, sample->GetSampleSize());
  EXPECT_EQ(1234u, sample->GetSampleTime());
  EXPECT_EQ(1, sample->GetCtrlKeyPressed());
  sample->SettCtrlKeyPressed(0);
  EXPECT_EQ(0, sample->GetCtrlKeyPressed());
  sample->Release();
}

TEST(QVMediaSampleTest, BitsPerPixelIsKeptInEightBits) {
  // 256 needs nine bits and its low eight are zero, so it reads back as 0, while 24 and 32 fit
  // unchanged.
  for (const auto& [given, kept] : std::map<uint32_t, uint32_t>{{24, 24}, {32, 32}, {256, 0}}) {
    QVVideoSample* sample = new QVVideoSample(static_cast<unsigned char*>(nullptr), 4, 0,
                                              QVUINTSize(1, 1), given, false, false);
    EXPECT_EQ(kept, sample->GetBitsPerPixel()) << given;
    sample->Release();
  }
}

TEST(QVMediaSampleTest, BitmapFormHandsOutTheBitmapsBytes) {
  unsigned char bytes[4] = {4, 3, 2, 1};
  QVBitmapData* bitmap = new QVBitmapData(bytes, 4);
  QVVideoSample* sample = new QVVideoSample(bitmap, 4, 0, QVUINTSize(1, 1), 32, false, true);
  EXPECT_EQ(bitmap->GetDataBuffer(), sample->GetSampleBuffer());
  sample->Release();
}

TEST(QVMediaSampleTest, BitmapFormRefusesCopiesAndNull) {
  qvtest::AssertRecorder asserts;
  // This bitmap lives on the stack, so a sample must not take it over. Passing false below asks
  // for a copy, which the bitmap form refuses with an assertion.
  QVBitmapData bitmap(nullptr, 4);
  QVVideoSample* copied = new QVVideoSample(&bitmap, 4, 0, QVUINTSize(1, 1), 32, false, false);
  EXPECT_TRUE(asserts.Saw("takeOverBuffer not supported"));
  EXPECT_EQ(nullptr, copied->GetSampleBuffer()) << "a refused bitmap leaves the sample empty";
  copied->Release();

  QVVideoSample* empty = new QVVideoSample(static_cast<QVBitmapData*>(nullptr), 4, 0,
                                           QVUINTSize(1, 1), 32, false, true);
  EXPECT_TRUE(asserts.Saw("! pBitmapData"));
  EXPECT_EQ(nullptr, empty->GetSampleBuffer());
  empty->Release();
}

// Mouse samples ----------------------------------------------------------------------------

struct MouseLook {
  uint64_t time = 100;
  unsigned char firstByte = 1;
  // May be at most 8, because NewMouse offers an array of that length.
  uint32_t size = 4;
  int16_t show = 1;
  int32_t bitsPerPixel = 32;
  QVPoint hotSpot{3.0, 4.0};
  QVIntRect bounds{0, 0, 2, 2};
  QVMouseButtonEnum button = kQVMouseButtonNone;
  uint32_t clicks = 0;
};

// Builds a sample from look and leaves its one reference to the caller. The sample is told to copy
// the bytes, so the local array may go out of scope on return.
QVMouseDataSample* NewMouse(const MouseLook& look) {
  unsigned char bits[8] = {look.firstByte, 2, 3, 4, 5, 6, 7, 8};
  auto* sample =
      new QVMouseDataSample(bits, look.size, look.time, look.bounds, look.bitsPerPixel,
                            look.hotSpot, false);
  sample->ShowMouse(look.show);
  sample->SetMouseClickInformation(look.button, look.clicks);
  return sample;
}

struct SameAsCase {
  const char* name;
  void (*change)(MouseLook&);
  bool same;
};
QV_PRINT_CASE_NAME(SameAsCase)

const SameAsCase kSameAsCases[] = {
    {"only_time_differs", [](MouseLook& m) { m.time = 999; }, true},
    {"hot_spot_within_tolerance", [](MouseLook& m) { m.hotSpot.x += 0.000009; }, true},
    {"hot_spot_x_off_by_tolerance", [](MouseLook& m) { m.hotSpot.x += 0.00001; }, false},
    {"hot_spot_y_off_by_tolerance", [](MouseLook& m) { m.hotSpot.y -= 0.00002; }, false},
    {"size_differs", [](MouseLook& m) { m.size = 8; }, false},
    {"show_flag_differs", [](MouseLook& m) { m.show = 0; }, false},
    {"bits_per_pixel_differ", [](MouseLook& m) { m.bitsPerPixel = 24; }, false},
    {"bounds_differ", [](MouseLook& m) { m.bounds.right = 3; }, false},
    {"button_differs", [](MouseLook& m) { m.button = kQVMouseButtonLeft; }, false},
    {"click_count_differs", [](MouseLook& m) { m.clicks = 2; }, false},
    {"cursor_bytes_differ", [](MouseLook& m) { m.firstByte = 9; }, false},
};

class MouseSameAsTest : public ::testing::TestWithParam<SameAsCase> {};

TEST_P(MouseSameAsTest, ComparesPictureAndPlaceNotTime) {
  MouseLook other;
  GetParam().change(other);
  QVMouseDataSample* a = NewMouse(MouseLook());
  QVMouseDataSample* b = NewMouse(other);
  EXPECT_EQ(GetParam().same, a->IsSameAs(*b));
  EXPECT_EQ(GetParam().same, b->IsSameAs(*a));
  a->Release();
  b->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseSameAsTest, ::testing::ValuesIn(kSameAsCases),
                         qvtest::CaseName());

TEST(QVMediaSampleTest, MouseSampleDefaultsAndValidity) {
  QVMouseDataSample* sample = NewMouse(MouseLook());
  EXPECT_EQ(kQVMediaSampleMouseData, sample->GetType());
  EXPECT_TRUE(sample->IsValid());
  sample->Release();

  // Made without NewMouse, whose setters would hide the values that the constructor itself gives.
  unsigned char bits[4] = {};
  auto* fresh = new QVMouseDataSample(bits, 4, 0, QVIntRect(0, 0, 2, 2), 32, QVPoint(), false);
  EXPECT_EQ(1, fresh->GetShowMouse());
  EXPECT_EQ(kQVMouseButtonNone, fresh->GetMouseButton());
  EXPECT_EQ(0u, fresh->GetMouseButtonClickCount());
  fresh->Release();

  MouseLook empty;
  empty.size = 0;
  MouseLook flat;
  // Runs from 5 to 5 along one axis and from 5 to 9 along the other, so it covers no area although
  // its bytes are there.
  flat.bounds = QVIntRect(5, 5, 5, 9);
  for (const MouseLook& look : {empty, flat}) {
    QVMouseDataSample* invalid = NewMouse(look);
    EXPECT_FALSE(invalid->IsValid());
    invalid->Release();
  }
}

// Cursor records ---------------------------------------------------------------------------

TEST(QVRDMP4MousePointerDataTest, EqualityLooksAtThePictureOnly) {
  const unsigned char bits[4] = {1, 2, 3, 4};
  QVRDMP4MousePointerData a(bits, 4, 1, 1, 32, QVPoint(1, 1));
  QVRDMP4MousePointerData b(bits, 4, 1, 1, 24, QVPoint(5, 5));
  b.m_id = 7;
  EXPECT_TRUE(a == b) << "bits per pixel, hot spot and id are not compared";
  EXPECT_TRUE(a.Compare(bits, 4, 1, 1));
  EXPECT_FALSE(a.Compare(bits, 4, 2, 1));
  EXPECT_FALSE(a.Compare(nullptr, 4, 1, 1));

  const unsigned char other[4] = {1, 2, 3, 5};
  QVRDMP4MousePointerData c(other, 4, 1, 1, 32, QVPoint());
  EXPECT_FALSE(a == c);

  QVRDMP4MousePointerData empty;
  EXPECT_EQ(nullptr, empty.m_data);
  // The length is -1 and not 0, so code that uses it has to allow for a negative value.
  EXPECT_EQ(-1, empty.m_dataLength);
  EXPECT_FALSE(empty == empty) << "records without bytes are never equal";
}

TEST(QVRDMP4MousePointerDataTest, OrdersByIdThenAddress) {
  qvtest::AssertRecorder asserts;
  // A vector keeps its elements next to each other, so a higher index means a higher address. The
  // checks for equal ids rely on that.
  std::vector<QVRDMP4MousePointerData> records(3);
  records[0].m_id = 2;
  records[1].m_id = 1;
  records[2].m_id = 2;
  // The record type doubles as its own comparison object: operator() takes two pointers and says
  // whether the first goes before the second.
  const QVRDMP4MousePointerData order;
  EXPECT_TRUE(order(&records[1], &records[0]));
  EXPECT_FALSE(order(&records[0], &records[1]));
  EXPECT_TRUE(order(&records[0], &records[2])) << "same id: the lower address first";
  EXPECT_FALSE(order(&records[2], &records[0]));
  EXPECT_EQ(0u, asserts.Count());

  EXPECT_FALSE(order(nullptr, &records[0]));
  EXPECT_TRUE(asserts.Saw("QVRDMP4MousePointerData ()"));
}

}  // namespace
