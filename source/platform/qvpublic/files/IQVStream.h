// A byte stream of the foundation: files and memory. Values cross it in little-endian
// order. End of stream holds exactly when the position equals the size, so a reader
// stops right after its last value and an empty stream is at its end at once.
#pragma once

#include "QVPublicExport.h"

#include <cstdint>

enum QVStreamSeekOrigin {
  kQVSeekFromStart = 2,
  kQVSeekFromCurrent = 3,
  kQVSeekFromEnd = 4,
};

class QVPUBLIC_EXPORT IQVStream {
 public:
  virtual ~IQVStream();

  virtual bool CanRead() const = 0;
  virtual bool CanWrite() const = 0;
  // Bytes transferred; fewer than asked at the end or on a failure.
  virtual uint64_t Read(void* buffer, uint64_t size) = 0;
  virtual uint64_t Write(const void* buffer, uint64_t size) = 0;
  virtual bool Seek(int64_t offset, QVStreamSeekOrigin origin) = 0;
  virtual uint64_t GetPosition() const = 0;
  virtual uint64_t GetSize() const = 0;
  virtual bool Flush() = 0;
  // Ends the stream's use of its file; later transfers fail. False when written data
  // could not be made durable.
  virtual bool Close() = 0;

  bool IsEOF() const { return GetPosition() >= GetSize(); }

  // Typed transfer of one value; false (and the value untouched) when it did not fit.
  bool WriteInt32(int32_t value);
  bool WriteUInt32(uint32_t value);
  bool WriteInt64(int64_t value);
  bool WriteUInt64(uint64_t value);
  bool ReadInt32(int32_t& value);
  bool ReadUInt32(uint32_t& value);
  bool ReadInt64(int64_t& value);
  bool ReadUInt64(uint64_t& value);

 protected:
  // The position a seek asks for, checked: false when the origin is unknown or the result
  // lies before the start, past `limit`, or outside the 64-bit range.
  static bool SeekTarget(uint64_t position, uint64_t size, int64_t offset,
                         QVStreamSeekOrigin origin, uint64_t limit, uint64_t& target);
};
