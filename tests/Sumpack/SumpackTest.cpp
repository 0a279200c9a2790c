// The sender stream byte for byte, its digests against OpenSSL's MD4, and what is left in
// the output after each failure.
#include "Sumpack.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

// The block function alone gives the state after whole blocks without any padding.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/provider.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string LE32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

uint32_t ReadLE32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  }
  return value;
}

// MD4 of RFC 1320, from OpenSSL's legacy provider, loaded in a library context of the test.
std::string StandardMD4(const std::string& message) {
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  EVP_MD* md4 = EVP_MD_fetch(context, "MD4", nullptr);
  std::string digest(16, '\0');
  unsigned int size = 0;
  const bool ok = legacy && md4 &&
                  EVP_Digest(message.data(), message.size(),
                             reinterpret_cast<unsigned char*>(digest.data()), &size, md4,
                             nullptr) == 1 &&
                  size == 16;
  EVP_MD_free(md4);
  OSSL_PROVIDER_unload(legacy);
  OSSL_LIB_CTX_free(context);
  EXPECT_TRUE(ok) << "OpenSSL's legacy MD4";
  return digest;
}

// The state after the message's blocks alone, words little-endian.
std::string MD4WithoutPadding(const std::string& message) {
  MD4_CTX state;
  MD4_Init(&state);
  for (size_t at = 0; at + 64 <= message.size(); at += 64) {
    MD4_Transform(&state, reinterpret_cast<const unsigned char*>(message.data() + at));
  }
  return LE32(state.A) + LE32(state.B) + LE32(state.C) + LE32(state.D);
}

// The digest a file's record must carry: the seed and the file, padded unless their length
// is a multiple of 64.
std::string ExpectedDigest(int32_t seed, const std::string& data) {
  const std::string message = LE32(static_cast<uint32_t>(seed)) + data;
  return message.size() % 64 == 0 ? MD4WithoutPadding(message) : StandardMD4(message);
}

std::string Pattern(size_t size, unsigned salt) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u ^ salt;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// The input list as the caller builds it: records of one unread unit and the UTF-16 path.
class SourceList {
 public:
  explicit SourceList(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
      m_records.push_back(u'\xBEEF' + file.u16string());
    }
    for (const std::u16string& record : m_records) {
      m_pointers.push_back(record.c_str());
    }
    m_pointers.push_back(nullptr);
  }
  const char16_t* const* Get() const { return m_pointers.data(); }

 private:
  std::vector<std::u16string> m_records;
  std::vector<const char16_t*> m_pointers;
};

const char* Match(const std::vector<fs::path>& files, const fs::path& output, int32_t seed) {
  SourceList list(files);
  return SumpackDoMatch(nullptr, nullptr, list.Get(), output.string().c_str(), seed);
}

// One file's record in the stream: index, header, tokens (checked as stored blocks) and
// digest; `at` moves past it.
struct Record {
  uint32_t index = 0;
  std::vector<size_t> tokenSizes;
  std::string data;
  std::string digest;
};

Record ReadRecord(const std::string& stream, size_t& at) {
  Record record;
  record.index = ReadLE32(stream, at);
  EXPECT_EQ(stream.substr(at + 4, 12), LE32(0) + LE32(4096) + LE32(0)) << "block-sum header";
  at += 16;
  while (stream.at(at) != 0) {
    const uint8_t flag = static_cast<uint8_t>(stream[at]);
    EXPECT_EQ(flag & 0xC0, 0x40) << "literal token flag";
    const size_t length = (flag & 0x3Fu) << 8 | static_cast<uint8_t>(stream[at + 1]);
    const size_t n = length - 5;
    EXPECT_EQ(stream[at + 2], '\0') << "stored block, not final";
    EXPECT_EQ(ReadLE32(stream, at + 3), (n | (~n & 0xFFFFu) << 16)) << "LEN and NLEN";
    record.tokenSizes.push_back(n);
    record.data += stream.substr(at + 7, n);
    at += 7 + n;
  }
  record.digest = stream.substr(at + 1, 16);
  at += 17;
  return record;
}

class SumpackTest : public qvtest::TestHome {};

