/*
 * Exercises file, memory and replacing streams through IQVStream: opening, typed values, seeking,
 * end of file and closing. OpenWrite and OpenRead put the pointers from QVStreamUtil into a
 * StreamPtr, so a failed open shows as null and leaving the scope deletes the stream. Content is
 * checked from both sides, by reading the bytes on disk after a write and by reading planted bytes
 * through a stream. A replacing stream changes its target only when Close succeeds, unlike a plain
 * writer, which empties the file on opening. QVFaultInjection makes chosen operations fail.
 */
#include "IQVStream.h"
#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVStreamUtil.h"

#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using StreamPtr = std::unique_ptr<IQVStream>;

StreamPtr OpenWrite(const fs::path& path) {
  return StreamPtr(QVStreamUtil::CreateFileStreamWrite(QVPath(path), 2, 0x3F3F3F3F, 0x3F3F3F3F));
}
StreamPtr OpenRead(const fs::path& path) {
  return StreamPtr(QVStreamUtil::CreateFileStreamRead(QVPath(path), 1, 0x3F3F3F3F, 0x3F3F3F3F));
}

class QVStreamTest : public qvtest::TestHome {};

TEST_F(QVStreamTest, WriteStreamIntoMissingFolderIsNull) {
  EXPECT_EQ(OpenWrite(TempDir() / "no-such-folder" / "KeyFrameNumbers.txt"), nullptr);
  EXPECT_EQ(OpenRead(TempDir() / "missing.txt"), nullptr);
  EXPECT_EQ(OpenRead(TempDir()), nullptr) << "a folder is not a readable file";
}

TEST_F(QVStreamTest, InjectedOpenFailureMakesWriteStreamNullForThatFileOnly) {
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, "tnmanifest.xml");
  EXPECT_EQ(OpenWrite(TempDir() / "tnmanifest.xml"), nullptr);
  // The failure strikes before anything is created, so no empty file is left behind.
  EXPECT_FALSE(fs::exists(TempDir() / "tnmanifest.xml"));
  EXPECT_NE(OpenWrite(TempDir() / "presenter_video.xml"), nullptr);
}

TEST_F(QVStreamTest, InjectedWriteFailureTransfersNothing) {
  StreamPtr out = OpenWrite(TempDir() / "log.txt");
  ASSERT_NE(out, nullptr);
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamWrite, 1);
  EXPECT_EQ(out->Write("abc", 3), 0u);
  EXPECT_TRUE(out->WriteUInt32(7)) << "the switch was for one write";
}

TEST_F(QVStreamTest, WritingEmptiesAnExistingFile) {
  const fs::path file = TempDir() / "preferences.xml";
  // Longer than the new content on purpose: without truncation, 96 of these bytes would still
  // follow the four written ones.
  qvtest::WriteFileBytes(file, std::string(100, 'x'));
  StreamPtr out = OpenWrite(file);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Write("<a/>", 4), 4u);
  EXPECT_TRUE(out->Flush());
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(qvtest::ReadFileBytes(file), "<a/>");
}

