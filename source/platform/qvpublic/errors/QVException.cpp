/*
 * Stores the reason also as UTF-8, so what() returns a pointer without converting or allocating.
 */
#include "QVException.h"

const char* const kQVExceptionMsgStr = "Unknown exception";

QVException::QVException(const QVString& reason, const char* file, int line)
    : m_reason(reason), m_file(file ? file : ""), m_line(line), m_what(reason.GetUTF8String()) {}

QVException::~QVException() = default;