TEST_F(SumpackTest, EmptyListIsTheTerminatorAlone) {
  const fs::path output = qvtest::TempPath("out.bin");
  ASSERT_EQ(Match({}, output, 7), nullptr);
  EXPECT_EQ(qvtest::ReadFileBytes(output), std::string(4, '\xFF'));
}

TEST_F(SumpackTest, ShortFileIsOneLiteralTokenWrappingAStoredBlock) {
  const fs::path source = qvtest::TempPath("abc.txt");
  qvtest::WriteFileBytes(source, "abc");
  const fs::path output = qvtest::TempPath("out.bin");
  ASSERT_EQ(Match({source}, output, 0), nullptr);
  const std::string token("\x40\x08\x00\x03\x00\xFC\xFF" "abc", 10);
  EXPECT_EQ(qvtest::ReadFileBytes(output), LE32(0) + LE32(0) + LE32(4096) + LE32(0) + token +
                                               std::string(1, '\0') + StandardMD4(LE32(0) + "abc") +
                                               std::string(4, '\xFF'));
}

struct StreamCase {
  const char* name;
  std::vector<size_t> fileSizes;
  int32_t seed;
  std::vector<std::vector<size_t>> tokenSizes;  // per file
  std::string firstTokenStart;                  // first two bytes of file 0's tokens, in order
};
QV_PRINT_CASE_NAME(StreamCase)

const StreamCase kStreamCases[] = {
    // Only the seed is digested, and padded: 4 is not a multiple of 64.
    {"empty_file_digests_the_seed_alone", {0}, 5, {{}}, ""},
    // Seed and file fill one block exactly: no padding block.
    {"sixty_bytes_end_without_padding", {60}, -3, {{60}}, std::string("\x40\x41", 2)},
    {"first_chunk_of_4092_bytes_fills_4096_of_the_message", {4092}, 0, {{4092}},
     std::string("\x50\x01", 2)},
    {"longer_file_continues_in_4096_byte_chunks", {5000}, 0, {{4092, 908}},
     std::string("\x50\x01\x43\x91", 4)},
    {"message_of_whole_blocks_after_many_chunks", {4092 + 2 * 4096}, 9, {{4092, 4096, 4096}}, ""},
    {"second_file_carries_index_one", {3, 9000}, 1, {{3}, {4092, 4096, 812}}, ""},
};

class SumpackStreamTest : public SumpackTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(SumpackStreamTest, RecordsHoldTheFilesAndTheirSeededDigests) {
  const StreamCase& row = GetParam();
  std::vector<fs::path> files;
  std::vector<std::string> contents;
  for (size_t i = 0; i < row.fileSizes.size(); ++i) {
    // A name outside ASCII: the path arrives as UTF-16.
    files.push_back(qvtest::TempPath("Grüße " + std::to_string(i) + ".bin"));
    contents.push_back(Pattern(row.fileSizes[i], static_cast<unsigned>(i)));
    qvtest::WriteFileBytes(files.back(), contents.back());
  }
  const fs::path output = qvtest::TempPath("out.bin");
  ASSERT_EQ(Match(files, output, row.seed), nullptr);

  const std::string stream = qvtest::ReadFileBytes(output);
  size_t at = 0;
  std::string tokenStarts;
  for (size_t i = 0; i < files.size(); ++i) {
    const size_t recordStart = at;
    const Record record = ReadRecord(stream, at);
    EXPECT_EQ(record.index, i);
    EXPECT_EQ(record.tokenSizes, row.tokenSizes[i]);
    EXPECT_EQ(record.data, contents[i]);
    EXPECT_EQ(record.digest, ExpectedDigest(row.seed, contents[i]));
    EXPECT_NE(record.digest, ExpectedDigest(row.seed + 1, contents[i])) << "the seed counts";
    if (i == 0) {
      for (size_t token = 0, p = recordStart + 16; token < record.tokenSizes.size(); ++token) {
        tokenStarts += stream.substr(p, 2);
        p += 7 + record.tokenSizes[token];
      }
    }
  }
  if (!row.firstTokenStart.empty()) {
    EXPECT_EQ(tokenStarts, row.firstTokenStart);
  }
  EXPECT_EQ(stream.substr(at), std::string(4, '\xFF'));
}

INSTANTIATE_TEST_SUITE_P(Cases, SumpackStreamTest, ::testing::ValuesIn(kStreamCases),
                         qvtest::CaseName());

