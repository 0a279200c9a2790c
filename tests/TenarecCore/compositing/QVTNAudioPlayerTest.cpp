// The editing audio: the master clip built from the timeline's clips (missing sound as
// silence, short files patched, branding sound from the theme's video), the fades of the
// merged stream, which clip plays in which renderer state, playback and writing.
#include "../QVTNContextFixture.h"

#include "tenareccore/model/records/QVTNAVEffectInitializationParams.h"
#include "tenareccore/compositing/QVTNAudioPlayer.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/records/QVTNVideoRendererState.h"

#include "AssertRecorder.h"
#include "AudioTestClips.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "ResidentMemory.h"
#include "TempFiles.h"
#include "WavBytes.h"
#include "TestEnvironment.h"

#include "QVAudioClip.h"
#include "QVAudioClipForMerger.h"
#include "QVAudioController.h"
#include "QVAudioEffectClip.h"
#include "QVMultiAudioClipMergedStream.h"
#include "QVStateMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {
namespace {

// The silent sink switch is a static setting shared by the whole process, and SetUp below turns it
// on, so this lambda gives the way back to the normal sink.
QV_TEST_STATE_RESET([] { QVAudioController::ForceSilentSinkForTesting(false); });

// Gives each test a context over an empty project in the temp folder, with the three fade modes
// off and the renderer stopped. A test writes its WAV files and adds its clips first and then
// calls Setup, since the player builds its sound from what the context holds at that moment.
class AudioPlayerTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    QVAudioController::ForceSilentSinkForTesting(true);
    m_context = MakeContext();
    std::filesystem::create_directories(ProjectDir());
    m_context->SetProjectFolder(QVFile(QVString(ProjectDir().string())));
    SetFadeModes(kQVTNFadeNever, kQVTNFadeNever, kQVTNFadeNever);
  }

  std::filesystem::path ProjectDir() const { return TempDir() / "project"; }
  // The number is the one a clip carries as recordingNumber, so WriteRecordingWav(1, ...) supplies
  // the sound of a clip added with recording 1. A test that skips the write gets silence for that
  // clip.
  std::filesystem::path RecordingFolder(int n) const {
    return ProjectDir() / "mt" / ("presentation_video" + std::to_string(n));
  }
  // Samples are interleaved left and right at 44100 Hz, so one second is 44100 frames or 88200
  // values.
  void WriteRecordingWav(int n, const std::vector<int16_t>& stereo) {
    WriteFileBytes(RecordingFolder(n) / "SubAudioData.wav", Pcm16Wav(2, 44100, stereo));
  }

  // Writes straight into the context's parameters, which GetAudioClip consults when called. A test
  // may therefore change the modes after Setup without building the sound again.
  void SetFadeModes(QVTNFadeMode branding, QVTNFadeMode recording, QVTNFadeMode trim) {
    QVTNAVEffectInitializationParams& fades = m_context->GetAVEffectInitializationParams();
    fades.m_audioBrandingFadeMode = branding;
    fades.m_audioRecordingFadeMode = recording;
    fades.m_audioTrimCrossFadeMode = trim;
  }

  // Appends a clip to the timeline and grows the project by its length.
  void AddClip(QVTNClipType type, int lengthMS, int recordingNumber = -1, int fromMS = 0) {
    QVTNClipEntry clip;
    clip.m_clipType = type;
    // The range is a stretch of the recording, not of the timeline: length 500 from 250 plays 250
    // to 750 ms of the file. The place on the timeline follows from the order of the AddClip
    // calls.
    clip.videoTimeFromMS = fromMS;
    clip.videoTimeToMS = fromMS + lengthMS;
    clip.recordingNumber = recordingNumber;
    m_context->GetClipsManager().GetEntries().push_back(clip);
    m_context->SetProjectDuration(m_context->GetProjectDuration() + lengthMS);
  }

  // Gets the master clip whatever fades the test has set: with every mode at never, GetAudioClip
  // hands out the master instead of the merged stream. The modes and the state are put back before
  // returning, so a test can call this between its own steps. The result is null before Setup, as
  // the cast of a null pointer is null.
  QVAudioClip* Master(QVTNAudioPlayer& player) {
    const int saved = m_state.Get();
    // This has to be a copy. SetFadeModes writes into the object the context returns by reference,
    // so a reference kept here would see the modes already overwritten.
    const QVTNAVEffectInitializationParams keep = m_context->GetAVEffectInitializationParams();
    SetFadeModes(kQVTNFadeNever, kQVTNFadeNever, kQVTNFadeNever);
    auto* clip = dynamic_cast<QVAudioClip*>(player.GetAudioClip());
    m_context->GetAVEffectInitializationParams() = keep;
    m_state.Set(saved);
    return clip;
  }

  std::unique_ptr<QVTNContext> m_context;
  QVStateMachine m_state{kQVTNVideoRendererStopped};
};

