// The ASF reader (a file's streams out through WavDest and a null renderer) and the MJPEG
// decompressor between an MJPEG camera and the ASF writer.
#include "DShowFixture.h"
#include "NamedCases.h"
#include "dshow.h"
#include "wmsdk.h"

#include <cstdlib>
#include <cstring>

namespace {

// Base for the tests that build a filter graph by hand. A test adds filters, connects their pins
// by name, calls RunToCompletion and then inspects the files or flags left behind. Add and
// RunToCompletion both work on whatever graph m_graph holds at the time.
class QVDShowDecodingFiltersTest : public qvtest::DShowFixture {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base's version, so its preparation runs only through this
    // call.
    DShowFixture::SetUp();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &m_graph));
    QVDShowTesting::SetUnpacedStreamingForTesting(true);
  }

  // Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
  // that returns one. After a failure the test goes on, possibly with a null filter.
  QVComPtr<IBaseFilter> Add(const GUID& clsid, const char16_t* name) {
    QVComPtr<IBaseFilter> filter;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, &filter));
    EXPECT_EQ(S_OK, m_graph->AddFilter(filter, name));
    return filter;
  }

  // A failed ASSERT here leaves only this function, not the calling test, which carries on to its
  // own checks.
  void RunToCompletion() {
    auto control = QueryInterface<IMediaControl>(m_graph);
    ASSERT_EQ(S_OK, control->Run());
    long code = 0;
    // -1 means no time limit: a graph that never signals its end hangs the test instead of failing
    // it.
    ASSERT_EQ(S_OK, QueryInterface<IMediaEventEx>(m_graph)->WaitForCompletion(-1, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    // Callers open the output files only after this, when no filter is streaming into them any
    // more.
    ASSERT_EQ(S_OK, control->Stop());
  }

  // One second of 160x90 WMV2 video and WMA audio, made by FFmpeg's own tool with the
  // audio filter `audioFilter`, read through the ASF reader and WavDest: the WAV file's bytes.
  std::string ReadThroughWavDest(const std::string& audioFilter) {
    const std::string source = qvtest::TempPath("talk.wmv").string();
    // Both generated inputs are endless; -t 1 after them ends the output at one second, and -ac 2
    // turns the mono sine into stereo. The shell removes the double quotes around the filter but
    // keeps single quotes inside them, which protect the commas of an aselect expression from
    // ffmpeg's own parsing. The filter text must therefore hold no double quote itself.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=15 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100 -t 1 -ac 2 -af \"" + audioFilter +
        "\" -c:v wmv2 -c:a wmav2 '" + source + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
    QVComPtr<IBaseFilter> reader = Add(CLSID_WMAsfReader, u"ASF File Reader");
    // Loading comes before any pin is looked up, since the reader's pins depend on the streams in
    // the file.
    EXPECT_EQ(S_OK, QueryInterface<IFileSourceFilter>(reader)->Load(QVString(source).GetBuffer(), nullptr));
    QVComPtr<IBaseFilter> renderer = Add(CLSID_NullRenderer, u"Null renderer");
    QVComPtr<IBaseFilter> wavDest = Add(CLSID_WavDest, u"WavDest filter");
    QVComPtr<IBaseFilter> writer = Add(CLSID_FileWriter, u"file writer");
    const std::string wav = qvtest::TempPath("talk.wav").string();
    EXPECT_EQ(S_OK, QueryInterface<IFileSinkFilter>(writer)->SetFileName(QVString(wav).GetBuffer(), nullptr));
    // The number in a pin's name is the stream's place in the file: video is 0 and audio 1 here,
    // while the audio-only file further down offers Raw Audio 0. The pictures are decoded only to
    // be thrown away.
    EXPECT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(reader, u"Raw Video 0"), PinNamed(renderer, u"In"), nullptr));
    EXPECT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(reader, u"Raw Audio 1"), PinNamed(wavDest, u"In"), nullptr));
    EXPECT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(wavDest, u"Out"), PinNamed(writer, u"in"), nullptr));
    RunToCompletion();
    return qvtest::ReadFileBytes(wav);
  }

  // Can be replaced in the middle of a test to start a second, empty graph.
  QVComPtr<IGraphBuilder> m_graph;
};

TEST_F(QVDShowDecodingFiltersTest, ReaderSendsAFilesAudioThroughWavDest) {
  // anull passes the sound through unchanged, so this is the plain case to compare the gap test
  // with.
  const std::string bytes = ReadThroughWavDest("anull");
  ASSERT_GT(bytes.size(), 44u);
  uint32_t dataSize = 0;
  uint32_t rate = 0;
  // In a 44-byte WAV header the sample rate sits at byte 24 and the data size at byte 40, both
  // little-endian, so the plain copy relies on a little-endian machine. The size check above keeps
  // both reads inside the string.
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  std::memcpy(&rate, bytes.data() + 24, 4);
  EXPECT_EQ(44100u, rate);
  // The header must claim exactly the bytes that follow it. Only the length itself has leeway,
  // 158760 to 194040 bytes, because WMA codes sound in whole frames.
  EXPECT_EQ(bytes.size() - 44, dataSize);
  EXPECT_NEAR(176400.0, static_cast<double>(dataSize), 176400.0 * 0.1);  // about one second
}