TEST_F(QVStreamTest, TypedValuesRoundTripLittleEndianAndReaderStopsAtEnd) {
  const fs::path file = TempDir() / "KeyFrameTimeStamps.txt";
  const std::vector<uint64_t> times = {0, 666666, 0xFFFFFFFFFFFFFFFFull};
  {
    StreamPtr out = OpenWrite(file);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->WriteInt32(-2));
    for (uint64_t t : times) {
      EXPECT_TRUE(out->WriteUInt64(t));
    }
  }  // deleting a write stream closes it
  const std::string bytes = qvtest::ReadFileBytes(file);
  ASSERT_EQ(bytes.size(), 4u + 8u * times.size());
  // -2 is 0xFFFFFFFE, lowest byte first. The explicit lengths matter in these literals: without
  // one, std::string would stop at the first zero byte of the next comparison.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
  // Skips the 4-byte integer and the first time. 666666 is 0x0A2C2A, stored as 2A 2C 0A and five
  // zero bytes.
  EXPECT_EQ(bytes.substr(4 + 8, 8), std::string("\x2A\x2C\x0A\x00\x00\x00\x00\x00", 8));

  StreamPtr in = OpenRead(file);
  ASSERT_NE(in, nullptr);
  int32_t first = 0;
  ASSERT_TRUE(in->ReadInt32(first));
  EXPECT_EQ(first, -2);
  std::vector<uint64_t> read;
  // The end has to be known as soon as the last byte is read. If it showed only after a failed
  // read, the loop would try a fourth value and stop at the assertion.
  while (!in->IsEOF()) {
    uint64_t value = 0;
    ASSERT_TRUE(in->ReadUInt64(value));
    read.push_back(value);
  }
  EXPECT_EQ(read, times);
  uint64_t extra = 42;
  EXPECT_FALSE(in->ReadUInt64(extra));
  EXPECT_EQ(extra, 42u) << "a failed read leaves the value alone";
}

TEST_F(QVStreamTest, TruncatedValueIsNotRead) {
  const fs::path file = TempDir() / "short.bin";
  // One byte short of an int32: the read must fail as a whole and not hand over three bytes of a
  // value.
  qvtest::WriteFileBytes(file, std::string("\x01\x02\x03", 3));
  StreamPtr in = OpenRead(file);
  ASSERT_NE(in, nullptr);
  int32_t value = 9;
  EXPECT_FALSE(in->ReadInt32(value));
  EXPECT_EQ(value, 9);
}

TEST_F(QVStreamTest, EmptyFileIsAtItsEndAtOnce) {
  const fs::path file = TempDir() / "FrameTimeStamps.txt";
  qvtest::WriteFileBytes(file, "");
  StreamPtr in = OpenRead(file);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->GetSize(), 0u);
  // True before any read, so a loop that runs until the end never enters its body.
  EXPECT_TRUE(in->IsEOF());
}

// Recordings pass 4 GiB: sizes and offsets stay 64-bit in the 32-bit build too. The file is
// sparse, so it takes no room on disk.
TEST_F(QVStreamTest, FileBeyondFourGiBShowsItsSizeAndReadsPastFourGiB) {
  const fs::path file = TempDir() / "recording.mp4";
  // The braces make the shift 64-bit; a plain int would overflow.
  const uint64_t size = (uint64_t{5} << 30) + 3;
  // Cut to 32 bits this offset would be 17, where the file holds zeros, so a truncated seek cannot
  // find the mark.
  const uint64_t markAt = (uint64_t{4} << 30) + 17;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Extending with ftruncate leaves a hole that reads as zeros, which is why the last byte is
  // expected to be '\0' further down.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, "mark", 4, static_cast<off_t>(markAt)), 4);
  ASSERT_EQ(::close(fd), 0);

  EXPECT_EQ(QVFileUtil::GetFileSize(QVPath(file)), size);
  StreamPtr in = OpenRead(file);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->GetSize(), size);
  ASSERT_TRUE(in->Seek(static_cast<int64_t>(markAt), kQVSeekFromStart));
  EXPECT_EQ(in->GetPosition(), markAt);
  char mark[4];
  ASSERT_EQ(in->Read(mark, 4), 4u);
  EXPECT_EQ(std::string(mark, 4), "mark");
  ASSERT_TRUE(in->Seek(-1, kQVSeekFromEnd));
  char last = 'x';
  ASSERT_EQ(in->Read(&last, 1), 1u);
  EXPECT_EQ(last, '\0');
  EXPECT_TRUE(in->IsEOF());
}

