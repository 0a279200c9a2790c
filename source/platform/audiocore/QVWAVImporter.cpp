#include "QVWAVImporter.h"

#include "QVAudioClip.h"
#include "QVAudioController.h"
#include "QVAudioFormat.h"
#include "detail/QVAudioConvert.h"
#include "detail/QVAudioFrameSource.h"
#include "detail/QVNoiseReducer.h"
#include "detail/QVWAVChunks.h"

#include "IQVGeneralProgressCallBack.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVString.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kReadChunkBytes = 1 << 20;

}  // namespace

QVAudioImporter::~QVAudioImporter() = default;

QVWAVImporter::QVWAVImporter(QVAudioController& controller, IQVAudioImportCallback* callback,
                             void* userData, bool noiseReduction)
    : m_controller(controller),
      m_callback(callback),
      m_userData(userData),
      m_noiseReduction(noiseReduction) {}

QVWAVImporter::~QVWAVImporter() = default;

bool QVWAVImporter::ReadHeader(IQVStream* stream) {
  m_headerSize = 0;
  m_footerSize = 0;
  QVWAVLayout layout;
  if (!QVReadWAVLayout(stream, layout)) return false;
  m_headerSize = layout.dataOffset;
  const uint64_t dataEnd = layout.dataOffset + layout.dataSize;
  m_footerSize = dataEnd < layout.streamSize ? layout.streamSize - dataEnd : 0;
  return true;
}

int QVWAVImporter::Import(const QVString& file, int sampleRate) {
  const std::string path = file.GetUTF8String();
  if (sampleRate != kQVAudioClipSampleRate) {
    QV_LOG("QVWAVImporter: '%s': clips are %d Hz, not %d", path.c_str(),
           kQVAudioClipSampleRate, sampleRate);
    return -1;
  }
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(file));
  QVWAVLayout layout;
  if (!stream || !QVReadWAVLayout(stream.get(), layout)) {
    QV_LOG("QVWAVImporter: '%s' is not a WAVE file or ends inside its header", path.c_str());
    return -1;
  }
  QVSampleLayout format;
  std::string reason;
  if (!QVDescribeWAVSamples(layout, format, reason)) {
    QV_LOG("QVWAVImporter: '%s': %s", path.c_str(), reason.c_str());
    return -1;
  }
  const uint64_t available = layout.streamSize - layout.dataOffset;
  const uint64_t dataBytes = std::min<uint64_t>(layout.dataSize, available);
  const uint64_t frameBytes = static_cast<uint64_t>(format.channels) * format.bytesPerSample;
  const bool clipFormat = format.channels == kQVAudioClipChannels &&
                          format.sampleRate == kQVAudioClipSampleRate &&
                          format.bytesPerSample * 8 == kQVAudioClipBitsPerSample &&
                          !format.isFloat;
  if (clipFormat) {
    // Already the clips' format: the clip reads the file as it plays (noise-reduced as it
    // is read, the gains found in one pass over the file), so a long recording takes no
    // memory for its samples.
    if (m_progress) m_progress->SetProgress(0);
    std::shared_ptr<const QVAudioFrameSource> frames = QVWAVFileFrames::Open(
        path, layout.dataOffset, static_cast<int64_t>(dataBytes / frameBytes), reason);
    if (!frames) {
      QV_LOG("QVWAVImporter: '%s': %s", path.c_str(), reason.c_str());
      return -1;
    }
    // The one pass that finds the gains reads the whole file: its progress is the import's.
    const int64_t total = frames->GetFrameCount();
    int32_t reported = 0;
    const auto goOn = [this, total, &reported](int64_t framesDone) {
      if (!m_progress) return true;
      const auto percent = static_cast<int32_t>(total > 0 ? framesDone * 100 / total : 100);
      if (percent != reported) {
        reported = percent;
        m_progress->SetProgress(percent);
      }
      return !m_progress->IsCancelled();
    };
    if (m_noiseReduction) frames = QVNoiseReducedFrames::Make(frames, goOn);
    if (!frames || !goOn(total)) return -1;
    return m_controller.AddClip(std::make_shared<QVAudioClip>(frames));
  }
  std::vector<uint8_t> data(dataBytes / frameBytes * frameBytes);
  if (m_progress) m_progress->SetProgress(0);
  for (uint64_t done = 0; done < data.size();) {
    const uint64_t want = std::min<uint64_t>(kReadChunkBytes, data.size() - done);
    if (stream->Read(data.data() + done, want) != want) {
      QV_LOG("QVWAVImporter: '%s': read failed at byte %llu", path.c_str(),
             static_cast<unsigned long long>(layout.dataOffset + done));
      return -1;
    }
    done += want;
    if (m_progress) {
      m_progress->SetProgress(static_cast<int32_t>(done * 100 / data.size()));
      if (m_progress->IsCancelled()) return -1;
    }
  }
  std::vector<int16_t> samples;
  if (!QVConvertToClipFormat(data, format, samples, reason)) {
    QV_LOG("QVWAVImporter: '%s': %s", path.c_str(), reason.c_str());
    return -1;
  }
  if (m_noiseReduction) QVReduceNoise(samples);
  return m_controller.AddClip(std::make_shared<QVAudioClip>(std::move(samples)));
}
