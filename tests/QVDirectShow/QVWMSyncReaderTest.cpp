// Round trip through FFmpeg: frames of a synthetic camera written by the WM ASF writer,
// read back by the synchronous reader.
#include "DShowFixture.h"
#include "dshow.h"
#include "wmsdk.h"

#include <cstring>

namespace {

class QVWMSyncReaderTest : public qvtest::DShowFixture {
 protected:
  // 3 s of 320x240 at 15 frames per second (a 45-frame camera), written to `path`.
  void WriteCameraClip(const std::string& path, bool throughFixTs) {
    // The period is in units of 100 ns: 666,666 is 1/15 s, cut to a whole number.
    QVDShowDeviceDescription camera = Device(u"clip camera", {CapturePin({Mode(MEDIASUBTYPE_RGB24, 320, 240, 666666)})});
    // The limit makes the source end by itself. Without an end of stream the wait for completion
    // below would not return.
    camera.frameLimit = 45;
    SetCameras({camera});
    QVDShowTesting::SetUnpacedStreamingForTesting(true);

    QVComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &graph));
    QVComPtr<IBaseFilter> source = BindDevice(CLSID_VideoInputDeviceCategory);
    QVComPtr<IBaseFilter> writer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfWriter, &writer));
    ASSERT_EQ(S_OK, QueryInterface<IFileSinkFilter>(writer)->SetFileName(QVString(path).GetBuffer(), nullptr));
    ASSERT_EQ(S_OK, graph->AddFilter(source, u"Video input filter"));
    ASSERT_EQ(S_OK, graph->AddFilter(writer, u"Video File Writer"));
    QVComPtr<IPin> into = PinNamed(writer, u"Video Input 01");
    // The time stamp filter sits between camera and writer, so both routes end in the same writer
    // pin and must give the same number of frames.
    if (throughFixTs) {
      QVComPtr<IBaseFilter> fix;
      ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TNFixTs, &fix));
      ASSERT_EQ(S_OK, graph->AddFilter(fix, u"Fix Timestamp"));
      // The null pointer means that no started flag is given, which is the case the filter's test
      // is about. It is set before the pins connect and the graph runs.
      ASSERT_EQ(S_OK, QueryInterface<IAmbrelMediaInfo>(fix)->SetVideoStartedFlag(nullptr));
      ASSERT_EQ(S_OK, graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(fix, u"Input"), nullptr));
      ASSERT_EQ(S_OK, graph->ConnectDirect(PinNamed(fix, u"Output"), into, nullptr));
    } else {
      ASSERT_EQ(S_OK, graph->ConnectDirect(PinNamed(source, u"Capture"), into, nullptr));
    }
    auto control = QueryInterface<IMediaControl>(graph);
    auto events = QueryInterface<IMediaEventEx>(graph);
    ASSERT_EQ(S_OK, control->Run());
    long code = 0;
    // -1 waits without a time limit. An aborted graph also ends the wait, with another event code,
    // which is why the code is checked as well.
    ASSERT_EQ(S_OK, events->WaitForCompletion(-1, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    // The graph is stopped before its filters are released at the end of this function and before
    // the caller opens the file.
    ASSERT_EQ(S_OK, control->Stop());
  }

  QVComPtr<IWMSyncReader> Open(const std::string& path) {
    QVComPtr<IWMSyncReader> reader;
    EXPECT_EQ(S_OK, WMCreateSyncReader(nullptr, 0, &reader));
    EXPECT_EQ(S_OK, reader->Open(QVString(path).GetBuffer()));
    return reader;
  }

  // Reads from the reader's present position to the end of its range and checks the size of each
  // frame on the way. The time stamps are in units of 100 ns.
  static std::vector<QWORD> ReadTimes(const QVComPtr<IWMSyncReader>& reader) {
    std::vector<QWORD> times;
    for (;;) {
      // Declared inside the loop, so each buffer is released before the next one is asked for.
      QVComPtr<INSSBuffer> sample;
      QWORD time = 0;
      QWORD duration = 0;
      DWORD flags = 0;
      DWORD output = 0;
      WORD stream = 0;
      // Stream numbers start at 1, unlike the output numbers, which start at 0.
      const HRESULT hr = reader->GetNextSample(1, &sample, &time, &duration, &flags, &output, &stream);
      if (hr == NS_E_NO_MORE_SAMPLES) {
        return times;
      }
      EXPECT_EQ(S_OK, hr);
      // Another error is recorded and ends the loop; one that came back on each call would
      // otherwise keep it running forever.
      if (hr != S_OK) {
        return times;
      }
      DWORD length = 0;
      sample->GetLength(&length);
      EXPECT_EQ(320u * 240u * 3u, length);
      times.push_back(time);
    }
  }
};