TEST_F(SumpackTest, OutputThatCannotBeMadeWritesNothing) {
  const fs::path source = qvtest::TempPath("a.bin");
  qvtest::WriteFileBytes(source, "abc");
  SourceList list({source});
  EXPECT_STREQ(SumpackDoMatch(nullptr, nullptr, list.Get(), nullptr, 0),
               "Unable to open output file.");
  const fs::path output = qvtest::TempPath("missing folder/out.bin");
  EXPECT_STREQ(Match({source}, output, 0), "Unable to open output file.");
  EXPECT_FALSE(fs::exists(output));
}

// The output keeps the complete records before the failing file, and no terminator.
TEST_F(SumpackTest, MissingSourceKeepsTheRecordsBeforeIt) {
  const fs::path first = qvtest::TempPath("first.bin");
  qvtest::WriteFileBytes(first, Pattern(5000, 1));
  const fs::path output = qvtest::TempPath("out.bin");
  ASSERT_EQ(Match({first}, output, 4), nullptr);
  const std::string firstOnly = qvtest::ReadFileBytes(output);

  EXPECT_STREQ(Match({first, qvtest::TempPath("missing.bin"), first}, output, 4),
               "Unable to open source file.");
  EXPECT_EQ(qvtest::ReadFileBytes(output), firstOnly.substr(0, firstOnly.size() - 4));
}

TEST_F(SumpackTest, ReadFailureIsReportedNotTakenForTheEnd) {
  const fs::path first = qvtest::TempPath("first.bin");
  const fs::path second = qvtest::TempPath("second.bin");
  qvtest::WriteFileBytes(first, Pattern(100, 1));
  qvtest::WriteFileBytes(second, Pattern(9000, 2));
  const fs::path output = qvtest::TempPath("out.bin");
  ASSERT_EQ(Match({first}, output, 0), nullptr);
  const std::string firstRecord = qvtest::ReadFileBytes(output).substr(0, 16 + 7 + 100 + 17);

  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamRead, 1, "second.bin");
  EXPECT_STREQ(Match({first, second}, output, 0), "Unable to read source file.");
  // The first record is whole; the failing file's record stops after its header.
  EXPECT_EQ(qvtest::ReadFileBytes(output), firstRecord + LE32(1) + LE32(0) + LE32(4096) + LE32(0));
}

TEST_F(SumpackTest, FailedWriteOrCloseOfTheOutputIsReported) {
  const fs::path source = qvtest::TempPath("a.bin");
  qvtest::WriteFileBytes(source, Pattern(600000, 3));
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 1000, "out.bin");
  EXPECT_STREQ(Match({source}, qvtest::TempPath("out.bin"), 0), "Unable to write output file.");
  QVFaultInjection::ResetForTesting();

  // The device that is always full takes the bytes into the buffer and refuses them at close.
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  EXPECT_STREQ(Match({}, "/dev/full", 0), "Unable to write output file.");
}

// The output named as one of the sources, under any of its names: refused before the output
// is opened, so the source keeps its bytes.
struct SameFileCase {
  const char* name;
  // Gives the source another name (or the same) for the output.
  fs::path (*outputFor)(const fs::path& source);
};
QV_PRINT_CASE_NAME(SameFileCase)

const SameFileCase kSameFileCases[] = {
    {"same_path", [](const fs::path& source) { return source; }},
    {"other_spelling", [](const fs::path& source) {
       return source.parent_path() / "." / source.filename();
     }},
    {"hard_link", [](const fs::path& source) {
       const fs::path link = source.parent_path() / "link.bin";
       fs::create_hard_link(source, link);
       return link;
     }},
    {"symbolic_link", [](const fs::path& source) {
       const fs::path link = source.parent_path() / "symlink.bin";
       fs::create_symlink(source, link);
       return link;
     }},
};

