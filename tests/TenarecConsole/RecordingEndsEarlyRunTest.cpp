// A recording whose screen video, camera video or sound a full disk or a crash cut short,
// opened and published by the console program: the talk still publishes, holding the last
// picture or silent past the file's end, and the program says which file ends where and for
// how long of the talk, when it opens the project and on its finished line. A file that ends
// within a frame or two of its clips is held quietly.
#include "ConsoleRun.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "RendererTestProject.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::kPublishBaseName;

const char kEndsEarly[] =
    "A file of a recording ends before the talk stops playing it (a full disk or a crash can "
    "cut a recording short). The project opens and publishes as it is: past the file's end, "
    "its last picture stands still or the talk is silent.";

enum class Cut {
  kScreen,               // remuxed to its first second: every header tells its true length
  kScreenHeadersClaim,   // the same, its movie, track and media headers claiming 3 s
  kCamera,
  kCameraHeadersClaim,
  kSound,                // its first half second, the header telling so
  kSoundHeaderClaims,    // its bytes cut after half a second, the header still claiming 3 s
  kSoundHeaderOnly,      // the header claiming 3 s, no samples
  kCameraOneFrameShort,  // 2.9 s of 3 s: held quietly
};

struct EndsEarlyCase {
  const char* name;
  Cut cut;
  // The file (under the project folder) and the words after its name; none for a quiet one.
  const char* file;
  const char* said;
};
QV_PRINT_CASE_NAME(EndsEarlyCase)

// The talk: the recording of 3 s at 10 frames a second.
const char kCutScreen[] = "mt/presentation_video1/SubRecordingVideo.mp4";
const char kCutCamera[] = "mt/presenter_video1.mp4";
const char kCutSound[] = "mt/presentation_video1/SubAudioData.wav";
// The first second copied keeps 12 frames: the encoder's reordered frames end past the cut,
// as ffprobe reads the file too.
const char kPictureStill[] =
    "' ends at 1.2 s, but the talk plays it to 3.0 s: its last picture stands still for 1.8 s, "
    "from 1.2 s to 3.0 s of the talk.";
const char kSilentFromHalf[] =
    "' ends at 0.5 s, but the talk plays it to 3.0 s: the talk is silent for 2.5 s, from 0.5 s "
    "to 3.0 s of the talk.";

const EndsEarlyCase kEndsEarlyCases[] = {
    {"screen_cut_to_1_s", Cut::kScreen, kCutScreen, kPictureStill},
    {"screen_cut_to_1_s_headers_claim_3_s", Cut::kScreenHeadersClaim, kCutScreen, kPictureStill},
    {"camera_cut_to_1_s", Cut::kCamera, kCutCamera, kPictureStill},
    {"camera_cut_to_1_s_headers_claim_3_s", Cut::kCameraHeadersClaim, kCutCamera, kPictureStill},
    {"sound_cut_to_half_a_second", Cut::kSound, kCutSound, kSilentFromHalf},
    {"sound_cut_to_half_a_second_header_claims_3_s", Cut::kSoundHeaderClaims, kCutSound,
     kSilentFromHalf},
    {"sound_header_without_samples", Cut::kSoundHeaderOnly, kCutSound,
     "' holds no sound, but the talk plays it to 3.0 s: the talk is silent for 3.0 s, from "
     "0.0 s to 3.0 s of the talk."},
    {"camera_one_frame_short_is_held_quietly", Cut::kCameraOneFrameShort, nullptr, nullptr},
};

uint32_t Read32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void Write32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Sets the movie header's, the track header's and the media header's lengths (version 0
// headers) to `seconds`, as a file whose samples were lost after its headers were written.
void ClaimLength(const fs::path& mp4, uint32_t seconds) {
  std::string bytes = qvtest::ReadFileBytes(mp4);
  const size_t movie = bytes.find("mvhd");
  const size_t track = bytes.find("tkhd");
  const size_t media = bytes.find("mdhd");
  ASSERT_TRUE(movie != std::string::npos && track != std::string::npos &&
              media != std::string::npos)
      << mp4;
  ASSERT_TRUE(bytes[movie + 4] == 0 && bytes[track + 4] == 0 && bytes[media + 4] == 0)
      << "a version 1 header";
  const uint32_t movieScale = Read32(bytes, movie + 16);
  Write32(bytes, movie + 20, movieScale * seconds);
  Write32(bytes, track + 24, movieScale * seconds);
  Write32(bytes, media + 20, Read32(bytes, media + 16) * seconds);
  qvtest::WriteFileBytes(mp4, bytes);
}

