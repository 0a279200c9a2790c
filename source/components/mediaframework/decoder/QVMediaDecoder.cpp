#include "QVMediaDecoder.h"

#include "QVMediaDecoderPreviewThread.h"

#include "IQVStream.h"
#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLock.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVTime.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

const char* const QVMediaDecoder::kKeyFrameNumbersFileName = "KeyFrameNumbers.txt";
const char* const QVMediaDecoder::kKeyFrameTimeStampsFileName = "KeyFrameTimeStamps.txt";
const char* const QVMediaDecoder::kFrameTimeStampsFileName = "FrameTimeStamps.txt";

namespace {

constexpr double kTicksPerSecond = 10000000.0;
constexpr uint32_t kPreviewHandOverWaitMS = 500;  // the frame is not with the thread yet
constexpr uint32_t kPreviewDecodingWaitMS = 5;    // the thread is decoding the frame
constexpr size_t kCacheNamePrefixBytes = 64;

// Null when `size` is not positive or the memory is not there.
std::unique_ptr<unsigned char[]> AllocateBytes(int64_t size) {
  if (size <= 0) {
    return nullptr;
  }
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]);
}

void Fnv1a(uint64_t& hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ULL;
  }
}

// "<name>-<hash of name, size and modification time>": readable, bounded in length, and
// different whenever the media file is another one or has changed.
QVString CacheFolderName(const QVPath& media) {
  const std::string name = media.GetFileName().GetUTF8String();
  const uint64_t size = QVFileUtil::GetFileSize(media);
  const uint64_t modified = QVFileUtil::GetFileModificationDate(media).GetTime();
  uint64_t hash = 14695981039346656037ULL;
  Fnv1a(hash, name.data(), name.size());
  Fnv1a(hash, &size, sizeof size);
  Fnv1a(hash, &modified, sizeof modified);

  std::string prefix = name.substr(0, std::min(name.size(), kCacheNamePrefixBytes));
  if (prefix.size() < name.size()) {
    while (!prefix.empty() && (static_cast<unsigned char>(name[prefix.size()]) & 0xC0) == 0x80) {
      prefix.pop_back();  // never cut a character in two
    }
  }
  if (prefix.empty()) {
    prefix = "media";
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%016" PRIx64, hash);
  return QVString(prefix + suffix);
}

std::unique_ptr<IQVStream> OpenForReading(const QVPath& file) {
  return std::unique_ptr<IQVStream>(
      QVStreamUtil::CreateFileStreamRead(file, 1, 0x3F3F3F3F, 0x3F3F3F3F));
}

// Cache files are replaced whole: a scan cut short by a crash or a full disk leaves the
// old file or none, never a shorter table that the next opening would trust.
std::unique_ptr<IQVStream> OpenForWriting(const QVPath& file) {
  QVFileUtil::CreateDirectory(file.GetParentQVPath(), true);
  return std::unique_ptr<IQVStream>(QVStreamUtil::CreateFileStreamReplace(file));
}

// Reads values to the end of the stream; false when the file cannot be opened or ends
// inside a value.
template <class Value, class ReadOne>
bool ReadAllValues(const QVPath& file, std::vector<Value>& values, ReadOne readOne) {
  std::unique_ptr<IQVStream> stream = OpenForReading(file);
  if (!stream) {
    return false;
  }
  while (!stream->IsEOF()) {
    Value value{};
    if (!readOne(*stream, value)) {
      return false;
    }
    values.push_back(value);
  }
  return true;
}

template <class Range, class WriteOne>
void WriteAllValues(const QVPath& file, const Range& values, WriteOne writeOne) {
  std::unique_ptr<IQVStream> stream = OpenForWriting(file);
  if (!stream) {
    return;
  }
  for (const auto& value : values) {
    if (!writeOne(*stream, value)) {
      return;  // abandoned: the replacing stream leaves no partial file
    }
  }
  stream->Flush();
  stream->Close();
}

}  // namespace

QVMediaDecoder::QVMediaDecoder(const QVString& workingFolder, const QVString& filePath,
                               QVVideoFourCharacterCode fourCC)
    : m_filePath(filePath),
      m_workingFolder(workingFolder),
      m_videoDetails(std::make_unique<IQVVideoDecoderData>()),
      m_audioDetails(std::make_unique<IQVAudioDecoderData>()),
      m_fourCC(fourCC) {}

QVMediaDecoder::~QVMediaDecoder() {
  StopDecodeAhead();
  QVMediaDecoder::EndPreviewMode();
  m_previewRanges.clear();
}

