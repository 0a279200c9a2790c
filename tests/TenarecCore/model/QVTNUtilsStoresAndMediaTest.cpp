// QVTNUtils over files: the credential-store functions, stream copies, WAV durations, image
// loading and the stand-alone project context.
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "ImageBytes.h"
#include "NamedCases.h"
#include "../QVTNProjectFixture.h"
#include "TempFiles.h"
#include "TestHome.h"
#include "Utf8.h"
#include "WavBytes.h"

#include "QVFaultInjection.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVStreamUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qvtest::U8;
QVFile FileAt(const fs::path& path) { return QVFile(QVString(path.string())); }

class QVTNUtilsFilesTest : public qvtest::TestHome {
 protected:
  // Names a path without creating anything, which lets tests use it for missing files and for
  // files still to be written.
  QVFile File(const std::string& name) const { return FileAt(TempDir() / name); }
  QVFile Write(const std::string& name, const std::string& bytes) const {
    qvtest::WriteFileBytes(TempDir() / name, bytes);
    return File(name);
  }
};

// ---- Credential stores ---------------------------------------------------------------------

TEST_F(QVTNUtilsFilesTest, StoreIsPrivateAndReadsBackOnlyUnderItsKeyText) {
  // Covers the round trip and the ways a read can fail. A wrong key text, a missing file and a
  // damaged file all give the same empty string, so a caller cannot tell these apart from the
  // result.
  const QVFile store = File("s.binary");
  ASSERT_TRUE(QVTNUtils::SetInProtectStore(store, "KEY_ONE", "pw"));
  // Only the owner may read or write the store.
  EXPECT_EQ(fs::status(store.GetPath().GetFSPath()).permissions(), fs::perms(0600));
  EXPECT_EQ(qvtest::ReadFileBytes(store.GetPath().GetFSPath()).find("pw"), std::string::npos);
  EXPECT_EQ(U8(QVTNUtils::GetFromProtectStore(store, "KEY_ONE")), "pw");
  EXPECT_EQ(U8(QVTNUtils::GetFromProtectStore(store, "KEY_TWO")), "");
  EXPECT_EQ(U8(QVTNUtils::GetFromProtectStore(File("missing.binary"), "KEY_ONE")), "");
  Write("damaged.binary", "not a store");
  EXPECT_EQ(U8(QVTNUtils::GetFromProtectStore(File("damaged.binary"), "KEY_ONE")), "");
}

struct StoreFaultCase {
  const char* name;
  // The step that is made to fail while the second secret is being stored.
  QVFaultOperation operation;
};
QV_PRINT_CASE_NAME(StoreFaultCase)

const StoreFaultCase kStoreFaultCases[] = {
    {"encryption_fails", QVFaultOperation::kEncrypt},
    {"file_cannot_be_opened", QVFaultOperation::kStreamOpenWrite},
    {"write_fails", QVFaultOperation::kStreamWrite},
    {"rename_fails", QVFaultOperation::kFileRename},
};

class StoreFaultTest : public QVTNUtilsFilesTest,
                       public ::testing::WithParamInterface<StoreFaultCase> {};

// A failed replacement does not fall back to the earlier secret: whichever step breaks, the store
// file is gone afterwards. Callers therefore cannot count on the old value after a false result.
TEST_P(StoreFaultTest, FailureIsReturnedAndTheOldSecretIsGone) {
  const QVFile store = File("s.binary");
  // Stored before the fault is armed, so that there is an old secret to lose.
  ASSERT_TRUE(QVTNUtils::SetInProtectStore(store, "KEY", "old"));
  QVFaultInjection::FailForTesting(GetParam().operation);
  EXPECT_FALSE(QVTNUtils::SetInProtectStore(store, "KEY", "new"));
  // Disarmed before the checks, so that they look at the folder without an injected failure.
  QVFaultInjection::ResetForTesting();
  EXPECT_FALSE(store.Exists());
  EXPECT_TRUE(QVFileUtil::GetFileNamesInFolderAtPath(TempDir().string(), false, false).empty())
      << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Faults, StoreFaultTest, ::testing::ValuesIn(kStoreFaultCases),
                         qvtest::CaseName());

