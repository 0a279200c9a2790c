/*
 * Appends the markup of one call to a single growing text, so the order of the caller's calls is
 * the order of the tags. No stack of open elements is kept: the caller must close each array,
 * object and property it opens, innermost first, before Finish().
 */
#include "QVTNInvokeWriter.h"

#include "QVGQInvokeText.h"

QVTNInvokeWriter::QVTNInvokeWriter(const QVString& name) {
  m_text += "<invoke name=\"";
  m_text += QVGQEscapeText(name);
  m_text += "\" returntype=\"void\">";
}

// Values inside arrays and objects come through here too, but by then their container has set the
// flag, so the element is opened once.
void QVTNInvokeWriter::BeginValue() {
  if (!m_hasArguments) {
    m_text += "<arguments>";
    m_hasArguments = true;
  }
}

QVTNInvokeWriter& QVTNInvokeWriter::Number(int32_t value) {
  BeginValue();
  m_text += "<number>";
  m_text.AppendNumber(value);
  m_text += "</number>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::UInt64(uint64_t value) {
  BeginValue();
  m_text += "<number>";
  m_text.AppendUInt64(value);
  m_text += "</number>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::Real(double value, int decimals) {
  BeginValue();
  m_text += "<number>";
  m_text.AppendRealNumber(value, decimals);
  m_text += "</number>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::String(const QVString& text) {
  BeginValue();
  m_text += "<string>";
  m_text += QVGQEscapeText(text);
  m_text += "</string>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::BeginArray() {
  BeginValue();
  m_text += "<array>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::EndArray() {
  m_text += "</array>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::BeginObject() {
  BeginValue();
  m_text += "<object>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::EndObject() {
  m_text += "</object>";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::Property(int32_t index) {
  m_text += "<property id=\"";
  m_text.AppendNumber(index);
  m_text += "\">";
  return *this;
}

// The name goes in as it is, unlike the text in String(), so it must hold no character that needs
// escaping.
QVTNInvokeWriter& QVTNInvokeWriter::Property(const char* memberName) {
  m_text += "<property id=\"";
  m_text += memberName;
  m_text += "\">";
  return *this;
}

QVTNInvokeWriter& QVTNInvokeWriter::EndProperty() {
  m_text += "</property>";
  return *this;
}

QVString QVTNInvokeWriter::Finish() const {
  // The closing tags go on a copy, so the writer stays open and can take more values and be
  // finished again.
  QVString message = m_text;
  if (m_hasArguments) {
    message += "</arguments>";
  }
  message += "</invoke>";
  return message;
}