TEST_F(QVStreamTest, SeekFromEndGivesSizeAndBackToStartRereads) {
  const fs::path file = TempDir() / "audio.wav";
  qvtest::WriteFileBytes(file, "RIFF....WAVE");
  StreamPtr in = OpenRead(file);
  ASSERT_NE(in, nullptr);
  // The origin is given as the raw number 4, which has to count from the end: offset 0 lands at
  // 12, the length of the text.
  ASSERT_TRUE(in->Seek(0, static_cast<QVStreamSeekOrigin>(4)));
  EXPECT_EQ(in->GetPosition(), 12u);
  EXPECT_TRUE(in->IsEOF());
  EXPECT_FALSE(in->Seek(1, kQVSeekFromEnd)) << "a reader cannot seek past the end";
  // 12 - 4 = 8, the start of "WAVE".
  ASSERT_TRUE(in->Seek(-4, kQVSeekFromEnd));
  char tail[4];
  EXPECT_EQ(in->Read(tail, 4), 4u);
  EXPECT_EQ(std::string(tail, 4), "WAVE");
  EXPECT_FALSE(in->Seek(-1, kQVSeekFromStart));
}

TEST_F(QVStreamTest, WriterSeekPatchesHeader) {
  const fs::path file = TempDir() / "out.wav";
  StreamPtr out = OpenWrite(file);
  ASSERT_NE(out, nullptr);
  out->WriteUInt32(0);
  out->Write("data", 4);
  // Fills in a length known only after the data is written: the first four bytes go from 0 to 4.
  // Writing there must overwrite in place and leave "data" behind it untouched, so the end is
  // still at 4 + 4 = 8.
  ASSERT_TRUE(out->Seek(0, kQVSeekFromStart));
  out->WriteUInt32(4);
  ASSERT_TRUE(out->Seek(0, kQVSeekFromEnd));
  EXPECT_EQ(out->GetPosition(), 8u);
  out->Close();
  // The literal is split because a hex escape takes every hex digit that follows: joined, \x00
  // would swallow the "da" of "data".
  EXPECT_EQ(qvtest::ReadFileBytes(file), std::string("\x04\x00\x00\x00" "data", 8));
}