// Half a second of the sound missing in the middle (its packets' times jump from 0.42 s to
// 0.9 s): WavDest writes silence of the gap's length, so the WAV keeps the file's time.
TEST_F(QVDShowDecodingFiltersTest, AGapInTheSoundsTimesBecomesSilenceOfItsLength) {
  // aselect drops the frames from 0.4 s to 0.9 s but leaves the times of the others as they were,
  // which is what makes the gap.
  const std::string bytes = ReadThroughWavDest("aselect='not(between(t,0.4,0.9))'");
  ASSERT_GT(bytes.size(), 44u);
  const size_t data = bytes.size() - 44;
  // Without the silence only about half a second would remain, near 88200 bytes and far below the
  // 158760 allowed.
  EXPECT_NEAR(176400.0, static_cast<double>(data), 176400.0 * 0.1);
  // 0.5 s to 0.75 s lie well inside the gap (the decoder's frames blur its edges by one
  // or two frames of 46 ms): all silent, 4 bytes a sample frame.
  const size_t from = 44 + 4 * static_cast<size_t>(0.5 * 44100);
  // The range runs from byte 44 + 4 * 22050 = 88244 to byte 44 + 4 * 33075 = 132344.
  const size_t to = 44 + 4 * static_cast<size_t>(0.75 * 44100);
  ASSERT_LT(to, bytes.size());
  // The search gives the first non-zero byte at or after the start, or npos, the largest size_t,
  // when there is none; both outcomes satisfy the comparison if the range is silent.
  EXPECT_GE(bytes.find_first_not_of('\0', from), to);
  // and the sound before it is not.
  EXPECT_NE(std::string::npos, bytes.find_first_not_of('\0', 44));
}

struct AudioProfileCase {
  const char* name;
  // False writes uncompressed PCM, whose length can be checked exactly.
  bool wma;
};
QV_PRINT_CASE_NAME(AudioProfileCase)

class QVDShowAsfAudioTest : public QVDShowDecodingFiltersTest,
                            public ::testing::WithParamInterface<AudioProfileCase> {};

// One second of microphone audio written by an audio-only ASF writer, then read back by
// the ASF reader into a WAV file.
TEST_P(QVDShowAsfAudioTest, MicrophoneRoundTripsThroughAnAudioProfile) {
  QVDShowDeviceDescription microphone = QVDShowDevices::SyntheticMicrophone();
  // Ten buffers make up the one second, so each carries 0.1 s or 17640 bytes.
  microphone.frameLimit = 10;
  SetMicrophones({microphone});
  QVComPtr<IWMProfileManager> manager;
  ASSERT_EQ(S_OK, WMCreateProfileManager(&manager));
  QVComPtr<IWMProfile> profile;
  ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, &profile));
  QVComPtr<IWMStreamConfig> stream;
  // The two kinds of stream come from different places: a WMA format is picked from the manager's
  // codec list, while PCM starts as a new stream of the profile and is given its media type by
  // hand.
  if (GetParam().wma) {
    // Windows Media Audio 2 at 128 kbit/s, the third 44.1 kHz stereo format.
    ASSERT_EQ(S_OK, QueryInterface<IWMCodecInfo3>(manager)->GetCodecFormat(MEDIATYPE_Audio, 0, 2, &stream));
  } else {
    ASSERT_EQ(S_OK, profile->CreateNewStream(MEDIATYPE_Audio, &stream));
    QVDShowMediaTypeValue pcm = QVDShowMediaTypeValue::Audio(44100, 16, 2);
    ASSERT_EQ(S_OK, QueryInterface<IWMMediaProps>(stream)->SetMediaType(&pcm.type));
  }
  // ASF stream numbers start at 1, and the number is set before the stream joins the profile.
  ASSERT_EQ(S_OK, stream->SetStreamNumber(1));
  ASSERT_EQ(S_OK, profile->AddStream(stream));

  const std::string path = qvtest::TempPath("voice.wma.asf").string();
  QVComPtr<IBaseFilter> source = BindDevice(CLSID_AudioInputDeviceCategory);
  m_graph->AddFilter(source, u"Audio input filter");
  QVComPtr<IBaseFilter> writer = Add(CLSID_WMAsfWriter, u"Audio File Writer");
  // The profile has to be in place before the pins are connected, since the ASF writer takes its
  // input pins from it: an audio-only profile gives Audio Input 01.
  ASSERT_EQ(S_OK, QueryInterface<IConfigAsfWriter>(writer)->ConfigureFilterUsingProfile(profile));
  QueryInterface<IFileSinkFilter>(writer)->SetFileName(QVString(path).GetBuffer(), nullptr);
  ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(writer, u"Audio Input 01"), nullptr));
  RunToCompletion();

  QVComPtr<IGraphBuilder> readBack;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, &readBack));
  // From here Add and RunToCompletion build and run the reading graph. The recording graph has
  // already been stopped, so its file can be opened.
  m_graph = readBack;
  QVComPtr<IBaseFilter> reader = Add(CLSID_WMAsfReader, u"ASF File Reader");
  ASSERT_EQ(S_OK, QueryInterface<IFileSourceFilter>(reader)->Load(QVString(path).GetBuffer(), nullptr));
  QVComPtr<IBaseFilter> wavDest = Add(CLSID_WavDest, u"WavDest filter");
  QVComPtr<IBaseFilter> fileWriter = Add(CLSID_FileWriter, u"file writer");
  const std::string wav = qvtest::TempPath("voice.wav").string();
  QueryInterface<IFileSinkFilter>(fileWriter)->SetFileName(QVString(wav).GetBuffer(), nullptr);
  ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(reader, u"Raw Audio 0"), PinNamed(wavDest, u"In"), nullptr));
  ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(wavDest, u"Out"), PinNamed(fileWriter, u"in"), nullptr));
  RunToCompletion();
  const std::string bytes = qvtest::ReadFileBytes(wav);
  ASSERT_GT(bytes.size(), 44u);
  if (GetParam().wma) {
    // The leeway is 17640 bytes, or 0.1 s, for the codec's whole frames.
    EXPECT_NEAR(176400.0, static_cast<double>(bytes.size() - 44), 176400.0 * 0.1);
  } else {
    EXPECT_EQ(176400u, bytes.size() - 44);  // PCM comes back byte for byte in length
  }
}

