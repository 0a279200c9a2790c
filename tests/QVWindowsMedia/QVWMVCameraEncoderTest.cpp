// The camera encoder: the graph it builds, the WMV profile, the state steps, the quality
// bits, the runtime probe, a real recording and its timing under load.
#include "QVWMVCameraEncoder.h"

#include "CameraRecording.h"
#include "QVWMVDecoder.h"

#include "AssertRecorder.h"
#include "CpuBurner.h"
#include "ExpectKey.h"
#include "MediaProbe.h"

#include "IQVVideoDecoderData.h"
#include "QVLiveCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

namespace {

using qvtest::ReadFileBytes;
using qvtest::TempPath;

using Cap = QVCameraDeviceCapability;

// Builds camera encoders on synthetic devices and checks the filter graph, the WMV profile, the
// state after each step and the files that come out. Tests of the graph stop after construction,
// since the filters are connected by then, while recordings go through ReadyForCapture, Start, a
// wait and Stop before the file is read. The fixture's m_params and m_quality are handed to the
// encoder, so a test sets them before it calls MakeEncoder or ProfileStream. The static helpers
// turn a graph or the call record into plain strings that can be compared.
class QVWMVCameraEncoderTest : public qvtest::CameraRecordingFixture {
 protected:
  // Returns a set, so the order in which the graph lists its filters does not matter, and two
  // filters with the same name would count as one.
  static std::set<std::u16string> FilterNames(const QVComPtr<IGraphBuilder>& graph) {
    std::vector<QVComPtr<IBaseFilter>> filters;
    graph->EnumFilters(&filters);
    std::set<std::u16string> names;
    for (const auto& filter : filters) {
      FILTER_INFO info{};
      filter->QueryFilterInfo(&info);
      names.insert(info.achName);
    }
    return names;
  }
  // "<filter>.<pin>" the pin of the named filter is connected to.
  static std::u16string ConnectedTo(const QVComPtr<IGraphBuilder>& graph, const char16_t* filterName,
                                    const std::u16string& pinName) {
    QVComPtr<IBaseFilter> filter;
    graph->FindFilterByName(filterName, &filter);
    QVComPtr<IPin> other;
    // An unknown filter and an unconnected pin both give an empty string, so a comparison with the
    // expected peer fails with a readable message. The pin name itself must exist, since the
    // result of PinNamed is used directly.
    if (!filter || FAILED(PinNamed(filter, pinName)->ConnectedTo(&other)) || !other) {
      return u"";
    }
    PIN_INFO info{};
    other->QueryPinInfo(&info);
    FILTER_INFO owner{};
    info.pFilter->QueryFilterInfo(&owner);
    return owner.achName + u"." + info.achName;
  }
  // The video stream that the profile step adds to an empty profile.
  QVComPtr<IWMStreamConfig> ProfileStream(const Cap& capability) {
    // Runs the profile step on its own, without devices or a graph. It reads m_params at the time
    // of the call, so changes made afterwards have no effect on the returned stream.
    QVComPtr<IWMProfileManager> manager;
    EXPECT_EQ(S_OK, WMCreateProfileManager(&manager));
    QVComPtr<IWMProfile> profile;
    EXPECT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_9_0, &profile));
    EXPECT_EQ(S_OK, QVWMVCameraEncoder::ConfigASFProfileVideoStream(profile, capability, m_params));
    QVComPtr<IWMStreamConfig> stream;
    EXPECT_EQ(S_OK, profile->GetStream(0, &stream));
    return stream;
  }
  static std::vector<std::string> FilterCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : QVDShowTesting::CallsForTesting()) {
      // rfind with position 0 tests for the prefix "Set". Calls such as SuggestAllocatorProperties
      // drop out, and the order of the remaining ones is kept.
      if (call.rfind("Set", 0) == 0 || call == "FinishCapture") calls.push_back(call);
    }
    return calls;
  }
};