// A replacing stream gives all or nothing, which is what files written for the user need.
TEST_F(QVStreamTest, ReplaceStreamKeepsOldFileUnlessClosedCleanly) {
  const fs::path file = TempDir() / "tnmanifest.xml";
  qvtest::WriteFileBytes(file, "old");
  {
    // Deleted at the end of the block without Close, which must discard the new content.
    StreamPtr abandoned(QVStreamUtil::CreateFileStreamReplace(QVPath(file)));
    ASSERT_NE(abandoned, nullptr);
    abandoned->Write("partial", 7);
  }
  EXPECT_EQ(qvtest::ReadFileBytes(file), "old");

  StreamPtr failing(QVStreamUtil::CreateFileStreamReplace(QVPath(file)));
  ASSERT_NE(failing, nullptr);
  // Only the first write fails. The stream has to remember that, so that Close refuses although
  // another write came after it; otherwise "rest" alone could replace the old file.
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamWrite, 1);
  failing->Write("lost", 4);
  failing->Write("rest", 4);
  EXPECT_FALSE(failing->Close());
  EXPECT_EQ(qvtest::ReadFileBytes(file), "old");

  StreamPtr good(QVStreamUtil::CreateFileStreamReplace(QVPath(file)));
  ASSERT_NE(good, nullptr);
  good->Write("new", 3);
  EXPECT_TRUE(good->Close());
  EXPECT_EQ(qvtest::ReadFileBytes(file), "new");
  // No temporary file is left beside the target.
  size_t entries = 0;
  // The only entry should be the target itself, which means the abandoned and the failed stream
  // have cleaned up as well as the good one.
  for (const auto& entry : fs::directory_iterator(TempDir())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(QVStreamTest, ReplaceKeepsPermissionsOfPrivateFile) {
  const fs::path file = TempDir() / "ott.binary";
  qvtest::WriteFileBytes(file, "old");
  // Owner-only rights must pass to the replacement; a freshly created file would get whatever the
  // process defaults allow and could open a private file to others.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  StreamPtr out(QVStreamUtil::CreateFileStreamReplace(QVPath(file)));
  ASSERT_NE(out, nullptr);
  out->Write("new", 3);
  ASSERT_TRUE(out->Close());
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(QVStreamTest, PrivateReplaceMakesTheFilePrivateFromTheStart) {
  const fs::path file = TempDir() / "token.binary";
  for (int pass = 0; pass < 2; ++pass) {  // a new file, then an existing one
    StreamPtr out(QVStreamUtil::CreatePrivateFileStreamReplace(QVPath(file)));
    ASSERT_NE(out, nullptr);
    out->Write("secret", 6);
    ASSERT_TRUE(out->Close());
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Widens the rights so that the second pass meets an existing file others can read. It must
    // still end up owner-only, where the ordinary replace would keep the rights it finds.
    fs::permissions(file, fs::perms(0644), fs::perm_options::replace);
  }
}

// Offsets that leave the 64-bit range or the stream: the seek fails and the position stays.
TEST_F(QVStreamTest, OutOfRangeSeeksFailAndKeepThePosition) {
  qvtest::WriteFileBytes(TempDir() / "in.bin", "0123456789");
  std::vector<StreamPtr> streams;
  streams.push_back(OpenRead(TempDir() / "in.bin"));
  streams.push_back(OpenWrite(TempDir() / "out.bin"));
  streams.push_back(StreamPtr(QVStreamUtil::CreateMemoryStream()));
  streams[1]->Write("0123456789", 10);
  streams[2]->Write("0123456789", 10);
  // A reader, a writer and a memory stream, each holding ten bytes, have to obey the same rules
  // from position 4.
  for (StreamPtr& stream : streams) {
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->Seek(4, kQVSeekFromStart));
    // 4 + INT64_MAX does not fit in 64 signed bits, so the sum has to be checked before it is
    // formed; a wrapped result could look like a valid offset.
    EXPECT_FALSE(stream->Seek(INT64_MAX, kQVSeekFromCurrent));
    EXPECT_FALSE(stream->Seek(INT64_MAX, kQVSeekFromEnd));
    EXPECT_FALSE(stream->Seek(INT64_MIN, kQVSeekFromCurrent));
    // 4 - 5 is one byte before the start and fails, while the -4 below lands exactly on 0 and is
    // allowed.
    EXPECT_FALSE(stream->Seek(-5, kQVSeekFromCurrent));
    EXPECT_FALSE(stream->Seek(0, static_cast<QVStreamSeekOrigin>(7)));
    EXPECT_EQ(stream->GetPosition(), 4u);
    EXPECT_TRUE(stream->Seek(-4, kQVSeekFromCurrent));
    EXPECT_EQ(stream->GetPosition(), 0u);
  }
}

TEST_F(QVStreamTest, SaveReadStreamToFileWritesWholeStream) {
  StreamPtr memory(QVStreamUtil::CreateMemoryStream());
  const std::string payload(200000, 'p');  // more than one copy chunk
  memory->Write(payload.data(), payload.size());
  const fs::path file = TempDir() / "ytSecure.binary";
  // The stream is not rewound after the write, so the save has to cover all of it and not only
  // what follows the current position.
  EXPECT_TRUE(QVStreamUtil::SaveReadStreamToFile(memory.get(), QVPath(file)));
  EXPECT_EQ(qvtest::ReadFileBytes(file), payload);
  EXPECT_FALSE(QVStreamUtil::SaveReadStreamToFile(nullptr, QVPath(file)));
  // The folder "x" does not exist, so the target cannot be created and the save reports failure.
  EXPECT_FALSE(QVStreamUtil::SaveReadStreamToFile(memory.get(), QVPath(TempDir() / "x" / "y")));
}

}  // namespace
