// A stream over bytes in memory, readable and writable (encrypted secrets travel in one).
#pragma once

#include "IQVStream.h"
#include "QVPublicExport.h"

#include <string>

// Holds its bytes in a string, with one position for reading and writing. Close only sets a flag:
// Read and Write then return 0 and Seek and Flush fail, while the size, position and bytes can
// still be fetched.
class QVPUBLIC_EXPORT QVMemoryStream : public IQVStream {
 public:
  QVMemoryStream() = default;
  explicit QVMemoryStream(std::string bytes) : m_bytes(std::move(bytes)) {}

  bool CanRead() const override { return !m_closed; }
  bool CanWrite() const override { return !m_closed; }
  uint64_t Read(void* buffer, uint64_t size) override;
  uint64_t Write(const void* buffer, uint64_t size) override;
  bool Seek(int64_t offset, QVStreamSeekOrigin origin) override;
  uint64_t GetPosition() const override { return m_position; }
  uint64_t GetSize() const override { return m_bytes.size(); }
  bool Flush() override { return !m_closed; }
  bool Close() override;

  // Refers to the live buffer, so a later Write shows through it.
  const std::string& GetBytes() const { return m_bytes; }

 private:
  std::string m_bytes;
  uint64_t m_position = 0;
  bool m_closed = false;
};