// The file's first `seconds`, remuxed by FFmpeg's command-line tool.
void KeepFirst(const fs::path& file, const std::string& seconds) {
  const fs::path cut = file.parent_path() / ("cut-" + file.filename().string());
  qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(file) + " -t " + seconds +
                  " -c copy " + qvtest::ShellQuoted(cut));
  fs::rename(cut, file);
}

class ConsoleMediaEndsEarlyTest : public qvtest::RendererTest,
                                  public ::testing::WithParamInterface<EndsEarlyCase> {};

TEST_P(ConsoleMediaEndsEarlyTest, PublishesTheTalkAndSaysWhichFileEndsWhereAndForHowLong) {
  const EndsEarlyCase& row = GetParam();
  qvtest::RendererProjectOptions o;
  o.recordingMS = 3000;
  const fs::path project = MakeProject(o).Folder();
  const fs::path sound = project / kCutSound;
  const uint64_t soundBytes = fs::file_size(sound);
  const uint64_t header = soundBytes - 3 * 44100 * 4;
  switch (row.cut) {
    case Cut::kScreen:
    case Cut::kScreenHeadersClaim:
      KeepFirst(project / kCutScreen, "1");
      if (row.cut == Cut::kScreenHeadersClaim) ClaimLength(project / kCutScreen, 3);
      break;
    case Cut::kCamera:
    case Cut::kCameraHeadersClaim:
      KeepFirst(project / kCutCamera, "1");
      if (row.cut == Cut::kCameraHeadersClaim) ClaimLength(project / kCutCamera, 3);
      break;
    case Cut::kSound:
      KeepFirst(sound, "0.5");
      break;
    case Cut::kSoundHeaderClaims:
      fs::resize_file(sound, header + 44100 / 2 * 4);
      break;
    case Cut::kSoundHeaderOnly:
      fs::resize_file(sound, header);
      break;
    case Cut::kCameraOneFrameShort:
      KeepFirst(project / kCutCamera, "2.9");
      break;
  }
  if (HasFatalFailure()) return;

  const qvtest::ConsoleRun run =
      qvtest::RunConsole(TempDir(), {"--publish", "--project", project.string()}, nullptr,
                         TENAREC_CONSOLE_PROGRAM);
  std::string lines;
  for (const std::string& line : run.lines) lines += line + "\n";
  const std::string said = lines + run.errors;
  ASSERT_EQ(run.status, 0) << said;
  EXPECT_TRUE(fs::exists(DocumentsDir() / kPublishBaseName / "Talk" / "Talk.mp4")) << said;
  const auto finished = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& l) {
    return l.rfind("Publish Finished.", 0) == 0;
  });
  ASSERT_NE(finished, run.lines.end()) << said;
  if (row.said == nullptr) {
    EXPECT_EQ(said.find("ends before"), std::string::npos) << said;
    EXPECT_EQ(*finished, "Publish Finished.");
    return;
  }
  const std::string words = std::string(kEndsEarly) + " The " +
                            (row.cut == Cut::kSound || row.cut == Cut::kSoundHeaderClaims ||
                                     row.cut == Cut::kSoundHeaderOnly
                                 ? "sound"
                             : row.file == std::string(kCutCamera) ? "camera"
                                                                : "screen") +
                            " recording '" + (project / row.file).string() + row.said;
  // Said when the project opens, and again when the publish finishes.
  EXPECT_NE(run.errors.find(words + "\n"), std::string::npos) << said;
  EXPECT_EQ(*finished, "Publish Finished. " + words);
}

INSTANTIATE_TEST_SUITE_P(EndsEarly, ConsoleMediaEndsEarlyTest, ::testing::ValuesIn(kEndsEarlyCases),
                         qvtest::CaseName());

}  // namespace