TEST_F(QVWMVCameraEncoderTest, VideoWithoutAudioGoesThroughTheTimeStampFilter) {
  SetCameras({Camera(u"cam", MEDIASUBTYPE_RGB24, 160, 90, 666666, 0)});
  // Has to be set before the encoder is made, because the threshold is already among the calls
  // recorded during construction.
  m_params.m_frameDropFactor = 1.5f;
  auto encoder = MakeEncoder("v.wmv", "", QVString("cam"), Capability(Cap::kRGB24, 160, 90, 15), QVString());
  const auto& graph = encoder->GetGraph();
  EXPECT_EQ(FilterNames(graph),
            (std::set<std::u16string>{u"Video File Writer", u"Fix Timestamp", u"Video input filter"}));
  EXPECT_EQ(ConnectedTo(graph, u"Video input filter", u"Capture"), u"Fix Timestamp.Input");
  EXPECT_EQ(ConnectedTo(graph, u"Fix Timestamp", u"Output"), u"Video File Writer.Video Input 01");
  // 666,666 x 1.5 + 0.5, truncated.
  EXPECT_EQ(FilterCalls(),
            (std::vector<std::string>{"SetBuiltInCamera 0", "SetVideoStartedFlag", "SetDiagnostics",
                                      "SetFrameDropThreshold 999999", "SetOverrideCameraTimestamps"}));
  EXPECT_TRUE(Logged("Camera Capture VIH, width:160, height:90, avgTimePerFrame:666666"));
}

TEST_F(QVWMVCameraEncoderTest, VideoWithAudioConnectsTheCameraStraightToTheWriter) {
  SetCameras({Camera(u"cam", MEDIASUBTYPE_RGB24, 160, 90, 666666, 0)});
  SetMicrophones({Microphone(0)});
  auto encoder = MakeEncoder("v.wmv", "a.wav", QVString("cam"), Capability(Cap::kRGB24, 160, 90, 15),
                             QVString("mic"));
  const auto& graph = encoder->GetGraph();
  // No "Fix Timestamp" here: with a microphone the camera feeds the writer directly, and the audio
  // takes a separate path into its own file.
  EXPECT_EQ(FilterNames(graph),
            (std::set<std::u16string>{u"Video File Writer", u"Video input filter", u"WAV Dest",
                                      u"Audio File Writer", u"Audio input filter"}));
  EXPECT_EQ(ConnectedTo(graph, u"Video input filter", u"Capture"), u"Video File Writer.Video Input 01");
  EXPECT_EQ(ConnectedTo(graph, u"Audio input filter", u"Capture"), u"WAV Dest.In");
  EXPECT_EQ(ConnectedTo(graph, u"WAV Dest", u"Out"), u"Audio File Writer.in");
  EXPECT_TRUE(Logged("AUDIO_CAPTURE_IN_DIRECTSHOW-Audio in DirectShow"));
  // One second of 44100 Hz, 16-bit stereo per buffer.
  const auto calls = QVDShowTesting::CallsForTesting();
  // 44,100 samples x 2 channels x 2 bytes = 176,400 bytes.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SuggestAllocatorProperties 176400"), calls.end());
}

TEST_F(QVWMVCameraEncoderTest, MjpegOfTheBuiltInCameraPassesTheDecompressor) {
  SetCameras({Camera(u"Built-in iSight", MEDIASUBTYPE_MJPG, 160, 90, 666666, 0)});
  auto encoder = MakeEncoder("v.wmv", "", QVString("Built-in iSight"), Capability(Cap::kMJPG, 160, 90, 15),
                             QVString());
  const auto& graph = encoder->GetGraph();
  EXPECT_TRUE(Logged("MJPEG graph Connection"));
  EXPECT_EQ(ConnectedTo(graph, u"Video input filter", u"Capture"), u"Fix Timestamp.Input");
  // The time-stamp filter sits before the decompressor, so it handles the compressed samples, and
  // the writer receives the decompressed pictures.
  EXPECT_EQ(ConnectedTo(graph, u"Fix Timestamp", u"Output"), u"MJPEG decompressor.XForm In");
  EXPECT_EQ(ConnectedTo(graph, u"MJPEG decompressor", u"XForm Out"), u"Video File Writer.Video Input 01");
  // The flag is 1 for this device name and 0 for "cam" in the first test. It has to be the first
  // call that the filter receives.
  EXPECT_EQ(FilterCalls().front(), "SetBuiltInCamera 1");
}

