// A stream over one open file. Made by QVStreamUtil; a replacing stream writes into a
// temporary file beside its target and puts it in the target's place at Close, so the
// target is either the old file or the whole new one, never a part.
#pragma once

#include "IQVStream.h"
#include "QVPath.h"
#include "QVPublicExport.h"

#include <cstdio>
#include <memory>

class QVPUBLIC_EXPORT QVFileStream : public IQVStream {
 public:
  // kReplace keeps the mode of the file it replaces (a new file gets `newFilePermissions`,
  // less the umask); kReplacePrivate makes the file 0600 whatever it was, for secrets.
  enum Mode { kRead, kWrite, kReplace, kReplacePrivate };

  // Null when the file cannot be opened for the mode.
  static std::unique_ptr<QVFileStream> Open(const QVPath& path, Mode mode,
                                            unsigned newFilePermissions = 0666);
  ~QVFileStream() override;

  bool CanRead() const override;
  bool CanWrite() const override;
  uint64_t Read(void* buffer, uint64_t size) override;
  uint64_t Write(const void* buffer, uint64_t size) override;
  bool Seek(int64_t offset, QVStreamSeekOrigin origin) override;
  uint64_t GetPosition() const override { return m_position; }
  uint64_t GetSize() const override { return m_size; }
  bool Flush() override;
  bool Close() override;

  // Replacing streams only: makes the content durable under the temporary name, closes
  // the stream without touching the target and gives the temporary file to the caller,
  // who puts it in place or removes it. False (and the temporary file removed) after a
  // failed write or when the content cannot be made durable.
  bool HandOverTemporary(QVPath& temporary);

 private:
  QVFileStream(const QVPath& path, const QVPath& tempPath, std::FILE* file, Mode mode,
               uint64_t size);
  bool IsReplacing() const { return m_mode == kReplace || m_mode == kReplacePrivate; }
  bool CommitReplacement(std::FILE* file);
  // Flushes, fsyncs and closes the temporary file; false after any failure.
  bool FinishTemporary(std::FILE* file);

  QVPath m_path;
  QVPath m_tempPath;  // replacing streams only
  std::FILE* m_file;
  Mode m_mode;
  uint64_t m_position = 0;
  uint64_t m_size = 0;
  bool m_failed = false;  // a write failed: a replacing stream must not commit
};
