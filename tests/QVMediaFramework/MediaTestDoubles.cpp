/*
 * Stands in for the neighbours of the filters under test and stores what they are handed as plain
 * values. The target's PushSample turns a sample into a PushedSample and appends it without a
 * lock, so read the list on the pushing thread or after pushing has finished. The writer's sample
 * methods each fill a WriterCall and send it through Write, which applies the fail and hold
 * switches and appends it under the record's mutex. Begin, end and abort calls append directly and
 * take no write number. The record is shared, so a test can still read it after the writer is
 * deleted.
 */
#include "MediaTestDoubles.h"

#include "IQVMediaSample.h"
#include "QVVideoSample.h"

#include "QVStreamUtil.h"

#include <thread>

namespace qvtest {

namespace {

WriterCall NamedCall(const char* name) {
  WriterCall call;
  call.name = name;
  return call;
}

}  // namespace

QVErrorCodeEnum RecordingTarget::BeginPushing() {
  ++beginCount;
  return beginResult;
}

// The sample is stored before pushResult is answered, so a push that reports failure still shows
// up in samples. The caller's reference count is left alone.
QVErrorCodeEnum RecordingTarget::PushSample(IQVMediaSample* sample) {
  PushedSample pushed;
  pushed.type = sample->GetType();
  pushed.time = sample->GetSampleTime();
  pushed.keyFrame = sample->GetIsKeyFrame();
  pushed.size = sample->GetSampleSize();
  // Without a buffer, bytes stays empty while size still holds what the sample reported.
  if (sample->GetSampleBuffer() != nullptr) {
    pushed.bytes.assign(sample->GetSampleBuffer(), sample->GetSampleBuffer() + pushed.size);
  }
  // Kept for identity checks, such as whether two pushes carried the same object. Don't
  // dereference it later, as the caller may have released the sample by then.
  pushed.address = sample;
  // A sample of another kind fails the cast and keeps the default frame size and 0 bits per pixel.
  if (auto* video = dynamic_cast<QVVideoSample*>(sample)) {
    pushed.frameSize = video->GetVideoSize();
    pushed.bitsPerPixel = video->GetBitsPerPixel();
  }
  samples.push_back(std::move(pushed));
  return pushResult;
}

std::vector<uint64_t> RecordingTarget::Times() const {
  std::vector<uint64_t> times;
  for (const auto& pushed : samples) {
    times.push_back(pushed.time);
  }
  return times;
}

QVErrorCodeEnum RecordingTarget::EndPushing() {
  ++endCount;
  return endResult;
}

QVErrorCodeEnum RecordingTarget::PushingTerminated() {
  ++terminatedCount;
  return kQVErrSuccess;
}

std::vector<std::string> WriterRecord::CallNames() {
  std::lock_guard<std::mutex> guard(mutex);
  std::vector<std::string> names;
  for (const auto& call : calls) {
    names.push_back(call.name);
  }
  return names;
}

// Takes no lock here because Calls locks the same non-recursive mutex; locking it twice on one
// thread would be undefined.
int WriterRecord::Count(const std::string& name) { return static_cast<int>(Calls(name).size()); }

std::vector<WriterCall> WriterRecord::Calls(const std::string& name) {
  std::lock_guard<std::mutex> guard(mutex);
  std::vector<WriterCall> found;
  for (const auto& call : calls) {
    if (call.name == name) {
      found.push_back(call);
    }
  }
  return found;
}

FakeMediaWriter::~FakeMediaWriter() {
  std::lock_guard<std::mutex> guard(m_record->mutex);
  m_record->deleted = true;
}

QVErrorCodeEnum FakeMediaWriter::Write(WriterCall call) {
  const int inProgress = ++m_record->callsInProgress;
  int most = m_record->mostCallsAtOnce.load();
  // Raises the stored maximum without a lock. A failed exchange reloads `most`, so the loop ends
  // once this thread's value is stored or another thread has stored one at least as high.
  while (inProgress > most && !m_record->mostCallsAtOnce.compare_exchange_weak(most, inProgress)) {
  }
  // Yields before taking the mutex; inside it, concurrent writes would be serialised by the record
  // itself while they linger.
  if (m_record->holdWrites) {
    for (int i = 0; i < 50; ++i) {
      std::this_thread::yield();
    }
  }
  QVErrorCodeEnum result;
  {
    std::lock_guard<std::mutex> guard(m_record->mutex);
    const int number = m_record->writesSeen++;
    // With failWriteNumber at -1 each write answers writeResult; with 2, just the third write does
    // and the others succeed. The call is recorded either way.
    result = m_record->failWriteNumber < 0 || number == m_record->failWriteNumber
                 ? m_record->writeResult
                 : kQVErrSuccess;
    m_record->calls.push_back(std::move(call));
  }
  --m_record->callsInProgress;
  return result;
}

QVErrorCodeEnum FakeMediaWriter::WriteVideoSample(unsigned char* frame, int32_t width,
                                                  int32_t bitsPerPixel, uint64_t time,
                                                  bool keyFrame) {
  WriterCall call = NamedCall("Video");
  call.width = width;
  call.bitsPerPixel = bitsPerPixel;
  call.time = time;
  call.keyFrame = keyFrame;
  if (frame != nullptr) {
    call.bytes.assign(frame, frame + 4);  // the tests' frames are at least 4 bytes
  }
  return Write(std::move(call));
}

QVErrorCodeEnum FakeMediaWriter::WriteMouseDataSample(unsigned char* cursorBits, uint32_t size,
                                                      int32_t bitsPerPixel, uint64_t time,
                                                      QVIntRect bounds, QVPoint hotSpot,
                                                      QVMouseButtonEnum button, uint32_t clickCount,
                                                      int16_t show) {
  WriterCall call = NamedCall("Mouse");
  call.size = size;
  call.bitsPerPixel = bitsPerPixel;
  call.time = time;
  call.bounds = bounds;
  call.hotSpot = hotSpot;
  call.button = button;
  call.clickCount = clickCount;
  call.flag = show;
  if (cursorBits != nullptr) {
    call.bytes.assign(cursorBits, cursorBits + size);
  }
  return Write(std::move(call));
}

QVErrorCodeEnum FakeMediaWriter::WriteAudioSample(unsigned char* pcm, uint32_t size, float gain) {
  WriterCall call = NamedCall("Audio");
  call.size = size;
  call.gain = gain;
  if (pcm != nullptr) {
    call.bytes.assign(pcm, pcm + size);
  }
  return Write(std::move(call));
}

QVErrorCodeEnum FakeMediaWriter::WriteCtrlKeyDataSample(int16_t pressed, uint64_t time) {
  WriterCall call = NamedCall("CtrlKey");
  call.flag = pressed;
  call.time = time;
  return Write(std::move(call));
}

QVErrorCodeEnum FakeMediaWriter::BeginWriting(IQVVideoEncoderSettings*, IQVAudioEncoderSettings*,
                                              IQVMuxerSettings* muxer) {
  std::lock_guard<std::mutex> guard(m_record->mutex);
  m_record->calls.push_back(NamedCall("Begin"));
  // The muxer is touched only on this path, so it may be null when beginResult is a failure or
  // createOutputFile is off.
  if (m_record->beginResult == kQVErrSuccess && m_record->createOutputFile) {
    std::unique_ptr<IQVStream> file(
        QVStreamUtil::CreateFileStreamWrite(muxer->GetOutputFilePath()));
    if (file) {
      file->Write("mp4", 3);
      file->Close();
    }
  }
  return m_record->beginResult;
}

void FakeMediaWriter::SetAborted() {
  std::lock_guard<std::mutex> guard(m_record->mutex);
  m_record->calls.push_back(NamedCall("Aborted"));
}

QVErrorCodeEnum FakeMediaWriter::EndWriting() {
  std::lock_guard<std::mutex> guard(m_record->mutex);
  m_record->calls.push_back(NamedCall("End"));
  return m_record->endResult;
}

}  // namespace qvtest
