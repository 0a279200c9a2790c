// The WAV header reader and the importer's header and footer sizes, over files laid out
// the ways real files are: canonical, with chunks before and after the samples, with a
// longer format chunk, and files that are not WAV at all.
#include "QVAudioController.h"
#include "QVWAVHeader.h"
#include "QVWAVImporter.h"

#include "NamedCases.h"
#include "WavBytes.h"

#include "QVStreamUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qvtest::CanonicalWav;
using qvtest::WavChunk;
using qvtest::WavFile;
using qvtest::WavFormat;

// The stream is left at its end, so a reader that starts from the current position finds nothing
// and fails every valid row.
std::unique_ptr<IQVStream> StreamOf(const std::string& bytes) {
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateMemoryStream());
  stream->Write(bytes.data(), bytes.size());
  stream->Seek(0, kQVSeekFromEnd);  // readers must find the start themselves
  return stream;
}

struct LayoutCase {
  const char* name;
  std::string bytes;
  bool valid;
  // Counts everything before the first sample byte: 12 for the RIFF header, 24 for a 16-byte
  // format chunk and 8 for the data chunk's own header make 44. The 7-byte JUNK chunk adds 8 + 7 +
  // 1 byte of padding to an even length, hence 60.
  uint64_t headerSize;
  // Bytes after the samples, chunk headers included: the LIST chunk is 8 + 8 = 16.
  uint64_t footerSize;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  // Normally the size the data chunk claims, even when the file ends early: cut to 80 bytes, one
  // row holds 36 sample bytes and still expects 100. Only the recording without sizes expects the
  // bytes really there, 402.
  uint32_t dataSize;
};
QV_PRINT_CASE_NAME(LayoutCase)

const std::string kFormat = WavChunk("fmt ", WavFormat(2, 44100, 16));
const std::string kData = WavChunk("data", std::string(400, '\x01'));

// Must stay below kFormat and kData: objects of one source file are initialised in the order they
// are defined, and these rows copy both strings while being built.
const LayoutCase kLayoutCases[] = {
    {"canonical", CanonicalWav(2, 44100, 16, 400), true, 44, 0, 2, 44100, 16, 400},
    {"chunk_before_format", WavFile(WavChunk("JUNK", std::string(7, 'j')) + kFormat + kData),
     true, 60, 0, 2, 44100, 16, 400},
    {"list_chunk_after_data", WavFile(kFormat + kData + WavChunk("LIST", "INFOabcd")), true, 44,
     16, 2, 44100, 16, 400},
    {"longer_format_chunk", WavFile(WavChunk("fmt ", WavFormat(1, 8000, 8) + "xx") + kData), true,
     46, 0, 1, 8000, 8, 400},
    {"data_claims_more_than_the_file", CanonicalWav(1, 8000, 8, 100).substr(0, 80), true, 44, 0, 1,
     8000, 8, 100},
    // A recording killed before it wrote its sizes: the samples that are there count.
    {"recording_cut_off_before_its_sizes", qvtest::CutOffRecordingWav(2, 44100, 402), true, 44,
     0, 2, 44100, 16, 402},
    {"empty_data_chunk_before_a_list_chunk",
     WavFile(kFormat + WavChunk("data", "") + WavChunk("LIST", "INFOabcd")), true, 44, 16, 2,
     44100, 16, 0},
    {"data_before_format", WavFile(kData + kFormat), false, 0, 0, 0, 0, 0, 0},
    // Two formats make the same samples mean two things.
    {"second_format_chunk", WavFile(kFormat + WavChunk("fmt ", WavFormat(1, 8000, 8)) + kData),
     false, 0, 0, 0, 0, 0, 0},
    {"no_data_chunk", WavFile(kFormat), false, 0, 0, 0, 0, 0, 0},
    {"not_riff", "RIFX" + CanonicalWav(1, 8000, 8, 4).substr(4), false, 0, 0, 0, 0, 0, 0},
    {"shorter_than_its_header", CanonicalWav(2, 44100, 16, 4).substr(0, 30), false, 0, 0, 0, 0,
     0, 0},
    {"empty", "", false, 0, 0, 0, 0, 0, 0},
};

class WAVLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WAVLayoutTest, ImporterAndHeaderReaderAgree) {
  const LayoutCase& c = GetParam();
  std::unique_ptr<IQVStream> stream = StreamOf(c.bytes);
  QVAudioController controller;
  QVWAVImporter importer(controller, nullptr, nullptr, false);
  ASSERT_EQ(importer.ReadHeader(stream.get()), c.valid);
  // Checked for refused files too, whose rows hold 0: a failed read must not leave sizes from the
  // chunks it had already passed.
  EXPECT_EQ(importer.GetHeaderSize(), c.headerSize);
  EXPECT_EQ(importer.GetFooterSize(), c.footerSize);

  QVWAVHeader header;
  // The stream is not rewound after ReadHeader, so this reader has to cope with whatever position
  // the importer left.
  ASSERT_EQ(ReadWAVEheaderFromStream(stream.get(), header), c.valid);
  if (!c.valid) return;
  // Chunk IDs are four characters with no terminating zero, so the length is given.
  EXPECT_EQ(std::string(header.chunkID, 4), "RIFF");
  EXPECT_EQ(std::string(header.subchunk2ID, 4), "data");
  EXPECT_EQ(header.audioFormat, 1);
  EXPECT_EQ(header.numChannels, c.channels);
  EXPECT_EQ(header.sampleRate, c.rate);
  EXPECT_EQ(header.bitsPerSample, c.bits);
  // For example 44100 * 2 * 16 / 8 = 176400 bytes a second; the product before the division still
  // fits 32 bits.
  EXPECT_EQ(header.byteRate, c.rate * c.channels * c.bits / 8);
  EXPECT_EQ(header.subchunk2Size, c.dataSize);
}

INSTANTIATE_TEST_SUITE_P(Files, WAVLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         qvtest::CaseName());

TEST(WAVHeaderTest, NullStreamIsRefused) {
  QVWAVHeader header;
  EXPECT_FALSE(ReadWAVEheaderFromStream(nullptr, header));
  QVAudioController controller;
  QVWAVImporter importer(controller, nullptr, nullptr, true);
  EXPECT_FALSE(importer.ReadHeader(nullptr));
}

}  // namespace