TEST_F(QVWMVCameraEncoderTest, ConstructionFailuresRaiseTheInternalError) {
  SetCameras({Camera(u"cam", MEDIASUBTYPE_RGB24, 160, 90, 666666, 0)});
  const Cap capability = Capability(Cap::kRGB24, 160, 90, 15);
  // The camera "cam" exists throughout, so the errors come from the arguments: no output file at
  // all, then a video file without a camera, then an unknown camera.
  QV_EXPECT_KEY(MakeEncoder("", "", QVString("cam"), capability, QVString("mic")), "kQVErrorInternal");
  QV_EXPECT_KEY(MakeEncoder("v.wmv", "", QVString(), capability, QVString()), "kQVErrorInternal");
  QV_EXPECT_KEY(MakeEncoder("v.wmv", "", QVString("nobody"), capability, QVString()), "kQVErrorInternal");
  // From here the arguments are valid and the device is present, so the error comes from
  // connecting the pins.
  QVDShowTesting::FailCallForTesting("ConnectDirect", E_FAIL);
  QV_EXPECT_KEY(MakeEncoder("v.wmv", "", QVString("cam"), capability, QVString()), "kQVErrorInternal");
  EXPECT_TRUE(Logged("directshow error: 0x80004005"));
  // The factory hands the failure on and leaves nothing behind.
  QV_EXPECT_KEY(GetCameraEncoder(QVString(), QVString(), QVString(), capability, QVString(), m_params,
                                 nullptr, m_quality, false, u""),
                "kQVErrorInternal");
}

TEST_F(QVWMVCameraEncoderTest, ProfileStreamCarriesTheSpacingAndTheEncoderProperties) {
  m_params.m_keyFrameGap = 10;
  m_params.m_complexity = 2;
  m_params.m_quality = 80;
  QVComPtr<IWMStreamConfig> stream = ProfileStream(Capability(Cap::kRGB24, 320, 180, 15));
  ASSERT_TRUE(stream);
  WORD number = 0;
  DWORD window = 0;
  stream->GetStreamNumber(&number);
  stream->GetBufferWindow(&window);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(window, 0xFFFFFFFFu);
  auto props = QueryInterface<IWMVideoMediaProps>(stream);
  LONGLONG spacing = 0;
  DWORD quality = 0;
  props->GetMaxKeyFrameSpacing(&spacing);
  props->GetQuality(&quality);
  // The gap is given in frames and the spacing in units of 100 ns: 10 x 666,666 = 6,666,660.
  EXPECT_EQ(spacing, 6666660);
  // This is not the quality of 80 set above. That value goes into the property vault as
  // _VBRQUALITY, which is read further down.
  EXPECT_EQ(quality, 100u);
  DWORD size = 0;
  props->GetMediaType(nullptr, &size);
  // Dividing and adding one gives enough aligned 64-bit words for any size; 120 bytes, for
  // example, get 16 words.
  std::vector<uint64_t> buffer(size / 8 + 1);
  auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  ASSERT_EQ(S_OK, props->GetMediaType(type, &size));
  EXPECT_EQ(type->subtype, WMMEDIASUBTYPE_WMV2);
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  EXPECT_EQ(info->AvgTimePerFrame, 666666);
  EXPECT_EQ(info->bmiHeader.biWidth, 320);
  EXPECT_EQ(info->bmiHeader.biHeight, 180);
  EXPECT_EQ(info->rcSource.right, 320);
  EXPECT_EQ(info->rcTarget.bottom, 180);
  EXPECT_EQ(info->dwBitRate, 1u);

  auto vault = QueryInterface<IWMPropertyVault>(stream);
  // Reads each property into a zeroed DWORD, whatever its width. A WORD fills just the low two
  // bytes on a little-endian machine, so the unused part stays zero and the values compare
  // directly.
  auto read = [&](const char16_t* name, WMT_ATTR_DATATYPE expectType) {
    WMT_ATTR_DATATYPE t{};
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    EXPECT_EQ(S_OK, vault->GetPropertyByName(name, &t, reinterpret_cast<BYTE*>(&value), &bytes));
    EXPECT_EQ(t, expectType);
    return value;
  };
  EXPECT_EQ(read(u"_COMPLEXITYEX", WMT_TYPE_WORD), 2u);
  EXPECT_EQ(read(u"_VBRENABLED", WMT_TYPE_BOOL), 1u);
  EXPECT_EQ(read(u"_VBRQUALITY", WMT_TYPE_DWORD), 80u);
  EXPECT_EQ(read(u"_RMAX", WMT_TYPE_DWORD), 0u);
  EXPECT_EQ(read(u"_BMAX", WMT_TYPE_DWORD), 0u);
}

