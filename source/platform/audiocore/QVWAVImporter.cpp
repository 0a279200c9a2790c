/*
 * Importing builds a chain of frame sources instead of loading samples. OpenFrames checks the file
 * and picks a direct or a converting source, Import may wrap that in noise reduction, and the
 * resulting clip goes to the controller. GetFrameCount uses the same OpenFrames, so both refuse a
 * file for the same reasons. ReadHeader stands apart and only records the sizes around the
 * samples.
 */
#include "QVWAVImporter.h"

#include "QVAudioClip.h"
#include "QVAudioController.h"
#include "QVAudioFormat.h"
#include "detail/QVAudioConvert.h"
#include "detail/QVAudioFrameSource.h"
#include "detail/QVNoiseReducer.h"
#include "detail/QVRegularFile.h"
#include "detail/QVWAVChunks.h"

#include "IQVGeneralProgressCallBack.h"
#include "QVLogger.h"
#include "QVString.h"

#include <algorithm>
#include <memory>
#include <string>

QVAudioImporter::~QVAudioImporter() = default;

QVWAVImporter::QVWAVImporter(QVAudioController& controller, IQVAudioImportCallback* callback,
                             void* userData, bool noiseReduction)
    : m_controller(controller),
      m_callback(callback),
      m_userData(userData),
      m_noiseReduction(noiseReduction) {}

QVWAVImporter::~QVWAVImporter() = default;

bool QVWAVImporter::ReadHeader(IQVStream* stream) {
  // Cleared first, so a failed read does not leave the sizes of an earlier stream.
  m_headerSize = 0;
  m_footerSize = 0;
  QVWAVLayout layout;
  if (!QVReadWAVLayout(stream, layout)) return false;
  m_headerSize = layout.dataOffset;
  const uint64_t dataEnd = layout.dataOffset + layout.dataSize;
  // In a stream of 1100 bytes, samples from 44 to 1044 leave a footer of 56. The comparison keeps
  // the unsigned subtraction from wrapping when the data chunk claims too much.
  m_footerSize = dataEnd < layout.streamSize ? layout.streamSize - dataEnd : 0;
  return true;
}

int QVWAVImporter::Import(const QVString& file, int sampleRate) {
  m_failure.clear();
  const std::string path = file.GetUTF8String();
  // This is the rate of the clip to be made, not of the file; OpenFrames deals with a file of
  // another rate.
  if (sampleRate != kQVAudioClipSampleRate) {
    return Refuse(path, "clips are " + std::to_string(kQVAudioClipSampleRate) + " Hz, not " +
                            std::to_string(sampleRate));
  }
  std::string reason;
  std::shared_ptr<const QVAudioFrameSource> frames = OpenFrames(path, reason);
  if (!frames) return Refuse(path, reason);
  if (m_progress) m_progress->SetProgress(0);
  // Only the one pass that finds the noise reduction's gains reads the whole file: its
  // progress is the import's.
  const int64_t total = frames->GetFrameCount();
  int32_t reported = 0;
  // Progress is reported only when the whole percentage changes, but cancellation is checked on
  // each call. Of 441000 frames, 4410 make 1 percent; an empty file counts as 100, which avoids
  // dividing by zero.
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
  // A null result from the noise reduction is taken as a cancellation. The last call reports 100
  // percent if that is still due and gives a final chance to cancel before the controller is
  // touched.
  if (!frames || !goOn(total)) return Refuse(path, "the import was cancelled");
  return m_controller.AddClip(std::make_shared<QVAudioClip>(frames));
}

bool QVWAVImporter::GetFrameCount(const QVString& file, int64_t& frames, std::string& reason) {
  frames = 0;
  const std::shared_ptr<const QVAudioFrameSource> source =
      OpenFrames(file.GetUTF8String(), reason);
  if (source) frames = source->GetFrameCount();
  return source != nullptr;
}

std::shared_ptr<const QVAudioFrameSource> QVWAVImporter::OpenFrames(const std::string& path,
                                                                    std::string& reason) {
  // The file is shared because the source returned below goes on reading it after this function
  // and its local stream are gone.
  const std::shared_ptr<const QVRegularFile> file = QVRegularFile::Open(path, reason);
  if (!file) return nullptr;
  QVRegularFileStream stream(file);
  QVWAVLayout layout;
  if (!QVReadWAVLayout(&stream, layout, &reason)) return nullptr;
  QVSampleLayout format;
  if (!QVDescribeWAVSamples(layout, format, reason)) return nullptr;
  const uint64_t available = layout.streamSize - layout.dataOffset;
  // The smaller of the claimed and the present size counts, and the division below drops a partial
  // last frame: 1003 bytes of 4-byte frames give 250 frames.
  const uint64_t dataBytes = std::min<uint64_t>(layout.dataSize, available);
  const uint64_t frameBytes = static_cast<uint64_t>(format.channels) * format.bytesPerSample;
  const auto frames = static_cast<int64_t>(dataBytes / frameBytes);
  // Samples can be used directly only if all four properties match; 16-bit stereo at 48000 Hz, for
  // instance, goes through the converter.
  const bool clipFormat = format.channels == kQVAudioClipChannels &&
                          format.sampleRate == kQVAudioClipSampleRate &&
                          format.bytesPerSample * 8 == kQVAudioClipBitsPerSample &&
                          !format.isFloat;
  // Either way the clip reads the file as it plays, so a long recording (or a header that
  // claims one) takes no memory for its samples.
  if (clipFormat) return std::make_shared<QVWAVFileFrames>(file, layout.dataOffset, frames);
  return QVConvertedWAVFrames::Make(file, layout.dataOffset, frames, format, reason);
}

// Keeps the reason for GetFailure, logs it, and returns the -1 that Import passes on.
int QVWAVImporter::Refuse(const std::string& path, const std::string& reason) {
  m_failure = reason;
  QV_LOG("QVWAVImporter: '%s': %s", path.c_str(), reason.c_str());
  return -1;
}
