/*
 * Hands out one logger for the whole process, made at first use, whose log calls accept their
 * arguments and write nothing. Its constructor still creates a file stream, which the destructor
 * deletes.
 */
#include "QVFLVPubLogger.h"

#include "IQVStream.h"
#include "QVStreamUtil.h"

#include <memory>
#include <mutex>

namespace {

// Does no locking itself, so callers hold InstanceMutex while they use the pointer.
std::unique_ptr<QVFLVPubLogger>& Instance() {
  static std::unique_ptr<QVFLVPubLogger> instance;
  return instance;
}

std::mutex& InstanceMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// The reference outlives the lock and is valid until ResetForTesting; QVMediaConsumerThread keeps
// one as a member.
QVFLVPubLogger& QVFLVPubLogger::GetLogger() {
  std::lock_guard<std::mutex> guard(InstanceMutex());
  auto& instance = Instance();
  if (!instance) {
    instance.reset(new QVFLVPubLogger());
  }
  return *instance;
}

void QVFLVPubLogger::ResetForTesting() {
  std::lock_guard<std::mutex> guard(InstanceMutex());
  Instance().reset();
}

QVFLVPubLogger::QVFLVPubLogger()
    : m_threshold(4),
      m_stream(QVStreamUtil::CreateFileStreamWrite(QVPath("C:\\TesseloLog.log"), 2, 0x3F3F3F3F,
                                                   0x3F3F3F3F)),
      m_prefixes{"verbose  : ", "Warning  : ", "ERROR    : ", "CRITICAL!: ", "Output\t  : "} {}

QVFLVPubLogger::~QVFLVPubLogger() { delete m_stream; }

void QVFLVPubLogger::Log(QVLogCriticality, const char*, const char*, const char*, int) {}

void QVFLVPubLogger::LogFmtd(QVLogCriticality, const char*, const char*, ...) {}