// Fixes the frame arithmetic the other tests lean on: 1000 ms at 44100 Hz is 44100 frames, and the
// master holds one more in front of them. Frame n of the sound is thus frame n + 1 of the master.
TEST_F(AudioPlayerTest, OneSecondIs44100FramesAfterTheSilentFirstFrame) {
  WriteRecordingWav(1, ConstantStereo(44100, 500));
  AddClip(kClipTypeRecording, 1000, 1);
  LogCapture log;
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  QVAudioClip* master = Master(player);
  ASSERT_TRUE(master);
  EXPECT_EQ(master->GetFrameCount(), 1 + 44100);
  // Two stereo frames take four values: indexes 0 and 1 are the first frame, 2 and 3 the second.
  int16_t frames[4] = {};
  master->ReadFrames(0, 2, frames);
  EXPECT_EQ(frames[0], 0);    // the first frame is silent
  EXPECT_EQ(frames[2], 500);  // the recording follows
  EXPECT_TRUE(log.Contains("QVTNAudioPlayer::Setup()..."));
  EXPECT_TRUE(log.Contains("MasterDurationAfterInsert:1000"));
  EXPECT_TRUE(log.Contains("QVTNAudioPlayer::Setup() OK"));
  // The file is as long as its clip, so nothing may be padded.
  EXPECT_FALSE(log.Contains("Silence patch"));
}

// A recording without a sound file must not shift what comes after it. Its silence has to be exact
// to the frame, or every later clip would drift from the picture.
TEST_F(AudioPlayerTest, MissingSubAudioDataAddsExactlyItsClipsSilence) {
  WriteRecordingWav(1, ConstantStereo(44100, 500));
  AddClip(kClipTypeRecording, 1000, 1);
  AddClip(kClipTypeRecording, 1500, 2);  // no "SubAudioData.wav" in its folder
  AddClip(kClipTypeRecording, 500, 1, 250);
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  QVAudioClip* master = Master(player);
  ASSERT_TRUE(master);
  // 1500 ms is 66150 frames and 500 ms is 22050, so with the leading frame the master has 132301.
  EXPECT_EQ(master->GetFrameCount(), 1 + 44100 + 66150 + 22050);
  std::vector<int16_t> silence(66150 * 2);
  // The silence starts after the leading frame and the first clip, at frame 44101. Comparing the
  // whole stretch catches sound leaking in from either neighbour.
  master->ReadFrames(1 + 44100, 66150, silence.data());
  EXPECT_EQ(silence, std::vector<int16_t>(66150 * 2, 0));
  int16_t after[2] = {};
  master->ReadFrames(1 + 44100 + 66150, 1, after);
  EXPECT_EQ(after[0], 500);  // the third clip reads the first recording's sound again
}

// A recording that lacks some of the 44100 frames its 1000 ms clip asks for, and whether the
// player fills the gap.
struct ShortCase {
  const char* name;
  int missingFrames;
  bool patched;
  int64_t expectFrames;
};
QV_PRINT_CASE_NAME(ShortCase)

const ShortCase kShortCases[] = {
    {"two_frames_short_is_patched", 2, true, 1 + 44100},
    {"one_frame_short_is_not", 1, false, 1 + 44099},
    {"complete_file", 0, false, 1 + 44100},
};

class AudioPlayerShortFileTest : public AudioPlayerTest,
                                 public ::testing::WithParamInterface<ShortCase> {};

// A gap of one frame is left alone and the master comes out one frame shorter, 1 + 44099. From two
// frames on, silence brings it back to the full 1 + 44100.
TEST_P(AudioPlayerShortFileTest, PadsAShortfallOfTwoFramesOrMore) {
  const ShortCase& c = GetParam();
  WriteRecordingWav(1, ConstantStereo(44100 - c.missingFrames, 500));
  AddClip(kClipTypeRecording, 1000, 1);
  LogCapture log;
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  // The logged number must be the number of missing frames. In the cases without a patch the same
  // text must be absent.
  EXPECT_EQ(log.Contains("Silence patch:" + std::to_string(c.missingFrames)), c.patched);
  EXPECT_EQ(Master(player)->GetFrameCount(), c.expectFrames);
}

INSTANTIATE_TEST_SUITE_P(Files, AudioPlayerShortFileTest, ::testing::ValuesIn(kShortCases),
                         CaseName());

// A damaged WAV file and the words with which the refusal must begin.
struct BadWavCase {
  const char* name;
  std::string bytes;
  const char* reason;  // the start of it
};
QV_PRINT_CASE_NAME(BadWavCase)

std::string ZeroField(int offset, int size) {
  // Starts from a valid file of 100 frames and overwrites one header field with zero bytes of the
  // same length, so that nothing else moves and the zeroed field is the sole cause of the refusal.
  std::string file = Pcm16Wav(2, 44100, ConstantStereo(100, 1));
  file.replace(static_cast<size_t>(offset), static_cast<size_t>(size), std::string(size, '\0'));
  return file;
}