TEST_F(QVWMVCameraEncoderTest, ZeroFpsAndLargeGapsKeepSaneDurations) {
  qvtest::AssertRecorder asserts;
  // A rate of zero must not lead to a division by zero. It reports an assertion, which the
  // recorder catches, and falls back to about 15 frames a second.
  EXPECT_EQ(QVWMVCameraEncoder::FrameDurationNS100(Capability(Cap::kRGB24, 160, 90, 0)), 666667u);
  EXPECT_TRUE(asserts.Saw("QVWMVCameraEncoder::QVWMVCameraEncoder, FPS is 0."));
  // A gap whose spacing does not fit 32 bits.
  m_params.m_keyFrameGap = 10000;
  QVComPtr<IWMStreamConfig> stream = ProfileStream(Capability(Cap::kRGB24, 160, 90, 15));
  ASSERT_TRUE(stream);
  LONGLONG spacing = 0;
  QueryInterface<IWMVideoMediaProps>(stream)->GetMaxKeyFrameSpacing(&spacing);
  // 10,000 x 666,666 = 6,666,660,000, which is above the 32-bit limit of 4,294,967,295. A 32-bit
  // product would wrap to 2,371,692,704.
  EXPECT_EQ(spacing, 6666660000LL);
}

// Expected states are FILTER_STATE values: 0 is stopped, 1 is paused and 2 is running. A
// video-only graph already runs after ReadyForCapture, while one with audio stays paused until
// Start.
struct StateCase {
  const char* name;
  bool withAudio;
  int afterReady, afterStart, afterStop;
};
const StateCase kStateCases[] = {
    {"video_only_runs_from_ready", false, 2, 2, 0},
    {"with_audio_pauses_until_start", true, 1, 2, 0},
};

class QVWMVCameraEncoderStateTest : public QVWMVCameraEncoderTest,
                                    public ::testing::WithParamInterface<StateCase> {};

TEST_P(QVWMVCameraEncoderStateTest, StatesFollowTheSteps) {
  const StateCase& c = GetParam();
  SetCameras({Camera(u"cam", MEDIASUBTYPE_RGB24, 160, 90, 666666, 10)});
  SetMicrophones({Microphone(10)});
  // A threshold of half a frame: every regular gap counts as a drop.
  m_params.m_frameDropFactor = 0.5f;
  // The encoder reports into this member, so it starts at zero and a bit found later must come
  // from this recording. With a factor of 0.5 the threshold is about 333,333, and the regular gap
  // of 666,666 exceeds it.
  m_quality.m_flags = 0;
  auto encoder = MakeEncoder("v.wmv", c.withAudio ? "a.wav" : "", QVString("cam"),
                             Capability(Cap::kRGB24, 160, 90, 15), c.withAudio ? QVString("mic") : QVString());
  encoder->ReadyForCapture();
  EXPECT_EQ(encoder->GetState(), c.afterReady);
  encoder->Start();
  EXPECT_EQ(encoder->GetState(), c.afterStart);
  WaitForEndOfStreams(*encoder);  // every frame has been through the graph
  encoder->Stop();
  EXPECT_EQ(encoder->GetState(), c.afterStop);
  // The quality bits come from the time-stamp filter, which only a video-only graph has.
  EXPECT_EQ(m_quality.m_flags, c.withAudio ? 0 : QVCaptureQuality::kDroppedSamples);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVWMVCameraEncoderStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QVWMVCameraEncoderTest, ProbeReportsAMissingRuntime) {
  // The probe has to pass while the runtime is there, otherwise the error below would prove
  // nothing.
  EXPECT_NO_THROW(CameraEncoderValidateDelayLoadDLLs());
  QVDShowTesting::SetRuntimeAvailableForTesting(false);
  QV_EXPECT_KEY(CameraEncoderValidateDelayLoadDLLs(), "kQVTNWindowMediaPlayerNotFound");
}