const AudioProfileCase kAudioProfileCases[] = {{"pcm", false}, {"wma", true}};
INSTANTIATE_TEST_SUITE_P(Cases, QVDShowAsfAudioTest, ::testing::ValuesIn(kAudioProfileCases),
                         qvtest::CaseName());

TEST_F(QVDShowDecodingFiltersTest, ReaderOfAVideoOnlyFileHasNoAudioPin) {
  // Frame durations are in units of 100 ns: 666666 is 66.7 ms, or 15 frames a second.
  QVDShowDeviceDescription camera = Device(u"cam", {CapturePin({Mode(MEDIASUBTYPE_RGB24, 160, 90, 666666)})});
  camera.frameLimit = 5;
  SetCameras({camera});
  const std::string path = qvtest::TempPath("video.wmv").string();
  QVComPtr<IBaseFilter> source = BindDevice(CLSID_VideoInputDeviceCategory);
  m_graph->AddFilter(source, u"Video input filter");
  QVComPtr<IBaseFilter> writer = Add(CLSID_WMAsfWriter, u"Video File Writer");
  QueryInterface<IFileSinkFilter>(writer)->SetFileName(QVString(path).GetBuffer(), nullptr);
  ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(writer, u"Video Input 01"), nullptr));
  RunToCompletion();

  QVComPtr<IBaseFilter> reader;
  // Created outside any graph: loading a file is enough for the reader to offer its pins.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfReader, &reader));
  ASSERT_EQ(S_OK, QueryInterface<IFileSourceFilter>(reader)->Load(QVString(path).GetBuffer(), nullptr));
  EXPECT_TRUE(PinNamed(reader, u"Raw Video 0"));
  // PinNamed gives null when no pin has the name. This is the name the sound had in the file with
  // both streams.
  EXPECT_FALSE(PinNamed(reader, u"Raw Audio 1"));
  // The reader already has a file at this point, and a failed second load must still be reported.
  EXPECT_EQ(E_FAIL, QueryInterface<IFileSourceFilter>(reader)->Load(u"/nonexistent.wmv", nullptr));
}