// Offsets 22, 24 and 34 are the channel count, the sample rate and the bits per sample of a plain
// PCM WAV header. That header is 44 bytes long, so cutting the file at 40 ends it before the size
// of the data chunk.
const BadWavCase kBadWavCases[] = {
    {"zero_channels", ZeroField(22, 2), "the format chunk gives rate 44100, 0 channels"},
    {"zero_rate", ZeroField(24, 4), "the format chunk gives rate 0, 2 channels"},
    {"zero_bits", ZeroField(34, 2), "the format chunk gives rate 44100, 2 channels, 0 bits"},
    {"shorter_than_its_header", Pcm16Wav(2, 44100, ConstantStereo(100, 1)).substr(0, 40),
     "it ends before its samples"},
};

class AudioPlayerBadWavTest : public AudioPlayerTest,
                              public ::testing::WithParamInterface<BadWavCase> {};

// The file is named, with the importer's reason.
TEST_P(AudioPlayerBadWavTest, IsRefusedNamingTheFileAndPlaysNothing) {
  WriteFileBytes(RecordingFolder(1) / "SubAudioData.wav", GetParam().bytes);
  AddClip(kClipTypeRecording, 1000, 1);
  QVTNAudioPlayer player(*m_context, m_state);
  // Unlike a missing file, which becomes silence, a file that is there but unreadable makes Setup
  // fail. The detail names the recording's folder as well, since the file name is the same in each
  // of them.
  QV_EXPECT_KEY_DETAIL(player.Setup(), "kQVTNFileUnreadable",
                       "presentation_video1/SubAudioData.wav cannot be used: " +
                           std::string(GetParam().reason));
  // A failed Setup must leave the player in a state where Play can still be called and starts
  // nothing.
  player.Play(0.0);
  EXPECT_FALSE(player.GetAudioController().IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Files, AudioPlayerBadWavTest, ::testing::ValuesIn(kBadWavCases),
                         CaseName());

TEST_F(AudioPlayerTest, UnknownClipTypeAssertsAndRaises) {
  // 7 stands for a clip type the player does not handle. The cast is needed because the enum
  // offers no such name.
  AddClip(static_cast<QVTNClipType>(7), 1000);
  // Has to exist before Setup runs, so that it is there to record the assertion. The test wants
  // both signals: the assertion text and the raised error.
  AssertRecorder asserts;
  QVTNAudioPlayer player(*m_context, m_state);
  QV_EXPECT_KEY(player.Setup(), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("Unknown clip.m_clipType"));
}

// One setting of the three fade modes with a renderer state, and which of the two kinds of clip
// GetAudioClip must return.
struct ClipChoiceCase {
  const char* name;
  QVTNFadeMode branding;
  QVTNFadeMode recording;
  QVTNFadeMode trim;
  int state;
  bool expectMerged;
};
QV_PRINT_CASE_NAME(ClipChoiceCase)

const ClipChoiceCase kClipChoiceCases[] = {
    {"all_off_gives_master", kQVTNFadeNever, kQVTNFadeNever, kQVTNFadeNever,
     kQVTNVideoRendererPublishing, false},
    {"publish_mode_while_stopped_gives_master", kQVTNFadeNever, kQVTNFadePublishOnly,
     kQVTNFadeNever, kQVTNVideoRendererStopped, false},
    {"publish_mode_while_publishing_gives_merged", kQVTNFadeNever, kQVTNFadePublishOnly,
     kQVTNFadeNever, kQVTNVideoRendererPublishing, true},
    {"stage_mode_while_playing_gives_merged", kQVTNFadeStageOnly, kQVTNFadeNever,
     kQVTNFadeNever, kQVTNVideoRendererPlaying, true},
    {"stage_mode_while_publishing_gives_master", kQVTNFadeNever, kQVTNFadeNever,
     kQVTNFadeStageOnly, kQVTNVideoRendererPublishing, false},
    {"always_mode_gives_merged", kQVTNFadeNever, kQVTNFadeNever, kQVTNFadeAlways,
     kQVTNVideoRendererStopped, true},
};

class AudioPlayerClipChoiceTest : public AudioPlayerTest,
                                  public ::testing::WithParamInterface<ClipChoiceCase> {};

// One mode that applies in the current state is enough for the merged stream. Publish-only counts
// while publishing but not while stopped, stage-only counts while playing but not while
// publishing, and always counts even while stopped. No WAV file is written, so the choice is made
// on silence and does not depend on the sound.
TEST_P(AudioPlayerClipChoiceTest, MergedStreamOnlyWhenAFadeApplies) {
  const ClipChoiceCase& c = GetParam();
  AddClip(kClipTypeRecording, 1000, 1);
  QVTNAudioPlayer player(*m_context, m_state);
  EXPECT_EQ(player.GetAudioClip(), nullptr);  // before Setup
  player.Setup();
  // Modes and state change after Setup on purpose: the choice belongs to the GetAudioClip call,
  // not to the build.
  SetFadeModes(c.branding, c.recording, c.trim);
  m_state.Set(c.state);
  IQVAudioPlaybackClip* clip = player.GetAudioClip();
  ASSERT_TRUE(clip);
  // The two casts exclude each other, so this pair also fails if the clip is of some third kind.
  EXPECT_EQ(dynamic_cast<QVMultiAudioClipMergedStream*>(clip) != nullptr, c.expectMerged);
  EXPECT_EQ(dynamic_cast<QVAudioClip*>(clip) != nullptr, !c.expectMerged);
}

INSTANTIATE_TEST_SUITE_P(Modes, AudioPlayerClipChoiceTest, ::testing::ValuesIn(kClipChoiceCases),
                         CaseName());

// One piece of the merged stream, in frames, with its effect.
struct Piece {
  int64_t position;
  int64_t length;
  QVAudioEffectEnum effect;
  bool operator==(const Piece& o) const {
    return position == o.position && length == o.length && effect == o.effect;
  }
};
// Lets a failed comparison print the pieces as numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Piece& p) {
  return out << "{" << p.position << ", " << p.length << ", " << p.effect << "}";
}

