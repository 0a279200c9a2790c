/*
 * Reads a WMV file through the synchronous Windows Media reader and delivers the frame nearest to
 * a requested time. Initialize opens the file once and derives picture size, rate, duration and
 * frame count. GetVideoDataAtTime calls SeekTo, which holds two successive samples, A and B, and
 * copies the nearer one into m_frameBuffer, from where it goes to the caller. Short forward moves
 * read on sample by sample; backward or long ones set a new range on the reader. A time of -1
 * marks an empty sample slot.
 */
#include "QVWMVDecoder.h"

#include "detail/QVDShowLog.h"
#include "detail/QVWMHelpers.h"

#include "IQVVideoDecoderData.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// Processor ticks since `start`, measured only while logging is on.
long ElapsedTicks(std::clock_t start) { return static_cast<long>(std::clock() - start); }

}  // namespace

// Null means that memory ran out; an unsupported pixel format or a file that cannot be opened
// throws from the constructor.
IQVMediaDecoder* GetWMVDecoder(IQVMediaDecoder::QVMediaDecoderMode mode, const QVString& path,
                               IQVMediaDecoder::QVVideoFourCharacterCode fourcc) {
  return new (std::nothrow) QVWMVDecoder(mode, path, fourcc);
}

QVWMVDecoder::QVWMVDecoder(QVMediaDecoderMode, const QVString& path,
                           QVVideoFourCharacterCode fourcc)
    : m_path(path) {
  // Frames are delivered as 24-bit pictures only; the mode argument has no effect.
  if (fourcc != kQVVideoFourCC24Bit) {
    QVDSHOW_THROW_INTERNAL();
  }
  Initialize();
}

QVWMVDecoder::~QVWMVDecoder() {
  // The samples are given back before the reader that produced them closes.
  ReleaseSamples();
  if (m_reader) {
    m_reader->Close();
  }
}

// The duration is a whole number of milliseconds stored as a fraction, so adding 0.5 keeps
// truncation from losing one: 4.35 s must give 4350 even if the product falls just below it.
int QVWMVDecoder::DurationMS() const { return static_cast<int>(m_durationSec * 1000.0 + 0.5); }

// An empty A makes the next SeekTo fetch a fresh pair.
void QVWMVDecoder::ReleaseSamples() {
  m_sampleA.reset();
  m_sampleB.reset();
  m_timeAMS = -1;
  m_timeBMS = -1;
}

void QVWMVDecoder::SetRange(QWORD startNS100, LONGLONG durationNS100) {
  const HRESULT hr = m_reader->SetRange(startNS100, durationNS100);
  QVDSHOW_THROW_IF_FAILED(hr);
}

