#include "Sumpack.h"

#include "detail/SumpackMD4.h"

#include "IQVStream.h"
#include "QVPath.h"
#include "QVStreamUtil.h"
#include "QVString.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kOpenOutputFailed[] = "Unable to open output file.";
const char kOpenSourceFailed[] = "Unable to open source file.";
const char kReadSourceFailed[] = "Unable to read source file.";
const char kWriteOutputFailed[] = "Unable to write output file.";
const char kOutputIsSource[] = "Output file is one of the source files.";
const char kSourceNotAFile[] = "Source file is not a regular file.";
const char kOutputIsAPipe[] = "Output file is a pipe.";

constexpr uint32_t kBlockLength = 4096;
// The first chunk is four bytes short so that the seed and it fill 4096 bytes of the
// digested message.
constexpr size_t kFirstReadSize = 4092;
constexpr size_t kReadSize = 4096;
constexpr size_t kSeedSize = 4;
// Flag and 14-bit length (2 bytes), then the stored block's header: BFINAL/BTYPE, LEN, NLEN.
constexpr size_t kTokenHeaderSize = 7;
constexpr size_t kStoredHeaderSize = 5;
constexpr uint8_t kLiteralFlag = 0x40;
constexpr uint8_t kEndToken = 0x00;
constexpr uint32_t kTerminator = 0xFFFFFFFFu;
// Tokens are a little over 4 KiB: collecting them, and reading ahead, keeps the file
// transfers large.
constexpr size_t kOutputBufferSize = 256 * 1024;
constexpr size_t kInputBufferSize = 1024 * 1024;

void PutLE32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void PutLE16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The stream in memory on its way to the output file, handed over in large writes.
class OutputBuffer {
 public:
  explicit OutputBuffer(IQVStream& file) : m_file(file), m_bytes(kOutputBufferSize) {}

  // Room for `size` more bytes (at most the buffer's size), made by writing what is held.
  uint8_t* Room(size_t size) {
    if (m_used + size > m_bytes.size()) {
      Flush();
    }
    return m_bytes.data() + m_used;
  }
  void Commit(size_t size) { m_used += size; }

  void PutUInt32(uint32_t value) {
    PutLE32(Room(4), value);
    Commit(4);
  }
  void PutByte(uint8_t value) {
    *Room(1) = value;
    Commit(1);
  }

  // False once any write to the file fell short.
  bool Flush() {
    if (m_used > 0 && m_file.Write(m_bytes.data(), m_used) != m_used) {
      m_failed = true;
    }
    m_used = 0;
    return !m_failed;
  }
  bool Failed() const { return m_failed; }

 private:
  IQVStream& m_file;
  std::vector<uint8_t> m_bytes;
  size_t m_used = 0;
  bool m_failed = false;
};

// The digest of one source (the seed, then the file's bytes), worked out on a thread of its
// own while the caller copies the same bytes into the output: the digest costs about as
// much as the copying, so side by side they take the time of one. The message is fed in
// whole 64-byte blocks and the rest once at the end, which pads it exactly as the chunks
// do (every chunk but the last is a multiple of 64 bytes long).
class DigestWorker {
 public:
  explicit DigestWorker(int32_t seed) {
    sumpack::MD4Start(m_state);
    PutLE32(m_carry, static_cast<uint32_t>(seed));
    m_carried = kSeedSize;
    m_thread = std::thread([this] { Run(); });
  }
  DigestWorker(const DigestWorker&) = delete;
  DigestWorker& operator=(const DigestWorker&) = delete;
  ~DigestWorker() {
    Close();
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }

  // Hands a copy of the bytes over; waits while several pieces are still to be digested,
  // so memory stays bounded.
  void Add(const uint8_t* data, size_t size) {
    std::vector<uint8_t> piece;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return m_pending.size() < kMaxPending; });
      if (!m_free.empty()) {
        piece = std::move(m_free.back());
        m_free.pop_back();
      }
    }
    piece.assign(data, data + size);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pending.push_back(std::move(piece));
    }
    m_changed.notify_all();
  }

  // The digest of everything added.
  sumpack::MD4State Finish() {
    Close();
    if (m_thread.joinable()) {
      m_thread.join();
    }
    if (m_carried > 0) {
      sumpack::MD4Feed(m_state, m_carry, m_carried);
      m_carried = 0;
    }
    return m_state;
  }

 private:
  static constexpr size_t kMaxPending = 4;

  void Close() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
    }
    m_changed.notify_all();
  }

  void Run() {
    for (;;) {
      std::vector<uint8_t> piece;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_closed || !m_pending.empty(); });
        if (m_pending.empty()) {
          return;
        }
        piece = std::move(m_pending.front());
        m_pending.pop_front();
      }
      m_changed.notify_all();
      Digest(piece.data(), piece.size());
      std::lock_guard<std::mutex> lock(m_mutex);
      m_free.push_back(std::move(piece));
    }
  }

  // Feeds whole blocks only; a remainder waits in the carry for the next bytes.
  void Digest(const uint8_t* data, size_t size) {
    if (m_carried > 0) {
      const size_t take = std::min(size, sizeof m_carry - m_carried);
      std::memcpy(m_carry + m_carried, data, take);
      m_carried += take;
      data += take;
      size -= take;
      if (m_carried < sizeof m_carry) {
        return;
      }
      sumpack::MD4Feed(m_state, m_carry, m_carried);
      m_carried = 0;
    }
    const size_t whole = size - size % 64;
    if (whole > 0) {
      sumpack::MD4Feed(m_state, data, whole);
    }
    std::memcpy(m_carry, data + whole, size - whole);
    m_carried = size - whole;
  }

  sumpack::MD4State m_state;
  uint8_t m_carry[64];
  size_t m_carried = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::vector<uint8_t>> m_pending;
  std::vector<std::vector<uint8_t>> m_free;
  bool m_closed = false;
  std::thread m_thread;
};

// A source read in large pieces and handed out in chunks; a chunk is shorter than asked only
// at the end of the file, as a read of the file itself is. Every piece read also goes to the
// digest.
class SourceReader {
 public:
  SourceReader(IQVStream& file, DigestWorker& digest)
      : m_file(file), m_digest(digest), m_bytes(kInputBufferSize) {}

  // False when the file could not be read.
  bool Read(uint8_t* to, size_t size, size_t& got) {
    if (m_end - m_start < size && !m_atEnd) {
      Refill();
    }
    if (m_failed) {
      return false;
    }
    got = std::min(size, m_end - m_start);
    std::memcpy(to, m_bytes.data() + m_start, got);
    m_start += got;
    return true;
  }

 private:
  void Refill() {
    std::memmove(m_bytes.data(), m_bytes.data() + m_start, m_end - m_start);
    m_end -= m_start;
    m_start = 0;
    const size_t want = m_bytes.size() - m_end;
    const size_t got = static_cast<size_t>(m_file.Read(m_bytes.data() + m_end, want));
    if (got > 0) {
      m_digest.Add(m_bytes.data() + m_end, got);
    }
    m_end += got;
    if (got < want) {
      // A short read is the end only when the whole file was read.
      m_atEnd = m_file.IsEOF();
      m_failed = !m_atEnd;
    }
  }

  IQVStream& m_file;
  DigestWorker& m_digest;
  std::vector<uint8_t> m_bytes;
  size_t m_start = 0;
  size_t m_end = 0;
  bool m_atEnd = false;
  bool m_failed = false;
};