// Flattens a merged stream into values that can be compared with a literal list. The order is the
// stream's own, which need not be the order in time. A null clip or a master clip gives an empty
// list.
std::vector<Piece> PiecesOf(IQVAudioPlaybackClip* clip) {
  std::vector<Piece> pieces;
  auto* merged = dynamic_cast<QVMultiAudioClipMergedStream*>(clip);
  if (!merged) return pieces;
  for (const auto& piece : merged->GetPieces()) {
    // A piece whose clip is not an effect clip plays unchanged and is reported with no effect.
    auto* effect = dynamic_cast<const QVAudioEffectClip*>(piece->GetClip());
    pieces.push_back({piece->GetPosition(), piece->GetClip()->GetFrameCount(),
                      effect ? effect->GetEffect() : kQVAudioEffectNone});
  }
  return pieces;
}

// Frames of a time in ms; exact at whole tens of ms.
constexpr int64_t Ms(int64_t ms) { return ms * 441 / 10; }

// A branding region of a given length and the pieces expected for it, written in ms and converted
// to frames in the test.
struct BrandingCase {
  const char* name;
  int regionMS;
  std::vector<Piece> expect;  // in ms
};
QV_PRINT_CASE_NAME(BrandingCase)

const BrandingCase kBrandingCases[] = {
    {"shorter_than_two_fades_has_none", 1500, {{0, 1500, kQVAudioEffectNone}}},
    {"exactly_two_fades_has_no_middle",
     2000,
     {{0, 1000, kQVAudioEffectFadeIn}, {1000, 1000, kQVAudioEffectFadeOut}}},
    {"longer_region_fades_in_and_out",
     3000,
     {{0, 1000, kQVAudioEffectFadeIn}, {1000, 1000, kQVAudioEffectNone},
      {2000, 1000, kQVAudioEffectFadeOut}}},
};

class AudioPlayerBrandingFadeTest : public AudioPlayerTest,
                                    public ::testing::WithParamInterface<BrandingCase> {};

// Each fade takes 1000 ms, so a region needs 2000 ms to hold both. At 1500 ms it stays one plain
// piece, at 2000 ms the fades meet, and at 3000 ms a plain second is left between them.
TEST_P(AudioPlayerBrandingFadeTest, RegionFadesWhenLongEnough) {
  const BrandingCase& c = GetParam();
  AddClip(kClipTypeBrandBegin, c.regionMS);
  AddClip(kClipTypeRecording, 2000, 1);
  // The region is bounded by layout changes: no layout from 0 opens it and the presenter layout at
  // regionMS closes it. These times must agree with the lengths of the clips above.
  SetSwitchOvers(*m_context,
                 {{kQVTNSwitchOverNoLayout, 0}, {kQVTNSwitchOverPresenterOnly, c.regionMS}});
  SetFadeModes(kQVTNFadeAlways, kQVTNFadeNever, kQVTNFadeNever);
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  std::vector<Piece> branding = PiecesOf(player.GetAudioClip());
  // Cuts off the pieces of the recording. If the stream has fewer pieces than expected, this fills
  // up with pieces of length 0, which match no expected piece, so the comparison still fails.
  branding.resize(c.expect.size());  // the recording segment follows
  std::vector<Piece> want;
  for (const Piece& p : c.expect) want.push_back({Ms(p.position), Ms(p.length), p.effect});
  EXPECT_EQ(branding, want);
}

INSTANTIATE_TEST_SUITE_P(Regions, AudioPlayerBrandingFadeTest, ::testing::ValuesIn(kBrandingCases),
                         CaseName());

