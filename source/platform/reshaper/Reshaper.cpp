/*
 * Converts between WAV and MP3 files block by block. A sample source, either WavReader or a
 * ReshaperDecoder wrapped by DecoderSource, hands out interleaved 16-bit samples until it gives an
 * empty block. EncodeToFile feeds them to a ReshaperEncoder, while ConvertMp3ToWav writes them out
 * directly and completes the header afterwards. The output stream is closed only after the other
 * steps have worked, and failures leave through Fail.
 */
#include "Reshaper.h"

#include "detail/ReshaperDecoder.h"
#include "detail/ReshaperEncoder.h"

#include "QVAudioController.h"
#include "QVWAVExporter.h"
#include "QVWAVHeader.h"
#include "QVWAVImporter.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVString.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A frame is one sample for each channel, so a full stereo block is 8192 * 2 * 2 = 32768 bytes.
constexpr size_t kBlockFrames = 8192;

int LameQuality(_MP3S_ENC_QUAL quality) { return quality == MP3S_ENC_QUAL_FAST ? 7 : 3; }

// Gives false in every case, so that a caller can log and leave in one return statement.
bool Fail(const char* call, const std::u16string& path, const std::string& reason) {
  QV_LOG("Reshaper::%s: '%s': %s", call, QVString(path).GetUTF8String().c_str(),
         reason.c_str());
  return false;
}

// A short write counts as a failure. Size 0 succeeds without touching the stream, because an
// encoder can take samples in and have no bytes to give yet.
bool WriteAll(IQVStream& stream, const void* bytes, size_t size) {
  return size == 0 || stream.Write(bytes, size) == size;
}

// Hands out the next interleaved samples; false with a reason on a failure, true with no
// samples at the end.
using SampleSource = std::function<bool(std::vector<int16_t>&, std::string&)>;

// Encodes everything `next` gives into the MP3 file `output`, through a temporary file, and
// writes LAME's tag frame over the first frame before the file replaces the output.
bool EncodeToFile(const char* call, const std::u16string& output, ReshaperEncoder& encoder,
                  int channels, const SampleSource& next) {
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(QVString(output)));
  if (!stream) return Fail(call, output, "cannot be created");
  std::vector<int16_t> samples;
  std::vector<uint8_t> mp3;
  std::string reason;
  for (;;) {
    if (!next(samples, reason)) return Fail(call, output, reason);
    // An empty block means the end of the input, so a source must not hand one out part-way.
    if (samples.empty()) break;
    mp3.clear();
    // The encoder is given frames, not samples: 16384 stereo samples are 8192 frames. The channel
    // count is that of the samples coming in, even when the MP3 is to be mono.
    if (!encoder.Encode(samples.data(), samples.size() / static_cast<size_t>(channels), mp3,
                        reason)) {
      return Fail(call, output, reason);
    }
    if (!WriteAll(*stream, mp3.data(), mp3.size())) return Fail(call, output, "write failed");
  }
  mp3.clear();
  // Finish can add the last MP3 bytes. They belong behind the audio already written, so this comes
  // before the seek back to the start.
  if (!encoder.Finish(mp3, reason)) return Fail(call, output, reason);
  if (!WriteAll(*stream, mp3.data(), mp3.size())) return Fail(call, output, "write failed");
  const std::vector<uint8_t> tag = encoder.TagFrame();
  // Without a tag the file stays as written. With one, the position ends up just behind the tag,
  // so nothing can be appended after this step.
  if (!tag.empty() && (!stream->Seek(0, kQVSeekFromStart) ||
                       !WriteAll(*stream, tag.data(), tag.size()))) {
    return Fail(call, output, "writing the tag frame failed");
  }
  // Close completes the replacement of the output, and its failure is a failure of the whole
  // conversion.
  if (!stream->Close()) return Fail(call, output, "could not be completed");
  return true;
}

// The samples of a 16-bit PCM WAV file, a block at a time.
class WavReader {
 public:
  // Checks the format and leaves the stream at the first sample, with m_left set to the bytes of
  // whole frames.
  bool Open(const std::u16string& path, std::string& reason) {
    m_stream.reset(QVStreamUtil::CreateFileStreamRead(QVString(path)));
    if (!m_stream) {
      reason = "cannot be opened";
      return false;
    }
    QVAudioController controller;
    QVWAVImporter importer(controller, nullptr, nullptr, false);
    QVWAVHeader header;
    // The header is read twice: the importer supplies the header and footer sizes, the second pass
    // the format fields. Both start at offset 0, hence the seek between them.
    if (!importer.ReadHeader(m_stream.get()) || !m_stream->Seek(0, kQVSeekFromStart) ||
        !ReadWAVEheaderFromStream(m_stream.get(), header)) {
      reason = "not a WAVE file";
      return false;
    }
    if (header.audioFormat != 1 || header.bitsPerSample != 16 || header.numChannels < 1 ||
        header.numChannels > 2 || header.sampleRate == 0) {
      reason = "WAV input must be 16-bit PCM with one or two channels";
      return false;
    }
    m_rate = static_cast<int>(header.sampleRate);
    m_channels = header.numChannels;
    const uint64_t headerSize = importer.GetHeaderSize();
    const uint64_t size = m_stream->GetSize();
    // What lies between header and footer is sample data, cut down to whole frames. A stereo file
    // of 10047 bytes with a 44-byte header and no footer leaves 10003, and 10003 % 4 = 3 makes it
    // 10000.
    m_left = size - headerSize - importer.GetFooterSize();
    m_left -= m_left % (2u * static_cast<uint64_t>(m_channels));
    if (!m_stream->Seek(static_cast<int64_t>(headerSize), kQVSeekFromStart)) {
      reason = "seek failed";
      return false;
    }
    return true;
  }
  int Rate() const { return m_rate; }
  int Channels() const { return m_channels; }