// ---- Stream copies -------------------------------------------------------------------------

std::unique_ptr<IQVStream> MemoryWith(const std::string& bytes) {
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateMemoryStream());
  // Writing leaves the position at the end, which the copy tests rely on to show that the source
  // is rewound.
  stream->Write(bytes.data(), bytes.size());
  return stream;
}

// Rewinds before reading, so it returns the whole stream wherever the position was, and leaves the
// position at the end.
std::string Contents(IQVStream& stream) {
  std::string bytes(stream.GetSize(), '\0');
  stream.Seek(0, kQVSeekFromStart);
  stream.Read(bytes.data(), bytes.size());
  return bytes;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The first term alone repeats every 256 bytes, so swapped or repeated blocks would go
  // unnoticed. The second adds one more every 251 bytes: byte 251 is 222 rather than 221, and
  // bytes 65536 apart differ by 5 or 6.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST(QVTNUtilsCopyStreamTest, CopiesEveryByteFromTheStartWhateverTheSourcePosition) {
  // A single byte, exactly 64 KiB, and a length that leaves a remainder: 200000 is three times
  // 65536 plus 3392.
  for (size_t size : {size_t{1}, size_t{65536}, size_t{200000}}) {
    const std::string bytes = Pattern(size);
    std::unique_ptr<IQVStream> source = MemoryWith(bytes);  // left at its end
    std::unique_ptr<IQVStream> destination(QVStreamUtil::CreateMemoryStream());
    QVTNUtils::CopyStream(destination.get(), source.get());
    EXPECT_EQ(Contents(*destination), bytes) << size;
  }
}

TEST(QVTNUtilsCopyStreamTest, EmptySourceEndsWithNothingCopied) {
  std::unique_ptr<IQVStream> source(QVStreamUtil::CreateMemoryStream());
  std::unique_ptr<IQVStream> destination = MemoryWith("kept");
  QVTNUtils::CopyStream(destination.get(), source.get());
  // An empty source is no error, and what the destination already held is neither cut off nor
  // overwritten.
  EXPECT_EQ(Contents(*destination), "kept");
}

TEST_F(QVTNUtilsFilesTest, BadArgumentsAndShortWritesRaiseInternal) {
  std::unique_ptr<IQVStream> source = MemoryWith(Pattern(100000));
  // A stream opened for reading, used below as a destination that cannot be written.
  std::unique_ptr<IQVStream> reader(QVStreamUtil::CreateFileStreamRead(Write("r.bin", "abc")));
  qvtest::AssertRecorder asserts;
  // The destination is the first argument, so these calls try a null destination, a null source
  // and a read-only destination in turn. Each raises the error and adds one assertion, which gives
  // the count of three.
  QV_EXPECT_KEY(QVTNUtils::CopyStream(nullptr, source.get()), "kQVErrorInternal");
  QV_EXPECT_KEY(QVTNUtils::CopyStream(source.get(), nullptr), "kQVErrorInternal");
  QV_EXPECT_KEY(QVTNUtils::CopyStream(reader.get(), source.get()), "kQVErrorInternal");
  EXPECT_EQ(asserts.Count(), 3u);
  EXPECT_TRUE(asserts.Saw("CopyStream incorrect arguments"));

  std::unique_ptr<IQVStream> full(QVStreamUtil::CreateFileStreamWrite(File("full.bin")));
  // The fault is tied to full.bin and strikes after 70000 of the 100000 bytes, so the copy breaks
  // partway and not on its first byte.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 70000, "full.bin");
  QV_EXPECT_KEY(QVTNUtils::CopyStream(full.get(), source.get()), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("CopyStream write failed"));
}