// A project time past 2^31 frames (about 48.7 million ms) still counts in frames: the last
// branding region runs to the project's end, far past the sound there is, and its piece
// starts where it should, holding what sound remains (none).
TEST_F(AudioPlayerTest, RegionEndingPastTwoToThe31FramesKeepsItsFrameCounts) {
  AddClip(kClipTypeBrandBegin, 1000);
  AddClip(kClipTypeRecording, 2000, 1);
  // Replaces the 3000 ms added up by AddClip, so it has to come after those calls. 50000000 ms is
  // 2205000000 frames, more than the 2147483647 a signed 32-bit number can hold.
  m_context->SetProjectDuration(50000000);
  // The third entry opens a second branding region at 3000 ms with nothing to close it, so it
  // reaches to the end of the project.
  SetSwitchOvers(*m_context, {{kQVTNSwitchOverNoLayout, 0},
                              {kQVTNSwitchOverPresenterOnly, 1000},
                              {kQVTNSwitchOverNoLayout, 3000}});
  SetFadeModes(kQVTNFadeAlways, kQVTNFadeNever, kQVTNFadeNever);
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  const std::vector<Piece> pieces = PiecesOf(player.GetAudioClip());
  ASSERT_FALSE(pieces.empty());
  // Searching by position is the actual check: a start that had wrapped around would not be found
  // at frame 132300.
  const auto last = std::find_if(pieces.begin(), pieces.end(),
                                 [](const Piece& p) { return p.position == Ms(3000); });
  ASSERT_NE(last, pieces.end());
  EXPECT_EQ(last->effect, kQVAudioEffectFadeIn);
  // The master has 1 + 132300 frames, so from frame 132300 on one frame at most is left.
  EXPECT_LE(last->length, 1);
}

TEST_F(AudioPlayerTest, SegmentsAcrossATrimCrossFadeOverTheFirstSegmentsEnd) {
  // A constant level makes the overlap easy to judge: wherever the two fades add up to the full
  // level, the mix reads 8000 again.
  WriteRecordingWav(1, ConstantStereo(441000, 8000));
  AddClip(kClipTypeRecording, 10000, 1);
  // The trim starts at 4000 ms and lasts 2000 ms, so the recording is kept from 0 to 4000 and from
  // 6000 to 10000.
  SetTrims(*m_context, {{4000, 2000}});
  SetFadeModes(kQVTNFadeNever, kQVTNFadeNever, kQVTNFadeAlways);  // C = 200 ms
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  // The list follows the stream's order, which puts a segment's closing fade before its plain
  // part. The cross fade is the first and third entries, both at 3800 ms.
  const std::vector<Piece> expect = {
      {Ms(3800), Ms(200), kQVAudioEffectFadeOut},  // the first segment's tail
      {Ms(0), Ms(3800), kQVAudioEffectNone},
      {Ms(3800), Ms(200), kQVAudioEffectFadeIn},  // the C ms before 6000, laid over it
      {Ms(9800), Ms(200), kQVAudioEffectFadeOut},
      {Ms(6000), Ms(3800), kQVAudioEffectNone},
  };
  IQVAudioPlaybackClip* clip = player.GetAudioClip();
  EXPECT_EQ(PiecesOf(clip), expect);
  // Where the two overlap the level stays that of the recording.
  int16_t frame[2] = {};
  // 3900 ms is the middle of the cross fade, where both pieces contribute. The tolerance of 100
  // leaves room for rounding in the two gains.
  clip->ReadFrames(Ms(3900), 1, frame);
  EXPECT_NEAR(frame[0], 8000, 100);
  clip->ReadFrames(Ms(5000), 1, frame);
  EXPECT_EQ(frame[0], 0);  // the trimmed stretch itself is empty
}

// No WAV file is written, so the fades are laid over silence: the pieces depend on the times
// alone. The 5000 ms split into 1000 of fade in, 3000 plain and 1000 of fade out, with both fades
// listed before the middle.
TEST_F(AudioPlayerTest, RecordingFadesOnceAtItsStartAndEnd) {
  AddClip(kClipTypeRecording, 5000, 1);
  SetFadeModes(kQVTNFadeNever, kQVTNFadeAlways, kQVTNFadeNever);  // F = 1000 ms
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  const std::vector<Piece> expect = {
      {0, 44100, kQVAudioEffectFadeIn},
      {Ms(4000), 44100, kQVAudioEffectFadeOut},
      {44100, 3 * 44100, kQVAudioEffectNone},
  };
  EXPECT_EQ(PiecesOf(player.GetAudioClip()), expect);
}

