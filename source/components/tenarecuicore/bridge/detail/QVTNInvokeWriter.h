// Builds the text of one invoke message, value by value, in the exact form the interface and
// the call dispatcher read: no declaration, no white space between tags, lower-case names,
// texts escaped as every invoke writer escapes them. Private to the formatter.
#pragma once

#include "QVString.h"

#include <cstdint>

class QVTNInvokeWriter {
 public:
  explicit QVTNInvokeWriter(const QVString& name);

  // One value inside `arguments`, an array element or an object member.
  QVTNInvokeWriter& Number(int32_t value);
  QVTNInvokeWriter& UInt64(uint64_t value);
  QVTNInvokeWriter& Real(double value, int decimals);
  QVTNInvokeWriter& String(const QVString& text);

  QVTNInvokeWriter& BeginArray();
  QVTNInvokeWriter& EndArray();
  QVTNInvokeWriter& BeginObject();
  QVTNInvokeWriter& EndObject();
  // Opens the element or member that the next value fills; EndProperty closes it.
  QVTNInvokeWriter& Property(int32_t index);
  QVTNInvokeWriter& Property(const char* memberName);
  QVTNInvokeWriter& EndProperty();

  // The whole message. A message that got no value has no `arguments` element at all.
  QVString Finish() const;

 private:
  void BeginValue();

  QVString m_text;
  bool m_hasArguments = false;
};