class SumpackSameFileTest : public SumpackTest,
                            public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SumpackSameFileTest, OutputThatIsASourceIsRefusedAndTheSourceKept) {
  const fs::path first = qvtest::TempPath("a.bin");
  const fs::path second = qvtest::TempPath("b.bin");
  qvtest::WriteFileBytes(first, Pattern(5000, 1));
  qvtest::WriteFileBytes(second, Pattern(7000, 2));
  const fs::path output = GetParam().outputFor(second);
  EXPECT_STREQ(Match({first, second}, output, 0), "Output file is one of the source files.");
  EXPECT_EQ(qvtest::ReadFileBytes(second), Pattern(7000, 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, SumpackSameFileTest, ::testing::ValuesIn(kSameFileCases),
                         qvtest::CaseName());

// A FIFO would keep the call waiting for a writer that never comes: it is refused at once
// and the output is left as it was.
TEST_F(SumpackTest, SourceThatIsAFifoIsRefusedWithoutWaiting) {
  const fs::path first = qvtest::TempPath("a.bin");
  qvtest::WriteFileBytes(first, Pattern(100, 1));
  const fs::path fifo = qvtest::TempPath("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path output = qvtest::TempPath("out.bin");
  qvtest::WriteFileBytes(output, "earlier output");

  std::future<std::string> result = std::async(std::launch::async, [&] {
    const char* message = Match({first, fifo}, output, 0);
    return std::string(message ? message : "(success)");
  });
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Lets the blocked open go on, so the test ends with its failure.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "the call waited on the FIFO";
    if (writer >= 0) ::close(writer);
  }
  EXPECT_EQ(result.get(), "Source file is not a regular file.");
  EXPECT_EQ(qvtest::ReadFileBytes(output), "earlier output");
}

// A source that is a link to the output before the output exists would be read while it is
// written, ending as part of itself: refused, and the output made for it goes again.
TEST_F(SumpackTest, SourceLinkedToTheFutureOutputIsRefused) {
  const fs::path first = qvtest::TempPath("a.bin");
  qvtest::WriteFileBytes(first, Pattern(5000, 1));
  const fs::path output = qvtest::TempPath("out.bin");
  const fs::path link = qvtest::TempPath("dangling.bin");
  fs::create_symlink(output, link);
  EXPECT_STREQ(Match({first, link}, output, 0), "Output file is one of the source files.");
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(qvtest::ReadFileBytes(first), Pattern(5000, 1));
}

// Opening a FIFO for writing waits for a reader: such an output is refused at once.
TEST_F(SumpackTest, OutputThatIsAFifoIsRefusedWithoutWaiting) {
  const fs::path first = qvtest::TempPath("a.bin");
  qvtest::WriteFileBytes(first, Pattern(100, 1));
  const fs::path fifo = qvtest::TempPath("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> result = std::async(std::launch::async, [&] {
    const char* message = Match({first}, fifo, 0);
    return std::string(message ? message : "(success)");
  });
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // A reader lets the blocked open go on, so the test ends with its failure.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ADD_FAILURE() << "the call waited on the FIFO";
    std::thread drain([reader] {
      char bytes[4096];
      while (reader >= 0 && ::read(reader, bytes, sizeof(bytes)) != 0) {
      }
    });
    result.wait();
    if (reader >= 0) ::close(reader);
    drain.join();
  }
  EXPECT_EQ(result.get(), "Output file is a pipe.");
}

// Each call has its own digest state: calls at the same time give what calls one after
// another give.
TEST_F(SumpackTest, CallsAtTheSameTimeDoNotShareADigest) {
  constexpr int kCalls = 4;
  std::vector<fs::path> sources;
  std::vector<std::string> expected;
  for (int i = 0; i < kCalls; ++i) {
    sources.push_back(qvtest::TempPath("src" + std::to_string(i) + ".bin"));
    qvtest::WriteFileBytes(sources.back(), Pattern(50000 + 1000 * i, i));
    const fs::path output = qvtest::TempPath("alone" + std::to_string(i) + ".bin");
    ASSERT_EQ(Match({sources.back()}, output, i), nullptr);
    expected.push_back(qvtest::ReadFileBytes(output));
  }
  std::vector<std::thread> threads;
  std::vector<const char*> results(kCalls, "not run");
  for (int i = 0; i < kCalls; ++i) {
    threads.emplace_back([&, i] {
      results[i] = Match({sources[i]}, qvtest::TempPath("together" + std::to_string(i) + ".bin"), i);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(results[i], nullptr);
    EXPECT_EQ(qvtest::ReadFileBytes(qvtest::TempPath("together" + std::to_string(i) + ".bin")),
              expected[i]);
  }
}

}  // namespace