TEST_F(AudioPlayerTest, PlayStartsAtThePositionOfTheTime) {
  ManualClock clock;  // stands still: the playback stays where it started
  WriteRecordingWav(1, ConstantStereo(441000, 100));
  AddClip(kClipTypeRecording, 10000, 1);
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  const QVAudioController& audio = player.GetAudioController();

  player.Play(5.0);  // 5 / D x (N - 1) + 0.5, + 1, with N = 441001 and D its float seconds
  EXPECT_TRUE(audio.IsPlaying());
  // D is 441001 / 44100, which as a float is about 10.0000229. Then 5 / D x 441000 is about
  // 220499.495; adding 0.5 and dropping the fraction gives 220499, and the final 1 makes 220500.
  // With D in double precision the same formula would land on 220501, so the type of D matters
  // here.
  EXPECT_EQ(audio.GetPlaybackStartPosition(), 220500);
  EXPECT_STREQ(audio.GetPlaybackSinkName(), "silent sink");

  player.Play(-1.0);  // stops, starts nothing
  EXPECT_FALSE(audio.IsPlaying());
  player.Play(0.0);
  // Time 0 gives 0 + 0.5, cut to 0, plus 1: playback begins behind the silent first frame.
  EXPECT_EQ(audio.GetPlaybackStartPosition(), 1);
  player.Play(11.0);  // past the end: nothing left
  EXPECT_FALSE(audio.IsPlaying());
  // Every ordered comparison with NaN is false, so a range check has to be written in a way that
  // turns it away too.
  player.Play(std::nan(""));
  EXPECT_FALSE(audio.IsPlaying());
  player.Play(2.0);
  player.Stop();
  EXPECT_FALSE(audio.IsPlaying());
}

// Follows the noise-reduced file through its life: made on the first Setup, kept in the player
// across a Reload, taken from disk by a new player, and made again when its length is wrong.
TEST_F(AudioPlayerTest, NoiseReducedFileIsMadeOnceAndReused) {
  WriteRecordingWav(1, ConstantStereo(44100, 300));
  AddClip(kClipTypeRecording, 1000, 1);
  const auto reducedPath = RecordingFolder(1) / "NoiseReduced-SubAudioData.wav";
  LogCapture log;
  // Counts the reductions run so far by their log line, over the log of all the players in this
  // test.
  auto reductions = [&log] {
    const std::string text = log.Text();
    size_t count = 0;
    for (size_t at = text.find("Noise Reducing..."); at != std::string::npos;
         at = text.find("Noise Reducing...", at + 1))
      ++count;
    return count;
  };
  {
    QVTNAudioPlayer player(*m_context, m_state);
    player.SetNoiseReduceEnabled(true);
    player.Setup();
    EXPECT_TRUE(std::filesystem::exists(reducedPath));
    EXPECT_TRUE(log.Contains("Noise Reducing..."));
    EXPECT_TRUE(log.Contains("Noise Reducing OK "));
    EXPECT_TRUE(log.Contains("Noise Reducing Exported "));
    // With the file gone, a Reload that reduced again would write it anew and be caught by the
    // next check.
    std::filesystem::remove(reducedPath);
    player.Reload();  // the cached clip: the file is not made again
    EXPECT_FALSE(std::filesystem::exists(reducedPath));
    EXPECT_EQ(Master(player)->GetFrameCount(), 1 + 44100);
  }
  // The first player has gone out of scope and its cached clip with it, so the next one must look
  // at the disk. The level 42 marks this file: neither the recording at 300 nor a reduction of it
  // is expected to read so.
  WriteFileBytes(reducedPath, Pcm16Wav(2, 44100, ConstantStereo(44100, 42)));
  QVTNAudioPlayer player(*m_context, m_state);
  player.SetNoiseReduceEnabled(true);
  player.Setup();
  EXPECT_EQ(reductions(), 1u);
  int16_t frame[2] = {};
  Master(player)->ReadFrames(1, 1, frame);
  EXPECT_EQ(frame[0], 42);  // the existing file, imported as it is

  // One of another length (cut short, planted) does not stand for the recording.
  WriteFileBytes(reducedPath, Pcm16Wav(2, 44100, ConstantStereo(4410, 42)));
  QVTNAudioPlayer remade(*m_context, m_state);
  remade.SetNoiseReduceEnabled(true);
  remade.Setup();
  EXPECT_EQ(reductions(), 2u);
  // The short file has been replaced by a full one: 44 bytes of header and 44100 frames of 4
  // bytes, 176444 in all.
  EXPECT_EQ(std::filesystem::file_size(reducedPath), 44u + 44100 * 4);
  Master(remade)->ReadFrames(1, 1, frame);
  EXPECT_NE(frame[0], 42);
}