// Unlike a null stream, an empty or missing source file is passed over without an error, so the
// caller gets no sign that nothing was copied.
TEST_F(QVTNUtilsFilesTest, CopyFromFileCopiesItOrNothing) {
  std::unique_ptr<IQVStream> destination(QVStreamUtil::CreateMemoryStream());
  QVTNUtils::CopyStreamFromFile(destination.get(), Write("empty.bin", ""));
  QVTNUtils::CopyStreamFromFile(destination.get(), File("missing.bin"));
  EXPECT_EQ(destination->GetSize(), 0u);
  const std::string bytes = Pattern(70000);
  // The destination is still empty here, so its contents afterwards equal this file alone.
  QVTNUtils::CopyStreamFromFile(destination.get(), Write("data.bin", bytes));
  EXPECT_EQ(Contents(*destination), bytes);
}

// ---- WAV durations -------------------------------------------------------------------------

struct WavCase {
  const char* name;
  // The extension counts as well as the bytes: the same valid samples are accepted as a.wav or
  // a.WAV and refused as a.mp3.
  const char* fileName;
  std::string bytes;
  int durationMS;  // -1: "kQVErrorInternal"
};
QV_PRINT_CASE_NAME(WavCase)

const WavCase kWavCases[] = {
    {"one_second_stereo_16_bit", "a.wav", qvtest::CanonicalWav(2, 44100, 16, 176400), 1000},
    {"upper_case_extension", "a.WAV", qvtest::CanonicalWav(2, 44100, 16, 176400), 1000},
    {"truncated_toward_zero", "a.wav", qvtest::CanonicalWav(1, 8000, 8, 7999), 999},
    {"chunks_around_the_samples", "a.wav",
     qvtest::WavFile(qvtest::WavChunk("JUNK", "xxxx") +
                     qvtest::WavChunk("fmt ", qvtest::WavFormat(1, 16000, 16)) +
                     qvtest::WavChunk("data", std::string(16000, '\0')) +
                     qvtest::WavChunk("LIST", "INFOtags")),
     500},
    {"empty_data", "a.wav", qvtest::CanonicalWav(2, 44100, 16, 0), 0},
    {"other_extension", "a.mp3", qvtest::CanonicalWav(2, 44100, 16, 176400), -1},
    {"zero_rate", "a.wav", qvtest::CanonicalWav(2, 0, 16, 100), -1},
    {"zero_channels", "a.wav", qvtest::CanonicalWav(0, 44100, 16, 100), -1},
    {"zero_bits", "a.wav", qvtest::CanonicalWav(2, 44100, 0, 100), -1},
    {"shorter_than_its_header", "a.wav", qvtest::CanonicalWav(2, 44100, 16, 0).substr(0, 30),
     -1},
    {"not_a_wav", "a.wav", "plain text, no header", -1},
};

class WavDurationTest : public QVTNUtilsFilesTest,
                        public ::testing::WithParamInterface<WavCase> {};