void QVWMVDecoder::Initialize() {
  if (m_readMode == 0) {
    QVDSHOW_THROW_INTERNAL();
  }
  if (m_readMode != 1) {
    QV_ASSERT_FAILED("QVWMVDecoder::SetParam: Not implemented parameter");
    QVDSHOW_THROW_INTERNAL();
  }
  // A file that is already open is just rewound; its details and the frame buffer stay valid.
  if (m_reader) {
    ReleaseSamples();
    SetRange(0, static_cast<LONGLONG>(DurationMS()) * 10000);
    return;
  }
  try {
    QVDSHOW_THROW_IF_FAILED(WMCreateSyncReader(nullptr, 0, &m_reader));
  } catch (const QVDelayLoadException& e) {
    QV_LOG("QVWMVDecoder: %s", e.what());
    QVDSHOW_THROW_INTERNAL();
  }
  if (!m_reader) {
    QVDSHOW_THROW_INTERNAL();
  }
  QVDSHOW_THROW_IF_FAILED(m_reader->Open(m_path.GetBuffer()));

  DWORD outputs = 0;
  QVDSHOW_THROW_IF_FAILED(m_reader->GetOutputCount(&outputs));
  std::vector<uint64_t> buffer;
  for (DWORD output = 0; output < outputs; ++output) {
    QVComPtr<IWMOutputMediaProps> props;
    QVDSHOW_THROW_IF_FAILED(m_reader->GetOutputProps(output, &props));
    WM_MEDIA_TYPE* type = nullptr;
    QVDSHOW_THROW_IF_FAILED(QVReadWMMediaType(props, &buffer, &type));
    // Outputs without a plain video header, such as audio, are skipped. If several qualify, the
    // last one sets the picture details.
    if (type->formattype != FORMAT_VideoInfo || type->cbFormat < sizeof(VIDEOINFOHEADER) ||
        type->pbFormat == nullptr) {
      continue;
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    m_width = info->bmiHeader.biWidth;
    // A negative height marks a picture stored top row first; only the size matters here.
    m_height = std::abs(info->bmiHeader.biHeight);
    m_bitsPerPixel = info->bmiHeader.biBitCount;
    // Integer division leaves whole frames per second: 400,000 gives 25 and 333,333 gives 30. A
    // rate of 0 stands for unknown, and GetVideoDataAtTime refuses it.
    m_frameRate = info->AvgTimePerFrame > 0
                      ? static_cast<double>(static_cast<int64_t>(10000000 / info->AvgTimePerFrame))
                      : 0.0;
  }

  auto header = QueryInterface<IWMHeaderInfo>(m_reader);
  if (!header) {
    QVDSHOW_THROW_INTERNAL();
  }
  // Stream 0 addresses attributes of the whole file.
  WORD stream = 0;
  WMT_ATTR_DATATYPE type = WMT_TYPE_QWORD;
  QWORD durationNS100 = 0;
  WORD length = sizeof(durationNS100);
  QVDSHOW_THROW_IF_FAILED(header->GetAttributeByName(&stream, u"Duration", &type,
                                                     reinterpret_cast<BYTE*>(&durationNS100), &length));
  // Cuts to milliseconds first: 123,456,789 becomes 12,345 ms, or 12.345 s. At 30 frames per
  // second the count is then 370.
  m_durationSec = static_cast<double>(durationNS100 / 10000) / 1000.0;
  m_frameCount = static_cast<int>(m_durationSec * m_frameRate);
  // Bytes per picture: 24 bits at 640 by 480 give 921,600.
  m_frameSize = m_bitsPerPixel * m_height * m_width / 8;
  m_frameBuffer.assign(static_cast<size_t>(m_frameSize), 0);
  SetRange(0, static_cast<LONGLONG>(durationNS100));
}

HRESULT QVWMVDecoder::Fetch(QVComPtr<INSSBuffer>* sample, int* timeMS) {
  QVComPtr<INSSBuffer> fetched;
  QWORD timeNS100 = 0;
  QWORD durationNS100 = 0;
  DWORD flags = 0;
  DWORD output = 0;
  WORD streamNumber = 0;
  // Reads stream number 1, the number the camera encoder gives its video stream.
  const HRESULT hr = m_reader->GetNextSample(1, &fetched, &timeNS100, &durationNS100, &flags,
                                             &output, &streamNumber);
  // Success without a sample counts as a failure too, so a successful return guarantees a sample
  // and a valid time.
  if (FAILED(hr) || !fetched) {
    sample->reset();
    *timeMS = -1;
    return FAILED(hr) ? hr : E_FAIL;
  }
  *sample = fetched;
  *timeMS = static_cast<int>(timeNS100 / 10000);
  return hr;
}

void QVWMVDecoder::FetchPair() {
  m_sampleB.reset();
  m_timeBMS = -1;
  // At the end of the samples B stays empty, so a range with a single frame leaves just A.
  if (Fetch(&m_sampleA, &m_timeAMS) != NS_E_NO_MORE_SAMPLES) {
    Fetch(&m_sampleB, &m_timeBMS);
  }
}

void QVWMVDecoder::SeekTo(int positionMS) {
  if (m_readMode != 1) {
    return;  // the graph mode is not built
  }
  const int durationMS = DurationMS();
  // A position past the end keeps the current picture and the last position.
  if (positionMS > durationMS) {
    return;
  }
  if (!m_sampleA) {
    FetchPair();
  }
  // With A at 100 ms and B at 133 ms, a request for 50 sets a new range, 120 is served from the
  // pair, and 200 steps forward if it lies within the step limit.
  if (positionMS < m_timeAMS || positionMS - m_timeBMS >= kStepLimitMS) {
    const std::clock_t started = std::clock();
    SetRange(static_cast<QWORD>(positionMS) * 10000,
             static_cast<LONGLONG>(durationMS - positionMS) * 10000);
    QV_LOG("time taken for SetRange: %d", static_cast<int>(ElapsedTicks(started)));
    FetchPair();
  } else if (positionMS > m_timeBMS) {
    // B moves into A and a new B is read until B reaches the position. For 200 the pair goes from
    // 100/133 to 133/166 and then 166/200. When reading fails, A still holds the last frame.
    while (m_timeBMS != -1 && m_timeBMS < positionMS) {
      m_sampleA = m_sampleB;
      m_timeAMS = m_timeBMS;
      const std::clock_t started = std::clock();
      if (FAILED(Fetch(&m_sampleB, &m_timeBMS))) {
        break;
      }
      QV_LOG("time taken for GetNextSample: %d", static_cast<int>(ElapsedTicks(started)));
    }
  }
  if (positionMS >= m_timeAMS) {
    // The nearer of the two held frames; a tie keeps the earlier one.
    QVComPtr<INSSBuffer> chosen = m_sampleA;
    // For 120 between 100 and 133 the distances are 20 and 13, so B is chosen.
    if (m_timeBMS != -1 && std::abs(positionMS - m_timeBMS) < std::abs(m_timeAMS - positionMS)) {
      chosen = m_sampleB;
    }
    BYTE* bytes = nullptr;
    DWORD length = 0;
    // If the sample's bytes cannot be had, the previous picture stays in the buffer.
    if (chosen && SUCCEEDED(chosen->GetBufferAndLength(&bytes, &length)) && bytes != nullptr) {
      std::memcpy(m_frameBuffer.data(), bytes,
                  std::min<size_t>(length, static_cast<size_t>(m_frameSize)));
    }
  }
  m_lastPositionMS = positionMS;
}

// Drops what the old mode holds, sets up the new one and seeks back to the last position.
// Initialize throws for modes other than 1, so the seek is reached only on a return to 1.
void QVWMVDecoder::SetParam(int param, int) {
  if (param == m_readMode) {
    return;
  }
  if (m_readMode == 1) {
    ReleaseSamples();
  } else if (m_readMode == 0) {
    SetState(State_Stopped, true);
  }
  m_readMode = param;
  Initialize();
  SeekTo(m_lastPositionMS);
}

QVErrorCodeEnum QVWMVDecoder::GetMediaDetails(IQVVideoDecoderData* video, IQVAudioDecoderData*) {
  if (video == nullptr) {
    return kQVErrSuccess;
  }
  // Zero bits per pixel means that no output supplied a video format.
  if (m_bitsPerPixel == 0) {
    QVDSHOW_THROW_INTERNAL();
  }
  video->m_width = m_width;
  video->m_height = m_height;
  video->m_bitsPerPixel = m_bitsPerPixel;
  video->m_frameRate = m_frameRate;
  video->m_durationSec = m_durationSec;
  video->m_frameCount = m_frameCount;
  video->m_frameSizeBytes = m_frameSize;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVWMVDecoder::GetVideoDataAtTime(unsigned char* buffer, int32_t size,
                                                 uint64_t timeNS100, bool,
                                                 IQVMouseHighlightData* highlight) {
  if (highlight != nullptr) {
    QV_ASSERT_FAILED("Didnt expect overlayData in GetVideoDataAtTime");
    QVDSHOW_THROW_INTERNAL();
  }
  if (buffer == nullptr || m_frameRate == 0.0) {
    QV_ASSERT_FAILED("");
    QVDSHOW_THROW_INTERNAL();
  }
  SeekTo(static_cast<int>(timeNS100 / 10000));
  if (size < m_frameSize) {
    QV_ASSERT_FAILED("Insufficient buffer");
    QVDSHOW_THROW_INTERNAL();
  }
  std::memcpy(buffer, m_frameBuffer.data(), static_cast<size_t>(m_frameSize));
  const double seconds = static_cast<double>(timeNS100) / 10000000.0;
  const int frameIndex = static_cast<int>(m_frameRate * seconds);
  // The last frame is already in the caller's buffer when the end is reported. With 370 frames at
  // 30 per second, 12.31 s gives index 369, the last.
  if (frameIndex == m_frameCount - 1 || seconds >= m_durationSec) {
    return kQVErrEndOfMedia;
  }
  return kQVErrSuccess;
}

// Audio is not decoded; zero bytes and end of media let a caller finish normally.
QVErrorCodeEnum QVWMVDecoder::GetNextAudioData(unsigned char*, int32_t, int32_t& got) {
  got = 0;
  return kQVErrEndOfMedia;
}

QVErrorCodeEnum QVWMVDecoder::GetAudioDataForDuration(unsigned char*, int32_t, int32_t& got, float) {
  got = 0;
  return kQVErrEndOfMedia;
}

QVErrorCodeEnum QVWMVDecoder::GetMousePointerData(std::map<int32_t, QVRDMP4MousePointerData*>*,
                                                  std::map<uint64_t, QVRDMP4MouseData>*) {
  QV_ASSERT_FAILED("QVWMVDecoder::GetMousePointerData(), Not implemented.");
  return kQVErrFailed;
}

QVErrorCodeEnum QVWMVDecoder::GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>*) {
  QV_ASSERT_FAILED("QVWMVDecoder::GetCtrlKeyData(), Not implemented.");
  return kQVErrFailed;
}

QVErrorCodeEnum QVWMVDecoder::EnterPreviewMode(const std::map<uint64_t, uint64_t>&) {
  QV_ASSERT_FAILED("QVWMVDecoder::EnterPreviewMode(), Not implemented.");
  return kQVErrFailed;
}

// Fails after the assertion and leaves the decoder's state as it was.
QVErrorCodeEnum QVWMVDecoder::EndPreviewMode() {
  QV_ASSERT_FAILED("QVWMVDecoder::EndPreviewMode(), Not implemented.");
  return kQVErrFailed;
}