TEST_F(AudioPlayerTest, NoiseReducedSoundPlaysFromTheFileWritten) {
  WriteRecordingWav(1, ConstantStereo(44100, 300));
  AddClip(kClipTypeRecording, 1000, 1);
  QVTNAudioPlayer player(*m_context, m_state);
  player.SetNoiseReduceEnabled(true);
  player.Setup();
  int16_t reduced[2] = {};
  // Reads well inside the sound. A constant level of 300 must come out lower, which shows that the
  // reduction took effect before the recording is changed.
  Master(player)->ReadFrames(1000, 1, reduced);
  EXPECT_LT(reduced[0], 300);
  // The recording changed in place: what plays is the noise-reduced file, not the recording
  // read again through the gains.
  WriteRecordingWav(1, ConstantStereo(44100, 3000));
  int16_t again[2] = {};
  Master(player)->ReadFrames(1000, 1, again);
  // Reading the recording again would start from a level ten times higher, so an equal sample
  // means that the file on disk was used.
  EXPECT_EQ(again[0], reduced[0]);
}

// A publish with noise reduction of a long recording in the clips' own format, as the
// renderer's publish does it (the preview's sound first, then a rebuild with noise
// reduction): the sound is noise-reduced as it is read, written whole as the noise-reduced
// file and played from there, in memory for the blocks read, not for the recording's
// 10 minutes (101 MiB as samples).
TEST_F(AudioPlayerTest, NoiseReducedPublishOfALongRecordingTakesMemoryForItsBlocksOnly) {
  constexpr int64_t kFrames = 44100LL * 600;
  const auto recording = RecordingFolder(1) / "SubAudioData.wav";
  {
    // An output stream does not create missing folders, so this has to come before it opens the
    // file.
    std::filesystem::create_directories(RecordingFolder(1));
    std::ofstream file(recording, std::ios::binary);
    const auto dataBytes = static_cast<uint32_t>(kFrames * 4);
    // The header is put together by hand so that the samples can follow second by second, without
    // the test itself holding the whole recording. The size after RIFF leaves out the first 8
    // bytes, hence 36 plus the data.
    std::string header = "RIFF";
    AppendLE(header, 36 + dataBytes, 4);
    header += "WAVE" + WavChunk("fmt ", WavFormat(2, 44100, 16)) + "data";
    AppendLE(header, dataBytes, 4);
    file << header;
    // A tone in a quiet hiss, a second at a time.
    std::vector<int16_t> second(44100 * 2);
    // A fixed seed makes the hiss the same on every run.
    uint32_t noise = 1;
    for (int64_t written = 0; written < kFrames; written += 44100) {
      for (size_t i = 0; i < second.size(); i += 2) {
        noise = noise * 1103515245u + 12345u;
        // Even seconds carry the tone and odd ones only the hiss. i advances by 2 per frame, so
        // the phase grows by 0.0628 a frame, about 441 Hz. With a hiss of at most 200 either way
        // the sum stays within 8200 and fits 16 bits.
        const double tone = (written / 44100) % 2 == 0 ? 8000.0 * std::sin(0.0314 * i) : 0.0;
        const int hiss = static_cast<int>((noise >> 16) % 401) - 200;
        second[i] = second[i + 1] = static_cast<int16_t>(tone + hiss);
      }
      file.write(reinterpret_cast<const char*>(second.data()),
                 static_cast<std::streamsize>(second.size() * sizeof(int16_t)));
    }
    ASSERT_TRUE(file.good());
  }
  AddClip(kClipTypeRecording, 600000, 1);
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  // Reset after the first Setup, so that the measured growth covers the rebuild and the reading
  // but not the preview's sound.
  ASSERT_TRUE(ResetPeakResident());
  const long before = PeakResidentKB();
  m_state.Set(kQVTNVideoRendererPublishing);
  player.SetNoiseReduceEnabled(true);
  player.Reload();
  // The publish's first second.
  IQVAudioPlaybackClip* clip = player.GetAudioClip();
  ASSERT_NE(clip, nullptr);
  // Frames 1 to 44101 are one second behind the silent first frame.
  ASSERT_TRUE(clip->SetPlaybackRange(1, 44101));
  std::vector<int16_t> pcm(44100 * 2);
  EXPECT_EQ(clip->ReadPCM(pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t)), 2),
            static_cast<int>(pcm.size() * sizeof(int16_t)));
  // Only a second was read, yet the noise-reduced file must already have the recording's full
  // size.
  EXPECT_EQ(std::filesystem::file_size(RecordingFolder(1) / "NoiseReduced-SubAudioData.wav"),
            std::filesystem::file_size(recording));
  EXPECT_EQ(Master(player)->GetFrameCount(), 1 + kFrames);
  const long grownKB = PeakResidentKB() - before;
  RecordProperty("peak_growth_kib", std::to_string(grownKB));
  // Holding the samples once in memory would take about 101 MiB, three times this limit.
  EXPECT_LT(grownKB, 32 * 1024);
}