// The duration is the size of the sample data divided by the bytes per second. Stereo 16-bit at
// 44100 Hz takes 176400 bytes a second, so 176400 bytes give 1000 ms; 7999 bytes at 8000 a second
// give 999.875, cut to 999. A rate, channel count or sample size of zero would make the divisor
// zero and is refused, while empty data is valid and gives 0.
TEST_P(WavDurationTest, DurationFromTheHeaderOrInternalError) {
  const WavCase& c = GetParam();
  const QVString path = Write(c.fileName, c.bytes).GetPathString();
  qvtest::AssertRecorder asserts;
  if (c.durationMS < 0) {
    QV_EXPECT_KEY(QVTNUtils::GetAudioDurationMS(path), "kQVErrorInternal");
    // One failure raises one assertion, not a chain of them.
    EXPECT_EQ(asserts.Count(), 1u);
  } else {
    // In the row with extra chunks, 16000 bytes at 32000 a second make 500 ms. Counting the
    // neighbouring chunks as samples would give more.
    EXPECT_EQ(QVTNUtils::GetAudioDurationMS(path), c.durationMS);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, WavDurationTest, ::testing::ValuesIn(kWavCases),
                         qvtest::CaseName());

TEST_F(QVTNUtilsFilesTest, MissingWavRaisesInternal) {
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(QVTNUtils::GetAudioDurationMS(File("gone.wav").GetPathString()),
                "kQVErrorInternal");
}

// ---- Images --------------------------------------------------------------------------------

TEST_F(QVTNUtilsFilesTest, LoadImageGivesSizeAndDrawingLayout) {
  // Top row red, green; bottom row blue, white.
  const QVFile image = Write("p.bmp", qvtest::Bmp24(2, {{255, 0, 0, 255},
                                                        {0, 255, 0, 255},
                                                        {0, 0, 255, 255},
                                                        {255, 255, 255, 255}}));
  unsigned width = 0;
  unsigned height = 0;
  // A null buffer pointer asks for the dimensions alone, so no pixels are handed out and there is
  // nothing to free.
  QVTNUtils::LoadImageW(image.GetPathString(), nullptr, width, height);
  EXPECT_EQ(width, 2u);
  EXPECT_EQ(height, 2u);

  unsigned char* buffer = nullptr;
  // The loader allocates the pixels and the caller releases them with delete[].
  QVTNUtils::LoadImageW(image.GetPathString(), &buffer, width, height);
  ASSERT_NE(buffer, nullptr);
  // Two by two pixels of four bytes each make 16. They are copied so that the buffer can be
  // released before a check fails.
  const std::vector<unsigned char> pixels(buffer, buffer + 16);
  delete[] buffer;
  // Bytes run blue, green, red, alpha, with the top row first: the red pixel 255, 0, 0 comes out
  // as 0, 0, 255, 255.
  EXPECT_EQ(pixels, (std::vector<unsigned char>{0, 0, 255, 255, 0, 255, 0, 255,  //
                                                255, 0, 0, 255, 255, 255, 255, 255}));
}

TEST_F(QVTNUtilsFilesTest, ImageThatDoesNotDecodeRaisesInternal) {
  qvtest::AssertRecorder asserts;
  unsigned width = 7;
  unsigned height = 7;
  unsigned char* buffer = nullptr;
  QV_EXPECT_KEY(QVTNUtils::LoadImageW(Write("x.png", "not a picture").GetPathString(), &buffer,
                                      width, height),
                "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("Gdiplus::Bitmap::FromFile - failed"));
  // On failure the pointer is left as it was, so the caller has nothing to release.
  EXPECT_EQ(buffer, nullptr);
}

// The half-transparent pixel shows that colours are not multiplied by alpha: its green stays 255
// beside an alpha of 128, where multiplying would give about 128.
TEST_F(QVTNUtilsFilesTest, PlatformLoaderTakesPngInAnyCaseAndKeepsItsPixels) {
  // Top row red, half-transparent green; bottom row blue, white.
  const std::vector<qvtest::RGBA> pixels = {
      {255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const QVString path = Write("logo.PNG", qvtest::Png32(2, pixels)).GetPathString();
  unsigned width = 0;
  unsigned height = 0;
  QVTNUtils::LoadImagePlatformSpecific(path, nullptr, width, height);
  EXPECT_EQ(width, 2u);
  EXPECT_EQ(height, 2u);

  unsigned char* first = nullptr;
  unsigned char* second = nullptr;
  QVTNUtils::LoadImagePlatformSpecific(path, &first, width, height);
  // Loaded while the first picture is still in use. A loader that reused one buffer would
  // overwrite the earlier pixels.
  QVTNUtils::LoadImagePlatformSpecific(path, &second, width, height);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  // Blue, green, red, alpha; the first picture's pixels are still there after the second.
  EXPECT_EQ(std::vector<unsigned char>(first, first + 16),
            (std::vector<unsigned char>{0, 0, 255, 255, 0, 255, 0, 128,  //
                                        255, 0, 0, 255, 255, 255, 255, 255}));
}

// Two checks refuse a file, and the assertion text tells which: the first goes by the extension,
// the second by whether the content decodes.
TEST_F(QVTNUtilsFilesTest, PlatformLoaderRefusesAnythingButPng) {
  const QVString jpeg = Write("photo.jpg", "\xFF\xD8\xFF\xE0 not decoded").GetPathString();
  const QVString damaged = Write("damaged.png", "not a picture").GetPathString();
  // The content is a valid PNG, but the name has no dot. This shows that the content alone is not
  // enough and that ending in the letters png does not count as an extension.
  const QVString noExtension = Write("png", qvtest::Png32(1, {{1, 2, 3, 4}})).GetPathString();
  const struct {
    QVString path;
    const char* assertion;
  } cases[] = {{jpeg, "Only PNG Supported"},
               {noExtension, "Only PNG Supported"},
               {damaged, "Gdiplus::Bitmap::FromFile - failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.path));
    // A new recorder for each case, so an assertion from the previous one cannot satisfy the
    // check.
    qvtest::AssertRecorder asserts;
    unsigned width = 7;
    unsigned height = 7;
    unsigned char* buffer = nullptr;
    QV_EXPECT_KEY(QVTNUtils::LoadImagePlatformSpecific(c.path, &buffer, width, height),
                  "kQVErrorInternal");
    EXPECT_TRUE(asserts.Saw(c.assertion));
    EXPECT_EQ(buffer, nullptr);
  }
}

// ---- Stand-alone project context -----------------------------------------------------------

using ProjectContextTest = qvtest::ProjectTest;

// Saves a full project and reads it back through the stand-alone context, which restores only part
// of it. The playhead and the switch-over are set just to show that they do not come back.
TEST_F(ProjectContextTest, HoldsTheProjectsGuidDurationAndTrimsOnly) {
  m_context->SetProjectGUID("0f0e0d0c-0000-4000-8000-000000000001");
  m_context->SetProjectDuration(61000);
  m_context->SetProjectPlayhead(5000);
  SetTrims(*m_context, {{1000, 500}, {9000, 2500}});
  SetSwitchOvers(*m_context, {{kQVTNSwitchOverPresenterOnly, 0}});
  // The stand-alone context is read from the project folder, so the values above have to be on
  // disk first.
  QVTNProjectSaver(*m_context).Save();

  // The returned context belongs to the caller, so it goes straight into a unique_ptr.
  const std::unique_ptr<QVTNContext> read(
      QVTNUtils::GetProjectContext(FileAt(ProjectDir())));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(U8(read->GetProjectGUID()), "0f0e0d0c-0000-4000-8000-000000000001");
  EXPECT_EQ(read->GetProjectDuration(), 61000u);
  EXPECT_EQ(U8(read->GetProjectName()), "Talk");
  const QVTNTrimEntrySet& trims = read->GetTrimsManager().GetEntries();
  // Stops the test unless both entries are there, since begin and rbegin may not be dereferenced
  // on an empty set.
  ASSERT_EQ(trims.size(), 2u);
  EXPECT_EQ(trims.begin()->startTimeMS, 1000);
  EXPECT_EQ(trims.rbegin()->durationMS, 2500);
  // The project lasts 61000 ms and the trims remove 500 and 2500, which leaves 58000. The start
  // times play no part, as the two trims do not overlap.
  EXPECT_EQ(QVTNUtils::GetTrimAdjustedProjectDuration(*read), 58000u);
  EXPECT_EQ(read->GetProjectPlayhead(), 0u) << "nothing else of the project is read";
  EXPECT_TRUE(read->GetSwitchOversManager().GetEntries().empty());
}

// Each refusal has its own key, so a caller can tell a missing folder, a folder that is no project
// and an unreadable manifest apart.
TEST_F(ProjectContextTest, MissingFolderNoManifestAndBrokenManifestAreRefused) {
  QV_EXPECT_KEY(QVTNUtils::GetProjectContext(FileAt(TempDir() / "nowhere")),
                "kQVTNExceptionProjectNotFound");
  fs::create_directories(TempDir() / "NotAProject");
  QV_EXPECT_KEY(QVTNUtils::GetProjectContext(FileAt(TempDir() / "NotAProject")),
                "kQVTNWrongProject");
  // The manifest exists, so the folder passes as a project, and the tag that is never closed then
  // makes the parser fail.
  qvtest::WriteFileBytes(TempDir() / "Broken" / "tnmanifest.xml", "<lecture_data");
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(QVTNUtils::GetProjectContext(FileAt(TempDir() / "Broken")),
                "kQVTNExceptionManifestFileParseError");
}

}  // namespace