TEST_F(QVWMVCameraEncoderTest, RecordingWithoutScreenCaptureKeepsEveryFrame) {
  const std::string path = RecordCamera("v.wmv", 45);
  // Every one of the 45 frames is in the file.
  QVComPtr<IWMSyncReader> reader;
  ASSERT_EQ(S_OK, WMCreateSyncReader(nullptr, 0, &reader));
  ASSERT_EQ(S_OK, reader->Open(QVString(path).GetBuffer()));
  int frames = 0;
  QVComPtr<INSSBuffer> sample;
  QWORD time = 0, duration = 0;
  DWORD flags = 0, output = 0;
  WORD streamNumber = 0;
  // The reader signals the end of the file through a failing result, and any other failure would
  // end the loop as well. The exact count below therefore also shows that reading did not stop
  // early.
  while (SUCCEEDED(reader->GetNextSample(1, &sample, &time, &duration, &flags, &output, &streamNumber))) {
    ++frames;
  }
  EXPECT_EQ(frames, 45);
  // Closes the file before the decoder opens the same path.
  reader->Close();

  std::unique_ptr<IQVMediaDecoder> decoder(GetWMVDecoder(IQVMediaDecoder::QVMediaDecoderMode{2},
                                                         QVString(path),
                                                         IQVMediaDecoder::kQVVideoFourCC24Bit));
  IQVVideoDecoderData details;
  ASSERT_EQ(kQVErrSuccess, decoder->GetMediaDetails(&details, nullptr));
  EXPECT_EQ(details.m_width, 160);
  EXPECT_EQ(details.m_height, 90);
  // A duration of 666,666 units works out at 15.000015 frames a second, yet the decoder has to
  // report exactly 15.
  EXPECT_EQ(details.m_frameRate, 15.0);

  // Needs ffprobe on the search path. The single quotes keep a path with spaces in one piece.
  const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '" +
                            path + "'";
  FILE* pipe = popen(probe.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char codec[32] = {};
  ASSERT_NE(std::fgets(codec, sizeof(codec), pipe), nullptr);
  pclose(pipe);
  // fgets keeps the line break, so only the first four characters are compared.
  EXPECT_EQ(std::string(codec).substr(0, 4), "wmv2");
}

TEST_F(QVWMVCameraEncoderTest, AudioOnlyRecordingWritesAWav) {
  // 30 blocks of a tenth of a second make three seconds of sound.
  SetMicrophones({Microphone(30)});
  auto encoder = MakeEncoder("", "a.wav", QVString(), Capability(Cap::kRGB24, 160, 90, 15), QVString("mic"));
  EXPECT_EQ(FilterNames(encoder->GetGraph()),
            (std::set<std::u16string>{u"WAV Dest", u"Audio File Writer", u"Audio input filter"}));
  encoder->ReadyForCapture();
  // Audio alone also waits in the paused state, like the graph with both devices.
  EXPECT_EQ(encoder->GetState(), State_Paused);
  encoder->Start();
  WaitForEndOfStreams(*encoder);
  encoder->Stop();
  // The encoder is destroyed before the file is read, so nothing in it still holds the output.
  encoder.reset();

  // The WAV: RIFF, PCM 44100 Hz, 2 channels, 16 bits, sizes patched at the stop.
  const std::string wav = ReadFileBytes(TempPath("a.wav"));
  ASSERT_GE(wav.size(), 44u);
  // Puts a little-endian number together, lowest byte first. The cast to unsigned char matters
  // where char is signed: 44100 is stored as 44 AC, and AC would otherwise turn negative and set
  // all the higher bits.
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(wav[at + i])) << (8 * i);
    return v;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le(22, 2), 2u);
  EXPECT_EQ(le(24, 4), 44100u);
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(le(40, 4), wav.size() - 44);
  // The size field must cover everything after the 44-byte header: 30 x 4,410 x 4 = 529,200 bytes,
  // so no block was lost.
  EXPECT_EQ(le(40, 4), 30u * 4410u * 4u);
}

}  // namespace