// One source's record: index, block-sum header, data tokens, end token, digest. Null on
// success, else the message of the failure.
const char* WriteSource(OutputBuffer& out, const char16_t* path, uint32_t index, int32_t seed) {
  std::unique_ptr<IQVStream> source(QVStreamUtil::CreateFileStreamRead(QVPath(QVString(path))));
  if (!source) {
    return kOpenSourceFailed;
  }
  out.PutUInt32(index);
  out.PutUInt32(0);  // sum count
  out.PutUInt32(kBlockLength);
  out.PutUInt32(0);  // remainder

  DigestWorker digest(seed);
  SourceReader reader(*source, digest);
  for (bool first = true;; first = false) {
    const size_t ask = first ? kFirstReadSize : kReadSize;
    // The chunk is read straight into its token's place in the output.
    uint8_t* token = out.Room(kTokenHeaderSize + ask);
    uint8_t* data = token + kTokenHeaderSize;
    size_t got = 0;
    if (!reader.Read(data, ask, got)) {
      return kReadSourceFailed;
    }
    if (got == 0) {
      if (first) {
        continue;
      }
      break;
    }
    const uint32_t length = static_cast<uint32_t>(got + kStoredHeaderSize);
    token[0] = static_cast<uint8_t>(kLiteralFlag | (length >> 8));
    token[1] = static_cast<uint8_t>(length & 0xFF);
    token[2] = 0x00;  // a stored block that is not the final one
    PutLE16(token + 3, static_cast<uint16_t>(got));
    PutLE16(token + 5, static_cast<uint16_t>(~got));
    out.Commit(kTokenHeaderSize + got);
    if (out.Failed()) {
      return kWriteOutputFailed;
    }
  }
  out.PutByte(kEndToken);
  source->Close();
  for (uint32_t word : digest.Finish().words) {
    out.PutUInt32(word);
  }
  return out.Failed() ? kWriteOutputFailed : nullptr;
}

// Checked before the output is opened, which empties it in place: a source that is the
// output (under any of its names) would be read back empty and lost, and a source that is
// no regular file (a FIFO, a device) could keep the reading waiting for good. A source
// that cannot be looked at is left to its own open, which reports it in its turn.
const char* CheckSources(const char16_t* const* sources, const char* outputPath) {
  struct stat output {};
  const bool outputExists = ::stat(outputPath, &output) == 0;
  for (size_t index = 0; sources && sources[index]; ++index) {
    const std::string path = QVPath(QVString(sources[index] + 1)).GetUTF8Path();
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0) {
      continue;
    }
    if (!S_ISREG(source.st_mode)) {
      return kSourceNotAFile;
    }
    if (outputExists && source.st_dev == output.st_dev && source.st_ino == output.st_ino) {
      return kOutputIsSource;
    }
  }
  return nullptr;
}

}  // namespace

const char* SumpackDoMatch(void* /*reserved1*/, void* /*reserved2*/,
                           const char16_t* const* sources, const char* outputPath,
                           int32_t seed) {
  if (!outputPath) {
    return kOpenOutputFailed;
  }
  // A FIFO as the output would keep the call waiting for a reader that may never come.
  struct stat existing {};
  const bool outputExisted = ::stat(outputPath, &existing) == 0;
  if (outputExisted && (S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode))) {
    return kOutputIsAPipe;
  }
  if (const char* refused = CheckSources(sources, outputPath)) {
    return refused;
  }
  std::unique_ptr<IQVStream> output(QVStreamUtil::CreateFileStreamWrite(QVPath(outputPath)));
  if (!output) {
    return kOpenOutputFailed;
  }
  // A source that named the output before it existed (a dangling link to it) is the output
  // now: it would be read while it is written. The file made here goes again.
  if (const char* refused = CheckSources(sources, outputPath)) {
    output->Close();
    if (!outputExisted) {
      ::unlink(outputPath);
    }
    return refused;
  }
  OutputBuffer out(*output);
  for (uint32_t index = 0; sources && sources[index]; ++index) {
    // The record's first 16-bit unit is not part of the path.
    if (const char* failure = WriteSource(out, sources[index] + 1, index, seed)) {
      out.Flush();
      output->Close();
      return failure;
    }
  }
  out.PutUInt32(kTerminator);
  const bool written = out.Flush();
  const bool closed = output->Close();
  return written && closed ? nullptr : kWriteOutputFailed;
}
