// A regular file open for reading, shared by what reads a WAV file: the header reader and
// the clips that read its samples as they play. Only a regular file opens, and opening
// never waits: a pipe without a writer would block open() itself.
#pragma once

#include "IQVStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QVRegularFile {
 public:
  // Null, with the reason, when the path names no regular file or it cannot be opened.
  // What is checked is the open file, not the name, so a file swapped for a pipe after a
  // look at its name is still refused.
  static std::shared_ptr<const QVRegularFile> Open(const std::string& path, std::string& reason);
  ~QVRegularFile();
  QVRegularFile(const QVRegularFile&) = delete;
  QVRegularFile& operator=(const QVRegularFile&) = delete;

  // The size when it was opened.
  uint64_t GetSize() const { return m_size; }
  // Bytes read from `offset` into `buffer`: fewer at the end of the file or after a
  // failure. Safe to call from several threads at once.
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) const;

 private:
  QVRegularFile(int fd, uint64_t size);

  int m_fd;
  uint64_t m_size;
};

// A read-only stream over such a file, for the readers that take a stream.
class QVRegularFileStream : public IQVStream {
 public:
  explicit QVRegularFileStream(std::shared_ptr<const QVRegularFile> file);

  bool CanRead() const override { return true; }
  bool CanWrite() const override { return false; }
  uint64_t Read(void* buffer, uint64_t size) override;
  uint64_t Write(const void*, uint64_t) override { return 0; }
  bool Seek(int64_t offset, QVStreamSeekOrigin origin) override;
  uint64_t GetPosition() const override { return m_position; }
  uint64_t GetSize() const override { return m_file->GetSize(); }
  bool Flush() override { return true; }
  bool Close() override { return true; }

 private:
  std::shared_ptr<const QVRegularFile> m_file;
  uint64_t m_position = 0;
};