namespace {

// The camera encoder on the real clock with every core busy: each frame of the file shows
// the picture the camera took at the frame's time (the synthetic camera draws its capture
// time into it). The file's time begins at its first frame, so both are counted from there.
// The recording runs until the camera has shown 20 pictures in the live view, which takes
// at least four seconds (it takes one a fifth of a second at most) and as long as a slow
// machine or an emulated one needs: how many frames a machine manages is not the promise.
TEST_F(QVWMVCameraEncoderTest, UnderFullLoadEveryFrameShowsThePictureOfItsTimeStamp) {
  constexpr REFERENCE_TIME kPeriod = 333333;  // 30 frames a second
  constexpr double kPeriodMS = kPeriod / 10000.0;
  constexpr uint64_t kShown = 20;
  // SetUp switches pacing off for the other recordings. Here the camera has to deliver in real
  // time, or its pictures would say nothing about timing under load.
  QVDShowTesting::SetUnpacedStreamingForTesting(false);
  SetCameras({Camera(u"cam", MEDIASUBTYPE_RGB24, 1280, 720, kPeriod, 0)});
  auto encoder = MakeEncoder("timed.wmv", "", QVString("cam"), Capability(Cap::kRGB24, 1280, 720, 30),
                             QVString());
  QVLivePicture live;
  QVLivePictureAfter(QVLiveSource::kCamera, 0, std::chrono::milliseconds(0), &live);
  // Picture numbers are compared with this starting value, so pictures shown earlier do not count
  // towards the 20.
  const uint64_t before = live.number;
  encoder->ReadyForCapture();
  {
    // The load lasts until the end of this block, so Start, the whole recording and Stop all run
    // against it, while the files are examined afterwards.
    const qvtest::CpuBurner burner;
    encoder->Start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (live.number < before + kShown && std::chrono::steady_clock::now() < limit) {
      // Waits up to a second for a picture newer than the last one seen. If none comes, the loop
      // goes round again until the five-minute limit, and the assertion below reports the
      // shortage.
      QVLivePictureAfter(QVLiveSource::kCamera, live.number, std::chrono::seconds(1), &live);
    }
    encoder->Stop();
  }
  encoder.reset();
  ASSERT_GE(live.number, before + kShown) << "the camera's pictures did not come";

  const std::vector<double> times = qvtest::FrameTimes(TempPath("timed.wmv"));
  const std::vector<uint64_t> stamps = qvtest::CaptureStamps(TempPath("timed.wmv"));
  // Times and stamps are paired by index below, so both lists must have the same length.
  ASSERT_EQ(times.size(), stamps.size());
  ASSERT_GE(times.size(), kShown) << "every picture shown was recorded";
  // Stamps are in milliseconds and file times in seconds. The offset between the two clocks is
  // taken from the first frame: a stamp of 5,000 at 0.2 s gives 4,800.
  const double first = static_cast<double>(stamps[0]) - times[0] * 1000.0;
  int late = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    const double difference = static_cast<double>(stamps[i]) - times[i] * 1000.0 - first;
    // Allows one frame period plus a millisecond, about 34.3 ms, in either direction. With an
    // offset of 4,800, a frame at 1.2 s may carry the stamp 6,030 but not 6,040.
    if (std::fabs(difference) > kPeriodMS + 1.0) {
      ADD_FAILURE() << "frame " << i << " at " << times[i] << " s shows the camera "
                    << difference << " ms from it";
      // Ten reports are enough to show a drift; stopping there keeps a long recording from
      // flooding the output.
      if (++late == 10) break;
    }
  }
}

}  // namespace