  // Gives a full block while enough data is left, then the rest, then an empty block as the end.
  // With 40000 stereo bytes the reads are 32768, 7232 and 0. A read shorter than asked for is an
  // error, not an end.
  bool Next(std::vector<int16_t>& samples, std::string& reason) {
    const uint64_t bytes = std::min<uint64_t>(m_left, kBlockFrames * 2 * m_channels);
    samples.resize(bytes / 2);
    if (bytes > 0 && m_stream->Read(samples.data(), bytes) != bytes) {
      reason = "read failed";
      return false;
    }
    m_left -= bytes;
    return true;
  }

 private:
  std::unique_ptr<IQVStream> m_stream;
  int m_rate = 0;
  int m_channels = 0;
  uint64_t m_left = 0;
};

// The returned function keeps a reference, so the decoder must outlive it.
SampleSource DecoderSource(ReshaperDecoder& decoder) {
  return [&decoder](std::vector<int16_t>& samples, std::string& reason) {
    for (;;) {
      switch (decoder.Read(samples, reason)) {
        case ReshaperDecoder::kSamples:
          // The decoder may answer kSamples with nothing in the block. Passed on, that would look
          // like the end and cut the output short, so the loop reads again.
          if (samples.empty()) continue;
          return true;
        case ReshaperDecoder::kEnd:
          samples.clear();
          return true;
        case ReshaperDecoder::kError:
          return false;
      }
    }
  };
}

// Bits per second to kbit/s, or 0 when the rate is no whole number of kbit/s above 0.
int Kbps(int bitRate) { return bitRate > 0 && bitRate % 1000 == 0 ? bitRate / 1000 : 0; }

}  // namespace

Reshaper::Reshaper() = default;

Reshaper::~Reshaper() = default;

bool Reshaper::ConvertWavToMp3(std::u16string input, std::u16string output, int bitRate,
                               bool mono, _MP3S_ENC_QUAL quality, IStatus*) {
  const char* call = "ConvertWavToMp3";
  // Tested before a file is opened: 128000 gives 128 and goes on, 128500 gives 0 and is refused.
  // The encoder's Open receives the value in kbit/s.
  if (Kbps(bitRate) == 0) {
    return Fail(call, output, "bit rate " + std::to_string(bitRate) + " is no MP3 bit rate");
  }
  WavReader reader;
  std::string reason;
  if (!reader.Open(input, reason)) return Fail(call, input, reason);
  ReshaperEncoder encoder;
  if (!encoder.Open(reader.Rate(), reader.Channels(), mono, Kbps(bitRate),
                    LameQuality(quality), reason)) {
    return Fail(call, output, reason);
  }
  // The output is created only in here, after the input and the encoder settings have been
  // accepted.
  return EncodeToFile(call, output, encoder, reader.Channels(),
                      [&reader](std::vector<int16_t>& samples, std::string& why) {
                        return reader.Next(samples, why);
                      });
}

bool Reshaper::ConvertMp3ToWav(std::u16string input, std::u16string output, bool mono,
                               IStatus*) {
  const char* call = "ConvertMp3ToWav";
  ReshaperDecoder decoder;
  std::string reason;
  if (!decoder.Open(QVString(input).GetUTF8String(), mono, reason)) {
    return Fail(call, input, reason);
  }
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(QVString(output)));
  if (!stream) return Fail(call, output, "cannot be created");
  // The length is unknown until decoding ends, so the header goes out first to take up its room,
  // and UpdateWaveHeader later fills in the byte count gathered in dataBytes.
  if (!QVWAVExporter::WriteWaveHeader(stream.get(), decoder.SampleRate(), decoder.Channels())) {
    return Fail(call, output, "writing the header failed");
  }
  const SampleSource next = DecoderSource(decoder);
  std::vector<int16_t> samples;
  uint64_t dataBytes = 0;
  for (;;) {
    if (!next(samples, reason)) return Fail(call, input, reason);
    if (samples.empty()) break;
    const size_t bytes = samples.size() * sizeof(int16_t);
    if (!WriteAll(*stream, samples.data(), bytes)) return Fail(call, output, "write failed");
    dataBytes += bytes;
  }
  // WAVE size fields are 32 bits wide, so a very long input can fail here even though its samples
  // were all written.
  if (!QVWAVExporter::UpdateWaveHeader(stream.get(), dataBytes)) {
    return Fail(call, output, "the header cannot hold the data");
  }
  if (!stream->Close()) return Fail(call, output, "could not be completed");
  return true;
}

bool Reshaper::ConvertMp3ToMP3(std::u16string input, std::u16string output, int bitRate,
                               bool mono, _MP3S_ENC_QUAL quality) {
  const char* call = "ConvertMp3ToMP3";
  if (Kbps(bitRate) == 0) {
    return Fail(call, output, "bit rate " + std::to_string(bitRate) + " is no MP3 bit rate");
  }
  ReshaperDecoder decoder;
  std::string reason;
  if (!decoder.Open(QVString(input).GetUTF8String(), mono, reason)) {
    return Fail(call, input, reason);
  }
  ReshaperEncoder encoder;
  // With `mono` the decoder has already mixed the channels, so Channels() is 1 here and the
  // encoder receives single-channel samples.
  if (!encoder.Open(decoder.SampleRate(), decoder.Channels(), mono, Kbps(bitRate),
                    LameQuality(quality), reason)) {
    return Fail(call, output, reason);
  }
  return EncodeToFile(call, output, encoder, decoder.Channels(), DecoderSource(decoder));
}