TEST_F(AudioPlayerTest, ReloadRebuildsAndWithoutSetupOnlyReports) {
  WriteRecordingWav(1, ConstantStereo(44100, 300));
  AddClip(kClipTypeRecording, 1000, 1);
  QVTNAudioPlayer player(*m_context, m_state);
  {
    AssertRecorder asserts;
    // Without a Setup there is nothing to rebuild. The call must return normally after the
    // assertion, as an exception would fail the test.
    player.Reload();
    EXPECT_TRUE(asserts.Saw("Reload() ! m_pAudioMasterClipEditor.get()"));
  }
  player.Setup();
  // Recording 2 has no file, so the rebuilt master grows by 500 ms of silence, 22050 frames.
  AddClip(kClipTypeRecording, 500, 2);
  player.Reload();
  EXPECT_EQ(Master(player)->GetFrameCount(), 1 + 44100 + 22050);
}

TEST_F(AudioPlayerTest, WriteToWritesTheMasterAsWav) {
  WriteRecordingWav(1, ConstantStereo(4410, 300));
  AddClip(kClipTypeRecording, 100, 1);
  QVTNAudioPlayer player(*m_context, m_state);
  const auto out = TempDir() / "master.wav";
  // Before Setup there is no master to write, and the call raises instead of leaving an empty file
  // as if it had worked.
  QV_EXPECT_KEY(player.WriteTo(QVFile(QVString(out.string()))), "kQVErrorInternal");
  player.Setup();
  player.WriteTo(QVFile(QVString(out.string())));
  // The expected file is the recording with one more frame, and that leading frame set to zero in
  // both channels. The comparison is byte for byte, header included.
  std::vector<int16_t> expect = ConstantStereo(1 + 4410, 300);
  expect[0] = expect[1] = 0;
  EXPECT_EQ(ReadFileBytes(out), Pcm16Wav(2, 44100, expect));
  QV_EXPECT_KEY(player.WriteTo(QVFile(QVString((TempDir() / "no/dir/x.wav").string()))),
                "kQVErrorInternal");
}

// The person's own video plays its own sound, decoded into the program's folder: a WAV
// beside it is theirs, neither read nor written. A theme's installed clip plays the WAV the
// installation put beside it.
TEST_F(AudioPlayerTest, BrandingSoundComesFromTheVideoOrTheThemesInstalledWAV) {
  // Makes a one-second video with a 440 Hz tone and returns the command's exit status, 0 on
  // success. It needs ffmpeg with the libx264 encoder on the machine.
  const auto makeVideo = [](const std::filesystem::path& video) {
    std::filesystem::create_directories(video.parent_path());
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i color=c=blue:s=160x90:r=15:d=1 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -c:a aac -shortest '" +
        video.string() + "'";
    return std::system(command.c_str());
  };
  // Frame 100 is read because frame 0 is the silent one and would say nothing about the source.
  const auto firstFrame = [](QVAudioClip* master) {
    int16_t frame[2] = {};
    master->ReadFrames(100, 1, frame);
    return frame[0];
  };
  const auto video = TempDir() / "Intro.mp4";
  ASSERT_EQ(makeVideo(video), 0);
  // The level 77 tells where sound came from. The 22050 frames match the 500 ms clip, so this file
  // would fit without a patch if it were picked.
  const std::string theirs = Pcm16Wav(2, 44100, ConstantStereo(22050, 77));
  WriteFileBytes(TempDir() / "Intro.wav", theirs);
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_value = QVString(video.string());
  AddClip(kClipTypeBrandBegin, 500);
  QVTNAudioPlayer player(*m_context, m_state);
  player.Setup();
  QVAudioClip* master = Master(player);
  ASSERT_EQ(master->GetFrameCount(), 1 + 22050);
  std::vector<int16_t> frames(22050 * 2);
  master->ReadFrames(1, 22050, frames.data());
  int peak = 0;
  // A tone passes through zero, so a single frame could be low by chance; the peak over the whole
  // clip tells it from silence.
  for (int16_t s : frames) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 3000);  // the tone, not the person's WAV nor silence
  EXPECT_NE(firstFrame(master), 77);
  EXPECT_EQ(ReadFileBytes(TempDir() / "Intro.wav"), theirs);

  // A name instead of a path selects a theme's clip, which is looked up under the assets folder.
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_value = QVString("plain");
  const std::filesystem::path theme =
      AssetsDir() /
      (QVTNUtils::GenerateBrandingVideoRelativePath(*m_context, kClipTypeBrandBegin).GetUTF8Path() +
       ".mp4");
  ASSERT_EQ(makeVideo(theme), 0);
  // Makes sure that the path put together here is the one the program resolves. Otherwise the
  // check at the end could fail for a reason unrelated to the sound.
  ASSERT_EQ(QVTNBrandingInfo::GetBeginBrandingVideoPath(*m_context).GetUTF8Path(), theme.string());
  // replace_extension changes the path in place, so it works on a copy and theme keeps the video's
  // path.
  auto installed = theme;
  WriteFileBytes(installed.replace_extension(".wav"), theirs);
  QVTNAudioPlayer second(*m_context, m_state);
  second.Setup();
  EXPECT_EQ(firstFrame(Master(second)), 77);
}

}  // namespace
}  // namespace qvtest