QVErrorCodeEnum QVMediaDecoder::GetMediaDetails(IQVVideoDecoderData* video,
                                                IQVAudioDecoderData* audio) {
  if (video) {
    *video = *m_videoDetails;
  }
  if (audio) {
    *audio = *m_audioDetails;
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaDecoder::GetVideoDataAtTime(unsigned char* buffer, int32_t size,
                                                   uint64_t timeNS100, bool force,
                                                   IQVMouseHighlightData* highlight) {
  const int32_t frameSize = m_videoDetails->m_frameSizeBytes;
  if (!buffer || size < frameSize) {
    QV_ASSERT_FAILED("Buffer is NULL");
    return kQVErrFailed;
  }
  const int64_t frame = GetFrameNumberForTimeStamp(timeNS100);
  const QVErrorCodeEnum result =
      IsInPreviewMode() && m_usePreviewThread
          ? GetVideoDataForFrameNoPostProcessingInPreviewMode(buffer, size, frame, force)
          : GetVideoDataForFrameDecodingAhead(buffer, size, frame, force);
  if (m_lastFrameCopy) {
    std::memcpy(m_lastFrameCopy.get(), buffer, frameSize);
  }
  if (m_mouseOverlay) {
    DoVideoFramePostProcessing(buffer, size, timeNS100, highlight);
  }
  return result;
}

QVErrorCodeEnum QVMediaDecoder::GetAudioDataForDuration(unsigned char* buffer, int32_t size,
                                                        int32_t& got, float seconds) {
  if (!buffer) {
    QV_ASSERT_FAILED("Buffer is null");
    return kQVErrFailed;
  }
  if (static_cast<float>(m_audioDetails->m_bytesPerSecond) * seconds >
      static_cast<float>(size)) {
    QV_ASSERT_FAILED("Buffer too small");
    return kQVErrFailed;
  }
  const int32_t packetSize = m_audioDetails->m_maxPacketSize;
  if (!m_audioCarry) {
    m_audioCarry = AllocateBytes(packetSize);
    if (!m_audioCarry) {
      return kQVErrFailed;
    }
  }

  got = 0;
  // What the last call could not take comes first; a request smaller than that rest
  // takes what fits and leaves the remainder for the next call.
  if (m_audioCarryPosition < m_audioCarryLength) {
    const int32_t rest = std::min(m_audioCarryLength - m_audioCarryPosition, std::max(size, 0));
    std::memcpy(buffer, m_audioCarry.get() + m_audioCarryPosition, rest);
    m_audioCarryPosition += rest;
    got = rest;
    if (m_audioCarryPosition < m_audioCarryLength) {
      return kQVErrSuccess;
    }
  }
  while (size - got >= packetSize) {
    int32_t packet = 0;
    const QVErrorCodeEnum result = GetNextAudioData(buffer + got, size - got, packet);
    if (result != kQVErrSuccess) {
      return result;
    }
    got += packet;
  }
  // Less than a packet's room is left: decode one more into the carry, hand out what fits.
  int32_t packet = 0;
  const QVErrorCodeEnum result = GetNextAudioData(m_audioCarry.get(), packetSize, packet);
  if (result != kQVErrSuccess) {
    return result;
  }
  m_audioCarryLength = packet;
  const int32_t fit = std::max(0, std::min(packet, size - got));
  std::memcpy(buffer + got, m_audioCarry.get(), fit);
  got += fit;
  m_audioCarryPosition = fit;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaDecoder::GetMousePointerData(std::map<int32_t, QVRDMP4MousePointerData*>*,
                                                    std::map<uint64_t, QVRDMP4MouseData>*) {
  QV_ASSERT_FAILED("There is no mouse data to give");
  return kQVErrFailed;
}

QVErrorCodeEnum QVMediaDecoder::GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>*) {
  QV_ASSERT_FAILED("There is no ctrl key data to give");
  return kQVErrFailed;
}

int16_t QVMediaDecoder::IsInPreviewMode() {
  QVLock lock(m_lock);
  return m_inPreview;
}

void QVMediaDecoder::SetMouseOverlay(int16_t on) { m_mouseOverlay = on; }

QVPath QVMediaDecoder::GetCacheFolder() const {
  if (m_workingFolder.IsEmpty()) {
    return QVPath();
  }
  QVPath folder(m_workingFolder);
  folder.Append(CacheFolderName(QVPath(m_filePath)));
  return folder;
}

// ---- tables and their cache files ----

QVErrorCodeEnum QVMediaDecoder::PopulateKeyFrames() {
  if (m_workingFolder.IsEmpty()) {
    if (PopulateKeyFramesFromVideo() != kQVErrSuccess) {
      QV_ASSERT_FAILED("PopulateKeyFramesFromVideo failed");
      return kQVErrFailed;
    }
    return kQVErrSuccess;
  }
  const QVPath folder = GetCacheFolder();
  QVPath numbers = folder;
  numbers.Append(kKeyFrameNumbersFileName);
  QVPath times = folder;
  times.Append(kKeyFrameTimeStampsFileName);
  if (QVFileUtil::Exists(numbers) && QVFileUtil::Exists(times) &&
      ReadKeyFramesFromKeyFramesFile(numbers, times) == kQVErrSuccess) {
    return kQVErrSuccess;
  }
  if (PopulateKeyFramesFromVideo() != kQVErrSuccess) {
    QV_ASSERT_FAILED("PopulateKeyFramesFromVideo failed");
    return kQVErrFailed;
  }
  if (WriteKeyFramesToKeyFramesFile(numbers, times) != kQVErrSuccess) {
    QV_ASSERT_FAILED("WriteKeyFramesToKeyFramesFile failed");
    return kQVErrFailed;
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaDecoder::PopulateFrameTimeStamps() {
  if (m_skipFrameTimeStamps) {
    return kQVErrSuccess;
  }
  QVPath file = GetCacheFolder();
  file.Append(kFrameTimeStampsFileName);
  const bool caching = !m_workingFolder.IsEmpty();
  if (caching && QVFileUtil::Exists(file) &&
      ReadFrameTimeStampsFromFile(file) == kQVErrSuccess) {
    return kQVErrSuccess;
  }
  if (PopulateFrameTimeStampsFromVideo() != kQVErrSuccess) {
    QV_ASSERT_FAILED("PopulateFrameTimeStampsFromVideo failed");
    return kQVErrFailed;
  }
  int64_t number = 0;
  for (auto& entry : m_videoDetails->m_frameTimes) {
    entry.second = number++;
  }
  if (caching && WriteFrameTimeStampsFromFile(file) != kQVErrSuccess) {
    QV_ASSERT_FAILED("WriteFrameTimeStampsFromFile failed");
    return kQVErrFailed;
  }
  return kQVErrSuccess;
}

namespace {

// Values strictly ascending in the file's order, as a scan writes them.
template <class Value>
bool StrictlyAscending(const std::vector<Value>& values) {
  for (size_t i = 1; i < values.size(); ++i) {
    if (!(values[i - 1] < values[i])) return false;
  }
  return true;
}

}  // namespace

// Both files are read whole before anything is added, so a damaged cache adds nothing
// and the scan that follows starts from clean tables. A cache is taken only as a scan of
// this media writes it: key frames numbered from 0 below the media's frame count, both
// tables ascending and of one length. Anything else (another program's write, a cache of
// another version) is made again from the media, where it used to send every seek from a
// key frame that is not one, or decode to the end of the media.
QVErrorCodeEnum QVMediaDecoder::ReadKeyFramesFromKeyFramesFile(const QVPath& numbers,
                                                               const QVPath& times) {
  std::vector<int32_t> numberValues;
  std::vector<uint64_t> timeValues;
  if (!ReadAllValues(numbers, numberValues,
                     [](IQVStream& s, int32_t& v) { return s.ReadInt32(v); }) ||
      !ReadAllValues(times, timeValues,
                     [](IQVStream& s, uint64_t& v) { return s.ReadUInt64(v); })) {
    return kQVErrFailed;
  }
  const int64_t frameCount = m_videoDetails->m_frameCount;
  const bool numbersInMedia =
      numberValues.empty() ||
      (numberValues.front() >= 0 && (frameCount <= 0 || numberValues.back() < frameCount));
  if (!numbersInMedia || !StrictlyAscending(numberValues) || !StrictlyAscending(timeValues) ||
      numberValues.size() != timeValues.size()) {
    QV_LOG("QVMediaDecoder: the key-frame cache of '%s' is not this media's; made again",
           m_filePath.GetUTF8String().c_str());
    return kQVErrFailed;
  }
  IQVVideoDecoderData& video = *m_videoDetails;
  video.m_keyFrameNumbers.insert(video.m_keyFrameNumbers.end(), numberValues.begin(),
                                 numberValues.end());
  video.m_keyFrameTimes.insert(timeValues.begin(), timeValues.end());
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaDecoder::WriteKeyFramesToKeyFramesFile(const QVPath& numbers,
                                                              const QVPath& times) {
  WriteAllValues(numbers, m_videoDetails->m_keyFrameNumbers,
                 [](IQVStream& s, int32_t v) { return s.WriteInt32(v); });
  WriteAllValues(times, m_videoDetails->m_keyFrameTimes,
                 [](IQVStream& s, uint64_t v) { return s.WriteUInt64(v); });
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaDecoder::ReadFrameTimeStampsFromFile(const QVPath& file) {
  std::vector<uint64_t> times;
  if (!ReadAllValues(file, times, [](IQVStream& s, uint64_t& v) { return s.ReadUInt64(v); })) {
    return kQVErrFailed;
  }
  // One time a frame, ascending: more times than frames, or a time twice, would number
  // frames the media does not have.
  const int64_t frameCount = m_videoDetails->m_frameCount;
  if (!StrictlyAscending(times) ||
      (frameCount > 0 && static_cast<int64_t>(times.size()) > frameCount)) {
    QV_LOG("QVMediaDecoder: the frame-time cache of '%s' is not this media's; made again",
           m_filePath.GetUTF8String().c_str());
    return kQVErrFailed;
  }
  for (size_t i = 0; i < times.size(); ++i) {
    m_videoDetails->m_frameTimes.emplace(times[i], static_cast<int64_t>(i));
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaDecoder::WriteFrameTimeStampsFromFile(const QVPath& file) {
  std::vector<uint64_t> times;
  times.reserve(m_videoDetails->m_frameTimes.size());
  for (const auto& entry : m_videoDetails->m_frameTimes) {
    times.push_back(entry.first);
  }
  WriteAllValues(file, times, [](IQVStream& s, uint64_t v) { return s.WriteUInt64(v); });
  return kQVErrSuccess;
}

// ---- frames ----

int32_t QVMediaDecoder::GetBitsPerPixel(QVVideoFourCharacterCode fourCC) {
  return fourCC == kQVVideoFourCC24Bit ? 24 : 32;
}

int64_t QVMediaDecoder::GetFrameNumberForTimeStamp(uint64_t timeNS100) const {
  const IQVVideoDecoderData& video = *m_videoDetails;
  const std::map<uint64_t, int64_t>& times = video.m_frameTimes;
  if (video.m_isConstantFrameRate || times.empty()) {
    return static_cast<int64_t>(static_cast<double>(timeNS100) / kTicksPerSecond *
                                video.m_frameRate);
  }
  const uint64_t t = std::clamp(timeNS100, times.begin()->first, times.rbegin()->first);
  return std::prev(times.upper_bound(t))->second;
}

QVErrorCodeEnum QVMediaDecoder::GetVideoDataFromCurrentPositionNoPostProcessing(
    unsigned char* buffer, int32_t, int64_t count) {
  QVErrorCodeEnum result = kQVErrSuccess;
  for (int64_t i = 0; i < count; ++i) {
    result = DecodeVideoData(QVProcessStateInfo{}, buffer);
    if (result != kQVErrSuccess && result != kQVErrEndOfMedia) {
      break;
    }
  }
  return result;
}

QVErrorCodeEnum QVMediaDecoder::GetNextVideoDataNoPostProcessing(unsigned char* buffer,
                                                                 int32_t) {
  return DecodeVideoData(QVProcessStateInfo{}, buffer);
}

int64_t QVMediaDecoder::ClampToReachableFrame(int64_t frame) const {
  // The last frame is never asked for.
  const int64_t frameCount = m_videoDetails->m_frameCount;
  if (frame >= frameCount - 1) {
    frame = frameCount - 2;
  }
  return std::max<int64_t>(frame, 0);
}

// Decoding forward wins when the current position is nearer to the frame than the key
// frame a seek would have to decode from. Without any key frame before the frame, a
// forward decode could start from nothing decodable, so that case seeks.
bool QVMediaDecoder::ShouldDecodeForward(int64_t frame, int64_t last) const {
  const std::vector<int32_t>& keys = m_videoDetails->m_keyFrameNumbers;
  if (keys.empty()) {
    return true;
  }
  const auto atOrAfter = std::lower_bound(keys.begin(), keys.end(), frame,
                                          [](int32_t key, int64_t f) { return key < f; });
  if (atOrAfter != keys.end() && *atOrAfter == frame) {
    return false;
  }
  if (atOrAfter == keys.begin()) {
    return false;
  }
  const int64_t previousKey = *std::prev(atOrAfter);
  return frame - last < frame - (previousKey + 1);
}

QVErrorCodeEnum QVMediaDecoder::GetVideoDataForFrameNoPostProcessing(unsigned char* buffer,
                                                                     int32_t size,
                                                                     int64_t frame,
                                                                     bool force) {
  const int32_t frameSize = m_videoDetails->m_frameSizeBytes;
  if (!buffer || size < frameSize) {
    return kQVErrFailed;
  }
  const int64_t n = ClampToReachableFrame(frame);
  force = force || m_alwaysRefresh;
  const int64_t last = m_lastDecodedFrame;

  QVErrorCodeEnum result;
  if (last >= 0 && n == last + 1) {
    result = DecodeVideoData(QVProcessStateInfo{}, buffer);
  } else if (last >= 0 && n == last) {
    if (!force) {
      return kQVErrSuccess;  // the caller already has this frame
    }
    if (m_lastFrameCopy) {
      std::memcpy(buffer, m_lastFrameCopy.get(), frameSize);
      return kQVErrSuccess;
    }
    result = GetVideoDataForFrameInternal(buffer, size, n);
  } else if (last >= 0 && n > last + 1 && ShouldDecodeForward(n, last)) {
    result = GetVideoDataFromCurrentPositionNoPostProcessing(buffer, size, n - last);
  } else {
    result = GetVideoDataForFrameInternal(buffer, size, n);
  }

  if (QVIsFrameDelivered(result)) {
    m_lastDecodedFrame = n;
    return kQVErrSuccess;
  }
  m_lastDecodedFrame = -1;
  return result;
}

QVErrorCodeEnum QVMediaDecoder::PopulateFrameTimeStampsFromVideo() { return kQVErrSuccess; }

QVErrorCodeEnum QVMediaDecoder::DoVideoFramePostProcessing(unsigned char*, int32_t, uint64_t,
                                                           IQVMouseHighlightData*) {
  return kQVErrSuccess;
}

void QVMediaDecoder::UpdateCacheLastDecodedFrameDetails() {
  const int32_t frameSize = m_videoDetails->m_frameSizeBytes;
  if (m_keepLastFrame && frameSize > 0) {
    m_lastFrameCopy = AllocateBytes(frameSize);
  }
}

void QVMediaDecoder::DoPreDestructOperations() {
  StopDecodeAhead();
  EndPreviewMode();
}

// ---- decoding ahead outside preview mode ----

void QVMediaDecoder::SetDecodeAhead(bool on) {
  if (!on) {
    StopDecodeAhead();
  }
  m_decodeAhead = on ? 1 : 0;
}

void QVMediaDecoder::StopDecodingAhead() { StopDecodeAhead(); }

void QVMediaDecoder::WaitForDecodeAheadForTesting() {
  QVLock lock(m_lock);
  WaitForDecodeAhead();
}

// No time limit, unlike a preview request: the caller needs exactly this frame, and the
// thread always finishes a frame it was handed (decoding it is what the caller would do).
void QVMediaDecoder::WaitForDecodeAhead() {
  while (m_ahead.pending) {
    m_signal.Wait(m_lock);
  }
}

void QVMediaDecoder::StartDecodeAhead(int64_t frame) {
  const int32_t frameSize = m_videoDetails->m_frameSizeBytes;
  if (!m_ahead.buffer) {
    m_ahead.buffer = AllocateBytes(frameSize);
  }
  if (!m_ahead.buffer) {
    return;
  }
  if (!m_aheadThread) {
    auto thread = std::make_unique<QVMediaDecoderPreviewThread>(*this);
    if (!thread->start()) {
      m_decodeAhead = 0;  // no thread to be had: every frame on the caller's thread
      return;
    }
    m_aheadThread = std::move(thread);
  }
  m_ahead.frame = frame;
  m_ahead.pending = true;
  m_ahead.taken = false;
  m_ahead.ready = false;
  m_aheadThread->WakeUp(false);
}

void QVMediaDecoder::StopDecodeAhead() {
  std::unique_ptr<QVMediaDecoderPreviewThread> thread;
  {
    QVLock lock(m_lock);
    WaitForDecodeAhead();
    // A frame decoded ahead moved the position past the frame the caller holds: the next
    // request must not take the position for the caller's frame.
    if (m_ahead.ready) {
      m_lastDecodedFrame = -1;
    }
    m_ahead = DecodeAheadState();
    thread = std::move(m_aheadThread);
    if (thread) {
      thread->WakeUp(true);
    }
  }
  if (thread) {
    thread->join();
  }
}

bool QVMediaDecoder::GetNextDecodeAheadData(unsigned char*& buffer, uint32_t& size,
                                            int64_t& frame) {
  if (!m_ahead.pending || m_ahead.taken) {
    return false;
  }
  m_ahead.taken = true;
  buffer = m_ahead.buffer.get();
  size = static_cast<uint32_t>(m_videoDetails->m_frameSizeBytes);
  frame = m_ahead.frame;
  return true;
}

// A request first waits for the frame in hand over to the thread (from then on the decoder
// is the caller's), then takes that frame when it is the one asked for, repeats the frame
// last delivered, or decodes as without decoding ahead. When the requests move forward in
// small steps, the frame one step further is handed to the thread before returning.
QVErrorCodeEnum QVMediaDecoder::GetVideoDataForFrameDecodingAhead(unsigned char* buffer,
                                                                  int32_t size, int64_t frame,
                                                                  bool force) {
  if (!m_decodeAhead || !m_usePreviewThread) {
    return GetVideoDataForFrameNoPostProcessing(buffer, size, frame, force);
  }
  const int32_t frameSize = m_videoDetails->m_frameSizeBytes;
  const int64_t n = ClampToReachableFrame(frame);
  QVErrorCodeEnum result = kQVErrSuccess;
  {
    QVLock lock(m_lock);
    WaitForDecodeAhead();
  }
  // The thread is idle until the next hand-over, so what follows needs no lock for the
  // decoder itself; m_ahead is still changed under m_lock for the thread's next look.
  if (m_ahead.ready && m_ahead.frame == n) {
    std::memcpy(buffer, m_ahead.buffer.get(), frameSize);
    QVLock lock(m_lock);
    std::swap(m_ahead.buffer, m_ahead.delivered);
    m_ahead.deliveredFrame = n;
    m_ahead.ready = false;
    m_ahead.frame = -1;
  } else if (m_ahead.delivered && m_ahead.deliveredFrame == n) {
    if (force || m_alwaysRefresh) {
      std::memcpy(buffer, m_ahead.delivered.get(), frameSize);
    }
  } else {
    {
      QVLock lock(m_lock);
      m_ahead.ready = false;  // the position moves on from the frame decoded ahead
      m_ahead.deliveredFrame = -1;
      if (!m_ahead.delivered) {
        m_ahead.delivered = AllocateBytes(frameSize);
      }
    }
    result = GetVideoDataForFrameNoPostProcessing(buffer, size, frame, force);
    if (result == kQVErrSuccess && m_ahead.delivered) {
      std::memcpy(m_ahead.delivered.get(), buffer, frameSize);
      QVLock lock(m_lock);
      m_ahead.deliveredFrame = n;
    }
  }

  QVLock lock(m_lock);
  const int64_t step = m_ahead.lastRequest >= 0 ? n - m_ahead.lastRequest : -1;
  m_ahead.lastRequest = n;
  if (result != kQVErrSuccess || step < 0 || step > kDecodeAheadMaxStep) {
    return result;  // a first request, a jump or a failure: no guess at the next frame
  }
  if (step > 0) {
    m_ahead.step = step;
  }
  const int64_t next = ClampToReachableFrame(n + m_ahead.step);
  if (next > n && !(m_ahead.ready && m_ahead.frame == next)) {
    StartDecodeAhead(next);
  }
  return result;
}

// ---- preview mode ----

QVErrorCodeEnum QVMediaDecoder::EnterPreviewMode(const std::map<uint64_t, uint64_t>& ranges) {
  StopDecodeAhead();  // the preview thread takes over; one thread decodes at a time
  QVLock lock(m_lock);
  if (m_inPreview) {
    return kQVErrFailed;
  }
  if (m_usePreviewThread) {
    m_previewRanges.clear();
    for (const auto& range : ranges) {
      m_previewRanges.emplace(GetFrameNumberForTimeStamp(range.first),
                              GetFrameNumberForTimeStamp(range.second));
    }
    if (m_previewRanges.empty()) {
      m_previewRanges.emplace(m_lastDecodedFrame, m_videoDetails->m_frameCount);
    }
    m_lastRequestedFrame = -1;
    m_lastDeliveredFrame = -1;
    m_nextPreviewFrame = m_lastDecodedFrame;
    m_previewWaiting = 0;
    m_previewSkippedOnce = 0;
    m_previewFlush = 0;

    // The frame the caller holds seeds the cache, so the first requests have a fallback.
    const int32_t frameSize = m_videoDetails->m_frameSizeBytes;
    std::unique_ptr<unsigned char[]> seed =
        m_lastFrameCopy && m_lastDecodedFrame >= 0 ? AllocateBytes(frameSize) : nullptr;
    if (seed) {
      std::memcpy(seed.get(), m_lastFrameCopy.get(), frameSize);
      PreviewCacheEntry& entry = m_previewCache[m_lastDecodedFrame];
      entry.buffer = std::move(seed);
      entry.size = frameSize;
      entry.pending = false;
      entry.ready = true;
      m_lastRequestedFrame = m_lastDecodedFrame;
      m_lastDeliveredFrame = m_lastDecodedFrame;
      m_nextPreviewFrame = GetNextPreviewThreadFrameNumber();
    }

    // In preview before the thread starts, so its first look already finds work; it
    // waits for this lock anyway.
    m_inPreview = 1;
    m_previewThread = std::make_unique<QVMediaDecoderPreviewThread>(*this);
    if (!m_previewThread->start()) {
      m_previewThread.reset();
      m_previewCache.clear();
      m_inPreview = 0;
      return kQVErrFailed;
    }
  }
  m_inPreview = 1;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaDecoder::EndPreviewMode() {
  std::unique_ptr<QVMediaDecoderPreviewThread> thread;
  {
    QVLock lock(m_lock);
    if (!m_inPreview) {
      return kQVErrSuccess;
    }
    m_inPreview = 0;
    if (m_usePreviewThread && m_previewThread) {
      m_previewThread->WakeUp(true);
    }
    thread = std::move(m_previewThread);
  }
  if (thread) {
    thread->join();
  }
  QVLock lock(m_lock);
  m_previewCache.clear();
  // The thread decoded ahead into its cache: unless the caller was last given the frame at
  // the decoder's position, the caller does not have it, and the next request must fetch.
  if (m_lastDecodedFrame != m_lastDeliveredFrame) {
    m_lastDecodedFrame = -1;
  }
  return kQVErrSuccess;
}

int64_t QVMediaDecoder::GetNextPreviewThreadFrameNumber() const {
  if (m_nextPreviewFrame < 0) {
    return m_previewRanges.empty() ? 0 : m_previewRanges.begin()->first;
  }
  for (const auto& range : m_previewRanges) {
    if (range.first > m_nextPreviewFrame) {
      return range.first;
    }
    if (range.second > m_nextPreviewFrame) {
      return m_nextPreviewFrame + 1;
    }
  }
  return m_nextPreviewFrame + 1;
}

// Frames inside a range stay where they are; a frame before a range (in a gap, or before
// the first) moves to that range's first frame; a frame past the last range becomes its
// last frame.
int64_t QVMediaDecoder::GetPreviewFrameNumberInRange(int64_t frame) const {
  for (const auto& range : m_previewRanges) {
    if (frame < range.first) {
      return range.first;
    }
    if (frame <= range.second) {
      return frame;
    }
  }
  return m_previewRanges.empty() ? frame : m_previewRanges.rbegin()->second;
}

// Frames behind the playhead go, except the last one delivered, which is every request's
// fallback. A flush (the playhead jumped away from what is cached) empties the cache of
// everything but that frame once; it is then clear again, so decoding ahead can refill it.
void QVMediaDecoder::EvictPreviewCache() {
  for (auto it = m_previewCache.begin(); it != m_previewCache.end();) {
    if (it->first == m_lastDeliveredFrame) {
      ++it;
      continue;
    }
    if (!m_previewFlush && it->first >= m_lastRequestedFrame) {
      break;
    }
    it = m_previewCache.erase(it);
  }
  m_previewFlush = 0;
}

bool QVMediaDecoder::GetNextPreviewThreadData(unsigned char*& buffer, uint32_t& size,
                                              int64_t& frame) {
  QVLock lock(m_lock);
  if (!m_inPreview) {
    return GetNextDecodeAheadData(buffer, size, frame);
  }
  if (m_previewWaiting && m_previewCache.count(m_nextPreviewFrame) != 0) {
    return false;
  }
  EvictPreviewCache();
  for (;;) {
    if (m_previewCache.size() >= kPreviewCacheFrames) {
      return false;
    }
    if (m_nextPreviewFrame >= m_videoDetails->m_frameCount ||
        (!m_previewRanges.empty() && m_nextPreviewFrame > m_previewRanges.rbegin()->second)) {
      return false;
    }
    m_nextPreviewFrame = GetPreviewFrameNumberInRange(std::max<int64_t>(m_nextPreviewFrame, 0));
    if (m_previewCache.count(m_nextPreviewFrame) != 0) {
      // Already cached or being decoded: never a second entry for one frame.
      m_nextPreviewFrame = GetNextPreviewThreadFrameNumber();
      continue;
    }
    const int32_t frameSize = m_videoDetails->m_frameSizeBytes;
    std::unique_ptr<unsigned char[]> bytes = AllocateBytes(frameSize);
    if (!bytes) {
      return false;
    }
    PreviewCacheEntry& entry = m_previewCache[m_nextPreviewFrame];
    entry.buffer = std::move(bytes);
    entry.size = frameSize;
    entry.pending = true;
    entry.ready = false;
    buffer = entry.buffer.get();
    size = static_cast<uint32_t>(frameSize);
    frame = m_nextPreviewFrame;
    m_nextPreviewFrame = GetNextPreviewThreadFrameNumber();
    return true;
  }
}

// On the preview thread: decodes into the entry's buffer without the decoder's lock (only
// this thread evicts entries, so the buffer stays), then sets the marks under the lock, so
// a request reads the buffer only after the whole frame is in it.
QVErrorCodeEnum QVMediaDecoder::GetVideoDataForFrameFromPreviewThread(unsigned char* buffer,
                                                                      int32_t size,
                                                                      int64_t frame,
                                                                      bool force) {
  // The buffer is a fresh cache entry: the shortcut for "the caller already has this
  // frame" would leave it unfilled, so that frame is decoded again from a seek.
  if (ClampToReachableFrame(frame) == m_lastDecodedFrame) {
    m_lastDecodedFrame = -1;
  }
  const QVErrorCodeEnum result = GetVideoDataForFrameNoPostProcessing(buffer, size, frame, force);
  QVLock lock(m_lock);
  const auto it = m_previewCache.find(frame);
  if (it != m_previewCache.end() && it->second.buffer.get() == buffer) {
    it->second.ready = result == kQVErrSuccess;
    it->second.pending = false;
  }
  if (m_ahead.pending && m_ahead.buffer.get() == buffer) {
    m_ahead.ready = result == kQVErrSuccess;
    m_ahead.pending = false;
    m_ahead.taken = false;
  }
  m_signal.Broadcast();
  return result;
}

void QVMediaDecoder::CopyLastFrame(unsigned char* buffer) const {
  if (m_lastFrameCopy) {
    std::memcpy(buffer, m_lastFrameCopy.get(), m_videoDetails->m_frameSizeBytes);
  }
}

bool QVMediaDecoder::DeliverPreviewFrame(unsigned char* buffer, int64_t frame) {
  const auto it = m_previewCache.find(frame);
  if (it == m_previewCache.end() || !it->second.ready) {
    return false;
  }
  m_lastDeliveredFrame = frame;
  std::memcpy(buffer, it->second.buffer.get(), it->second.size);
  return true;
}

// The request's wait for frame `n`, at most kPreviewRequestBoundNS100 in all; under m_lock.
QVErrorCodeEnum QVMediaDecoder::WaitForPreviewFrame(unsigned char* buffer, int64_t n) {
  const bool skippedBefore = m_previewSkippedOnce != 0;
  m_previewSkippedOnce = 0;
  if (DeliverPreviewFrame(buffer, n)) {
    return kQVErrSuccess;
  }
  const uint64_t start = QVGetTickCountSinceAppStartTimeNS100();
  for (;;) {
    const uint64_t elapsed = QVGetTickCountSinceAppStartTimeNS100() - start;
    if (elapsed >= kPreviewRequestBoundNS100) {
      break;
    }
    const uint32_t leftMS = static_cast<uint32_t>((kPreviewRequestBoundNS100 - elapsed + 9999) /
                                                  10000);
    const auto it = m_previewCache.find(n);
    if (it == m_previewCache.end()) {
      if (m_lastRequestedFrame >= 0 && n < m_lastRequestedFrame) {
        CopyLastFrame(buffer);  // the player went back: show the last frame, refill
        return kQVErrSuccess;
      }
      if (m_lastRequestedFrame >= 0 && !skippedBefore &&
          n > m_lastRequestedFrame + static_cast<int64_t>(kPreviewCacheFrames)) {
        m_previewSkippedOnce = 1;  // a jump ahead: answer at once, once
        CopyLastFrame(buffer);
        return kQVErrSuccess;
      }
      if (m_nextPreviewFrame < m_lastRequestedFrame ||
          m_nextPreviewFrame > m_lastRequestedFrame + static_cast<int64_t>(kPreviewCacheFrames)) {
        m_previewFlush = 1;
      }
      m_previewWaiting = 1;
      m_nextPreviewFrame = n;
      if (m_previewThread) {
        m_previewThread->WakeUp(false);
      }
      m_signal.Wait(m_lock, std::min(kPreviewHandOverWaitMS, leftMS));
      m_previewWaiting = 0;
      continue;
    }
    if (DeliverPreviewFrame(buffer, n)) {
      return kQVErrSuccess;
    }
    if (!it->second.pending) {
      break;  // its decoding failed
    }
    m_signal.Wait(m_lock, std::min(kPreviewDecodingWaitMS, leftMS));
  }
  // Not decoded in time, or not at all: the last frame delivered, when it is still here.
  if (m_lastDeliveredFrame >= 0 && DeliverPreviewFrame(buffer, m_lastDeliveredFrame)) {
    return kQVErrSuccess;
  }
  return kQVErrFailed;
}

QVErrorCodeEnum QVMediaDecoder::GetVideoDataForFrameNoPostProcessingInPreviewMode(
    unsigned char* buffer, int32_t size, int64_t frame, bool) {
  if (!buffer || size < m_videoDetails->m_frameSizeBytes) {
    return kQVErrFailed;
  }
  QVLock lock(m_lock);
  const int64_t n = GetPreviewFrameNumberInRange(frame);
  const QVErrorCodeEnum result = WaitForPreviewFrame(buffer, n);
  // Every answer, also an immediate one, moves the playhead the thread decodes ahead of.
  m_lastRequestedFrame = n;
  if (m_previewThread) {
    m_previewThread->WakeUp(false);
  }
  return result;
}