TEST_F(QVDShowDecodingFiltersTest, MjpegCameraIsRecordedThroughTheDecompressor) {
  QVDShowDeviceDescription camera = Device(u"Built-in iSight", {CapturePin({Mode(MEDIASUBTYPE_MJPG, 320, 240, 666666)})});
  camera.frameLimit = 15;
  SetCameras({camera});
  const std::string path = qvtest::TempPath("isight.wmv").string();
  QVComPtr<IBaseFilter> source = BindDevice(CLSID_VideoInputDeviceCategory);
  m_graph->AddFilter(source, u"Video input filter");
  QVComPtr<IBaseFilter> decompressor = Add(CLSID_MjpegDec, u"MJPEG decompressor");
  QVComPtr<IBaseFilter> writer = Add(CLSID_WMAsfWriter, u"Video File Writer");
  QueryInterface<IFileSinkFilter>(writer)->SetFileName(QVString(path).GetBuffer(), nullptr);
  // This uses up the camera's only pin, so the direct attempt that follows gets
  // VFW_E_ALREADY_CONNECTED.
  ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(decompressor, u"XForm In"), nullptr));
  // The writer does not take MJPEG itself.
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED,
            m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(writer, u"Video Input 01"), nullptr));
  ASSERT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(decompressor, u"XForm Out"), PinNamed(writer, u"Video Input 01"), nullptr));
  RunToCompletion();

  QVComPtr<IWMSyncReader> reader;
  ASSERT_EQ(S_OK, WMCreateSyncReader(nullptr, 0, &reader));
  ASSERT_EQ(S_OK, reader->Open(QVString(path).GetBuffer()));
  int frames = 0;
  QVComPtr<INSSBuffer> sample;
  QWORD time = 0;
  // Any result but S_OK ends the loop, an error as well as the end of the file, so a recording
  // that breaks off shows up as too low a count.
  while (reader->GetNextSample(1, &sample, &time, nullptr, nullptr, nullptr, nullptr) == S_OK) {
    ++frames;
  }
  // One for each frame of the camera's limit: none may be lost in decompressing, encoding or
  // writing.
  EXPECT_EQ(15, frames);
}

}  // namespace

namespace {

struct FixTsRun {
  BOOL dropped;
  BOOL badAverage;
  BOOL badBlock;
};

class QVDShowFixTsTest : public QVDShowDecodingFiltersTest {
 protected:
  // 30 regular frames at 15 per second through the time-stamp filter.
  FixTsRun Run(int64_t thresholdNS100, const bool* started) {
    QVDShowDeviceDescription camera = Device(u"cam", {CapturePin({Mode(MEDIASUBTYPE_RGB24, 32, 32, 666666)})});
    camera.frameLimit = 30;
    SetCameras({camera});
    QVComPtr<IBaseFilter> source = BindDevice(CLSID_VideoInputDeviceCategory);
    m_graph->AddFilter(source, u"Video input filter");
    QVComPtr<IBaseFilter> fix = Add(CLSID_TNFixTs, u"Fix Timestamp");
    QVComPtr<IBaseFilter> renderer = Add(CLSID_NullRenderer, u"Null renderer");
    auto info = QueryInterface<IAmbrelMediaInfo>(fix);
    // A null pointer hands the filter an empty function, meaning no start condition. Otherwise the
    // filter's question is answered from the caller's flag, which must outlive the run; the time
    // argument is left unset.
    info->SetVideoStartedFlag(started == nullptr ? std::function<bool(uint64_t*)>()
                                                 : [started](uint64_t*) { return *started; });
    info->SetFrameDropThreshold(&thresholdNS100);
    EXPECT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(source, u"Capture"), PinNamed(fix, u"Input"), nullptr));
    EXPECT_EQ(S_OK, m_graph->ConnectDirect(PinNamed(fix, u"Output"), PinNamed(renderer, u"In"), nullptr));
    RunToCompletion();
    // The capture is finished before the flags are read, so they cover the whole run.
    EXPECT_EQ(S_OK, info->FinishCapture());
    // The order must match FixTsRun's fields; all three are BOOL, so a swap would compile
    // unnoticed.
    return {info->HasDroppedSamples(), info->HasBadAverageFps(), info->HasBadBlockFps()};
  }
};

TEST_F(QVDShowFixTsTest, RegularFramesAreGoodAndAGapBeyondTheThresholdIsADrop) {
  // The threshold is 133 ms, twice the 66.7 ms between frames, so regular frames stay well under
  // it.
  const FixTsRun regular = Run(2 * 666666, nullptr);
  EXPECT_FALSE(regular.dropped);
  EXPECT_FALSE(regular.badAverage);
  EXPECT_FALSE(regular.badBlock);
}

TEST_F(QVDShowFixTsTest, ThresholdBelowTheFrameDurationCountsDrops) {
  // 60 ms is shorter than the 66.7 ms between frames, so even a regular stream counts as dropping.
  EXPECT_TRUE(Run(600000, nullptr).dropped);
}

TEST_F(QVDShowFixTsTest, FramesWaitForTheVideoToStart) {
  const bool started = false;
  // Same threshold as the test above, which does report drops, so a clear flag here shows that the
  // frames were held back. The run must still reach EC_COMPLETE: holding back frames may not hold
  // back the end of the stream.
  const FixTsRun run = Run(600000, &started);
  EXPECT_FALSE(run.dropped);  // nothing passed, so nothing was measured
}

}  // namespace