TEST_F(QVWMSyncReaderTest, CameraClipReadsBackAs24BitFramesWithItsDuration) {
  const std::string path = qvtest::TempPath("clip.wmv").string();
  WriteCameraClip(path, false);

  QVComPtr<IWMSyncReader> reader = Open(path);
  DWORD outputs = 0;
  ASSERT_EQ(S_OK, reader->GetOutputCount(&outputs));
  ASSERT_EQ(1u, outputs);
  QVComPtr<IWMOutputMediaProps> props;
  ASSERT_EQ(S_OK, reader->GetOutputProps(0, &props));
  DWORD size = 0;
  // The first call, without a buffer, asks for the size; the second one fills the buffer.
  ASSERT_EQ(S_OK, props->GetMediaType(nullptr, &size));
  // Elements of 8 bytes give the structure the alignment its pointers need. The size is rounded
  // up: 100 bytes would take 13 elements. The buffer has to outlive `type` and `info`, which point
  // into it.
  std::vector<uint64_t> buffer((size + 7) / 8);
  auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  ASSERT_EQ(S_OK, props->GetMediaType(type, &size));
  // The format block may be read as a VIDEOINFOHEADER only when this type says so.
  ASSERT_EQ(FORMAT_VideoInfo, type->formattype);
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  EXPECT_EQ(24, info->bmiHeader.biBitCount);
  EXPECT_EQ(320, info->bmiHeader.biWidth);
  EXPECT_EQ(240, info->bmiHeader.biHeight);
  EXPECT_EQ(666666, info->AvgTimePerFrame);

  auto header = QueryInterface<IWMHeaderInfo>(reader);
  ASSERT_TRUE(header);
  // Stream 0 asks for an attribute of the file as a whole.
  WORD stream = 0;
  WMT_ATTR_DATATYPE attributeType;
  QWORD duration = 0;
  // On entry this is the room in the buffer, in bytes.
  WORD length = sizeof(duration);
  ASSERT_EQ(S_OK, header->GetAttributeByName(&stream, u"Duration", &attributeType,
                                             reinterpret_cast<BYTE*>(&duration), &length));
  EXPECT_EQ(WMT_TYPE_QWORD, attributeType);
  // Exactly 3 s. Adding up 45 periods of 666,666 would give 29,999,970 and miss it.
  EXPECT_EQ(30000000u, duration);

  const std::vector<QWORD> times = ReadTimes(reader);
  ASSERT_EQ(45u, times.size());
  EXPECT_EQ(0u, times.front());
  // The last frame is due at 29,333,348; kept in milliseconds it becomes 29,330,000, which is
  // 3,348 off and inside the 1 ms allowed.
  EXPECT_NEAR(44 * 666667.0, static_cast<double>(times.back()), 10000.0);  // millisecond stamps
}

TEST_F(QVWMSyncReaderTest, RangeStartsWithTheFrameOnScreenAtItsStart) {
  const std::string path = qvtest::TempPath("range.wmv").string();
  WriteCameraClip(path, false);
  QVComPtr<IWMSyncReader> reader = Open(path);
  // The stamps the file really holds serve as the reference, so the rounding to milliseconds does
  // not disturb the exact comparisons below.
  const std::vector<QWORD> all = ReadTimes(reader);
  ASSERT_EQ(45u, all.size());

  // Between frames 20 and 21, then exactly on frame 30, then backwards to frame 3.
  for (const size_t frame : {size_t{20}, size_t{30}, size_t{3}}) {
    // 100,000 is 10 ms, well short of the 66.7 ms to the next frame, so frame 20 is still the one
    // on screen.
    const QWORD start = frame == 20 ? all[20] + 100000 : all[frame];
    // A duration of 0 reads to the end of the file: 25, 15 and 42 frames for the three starts.
    ASSERT_EQ(S_OK, reader->SetRange(start, 0));
    const std::vector<QWORD> times = ReadTimes(reader);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(all[frame], times.front()) << "range from " << start;
    EXPECT_EQ(45u - frame, times.size());
  }
  // A range with a duration ends before its end.
  ASSERT_EQ(S_OK, reader->SetRange(all[10], static_cast<LONGLONG>(all[15] - all[10])));
  EXPECT_EQ(5u, ReadTimes(reader).size());
}

TEST_F(QVWMSyncReaderTest, TimeStampFilterWithoutStartedFlagPassesEveryFrame) {
  const std::string path = qvtest::TempPath("fixts.wmv").string();
  WriteCameraClip(path, true);
  EXPECT_EQ(45u, ReadTimes(Open(path)).size());
}

TEST_F(QVWMSyncReaderTest, MissingFileOrRuntimeFails) {
  QVComPtr<IWMSyncReader> reader;
  ASSERT_EQ(S_OK, WMCreateSyncReader(nullptr, 0, &reader));
  EXPECT_EQ(NS_E_FILE_OPEN_FAILED, reader->Open(u"/nonexistent/clip.wmv"));
  // This comes last because the reader above has to be made while the runtime still counts as
  // present. Afterwards creation throws instead of returning an error code.
  QVDShowTesting::SetRuntimeAvailableForTesting(false);
  EXPECT_THROW(WMCreateSyncReader(nullptr, 0, &reader), QVDelayLoadException);
}

}  // namespace
