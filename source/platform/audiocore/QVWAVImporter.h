// Imports WAV files into clips of a QVAudioController: PCM of 8, 16, 24 or 32 bits or
// 32/64-bit floating point, rates of 1000 to 768000 Hz, channel counts that mix down to
// stereo, converted to the clips' format; optionally noise-reduced. No file is read in: its
// clip reads the file's samples as they are asked for (converting those of another format
// as it reads them).
#pragma once

#include "QVAudioCoreExport.h"
#include "QVAudioImporter.h"

#include <cstdint>
#include <memory>
#include <string>

class IQVStream;
class QVAudioFrameSource;
class IQVAudioImportCallback;  // the library's own progress sink; the importer never calls it
class QVAudioController;

class QVAUDIOCORE_EXPORT QVWAVImporter : public QVAudioImporter {
 public:
  // `noiseReduction` asks for noise-reduced clips when importing.
  QVWAVImporter(QVAudioController& controller, IQVAudioImportCallback* callback, void* userData,
                bool noiseReduction);
  ~QVWAVImporter() override;
  QVWAVImporter(const QVWAVImporter&) = delete;
  QVWAVImporter& operator=(const QVWAVImporter&) = delete;

  // A file whose format chunk gives no rate, channels or sample size, or that ends inside
  // its header, gives -1 (logged, and the reason kept for GetFailure). So does a path that
  // names no regular file (a pipe is never waited on). A data chunk that claims more than
  // the file holds gives the whole frames that are there.
  int Import(const QVString& file, int sampleRate) override;
  // Why the last Import gave -1, in words ("it is not a WAVE file, ..."); empty after one
  // that succeeded.
  const std::string& GetFailure() const { return m_failure; }
  // The clips' frames an import of the file would give, without reading its samples;
  // false with the reason when it would give -1.
  static bool GetFrameCount(const QVString& file, int64_t& frames, std::string& reason);

  // Reads the chunks from the start of the stream up to the samples. False, with both
  // sizes 0, when the stream does not hold a WAVE file with a format and a data chunk.
  bool ReadHeader(IQVStream* stream);
  // Bytes before the first sample.
  uint64_t GetHeaderSize() const { return m_headerSize; }
  // Bytes after the samples the "data" chunk states (a pad byte, other chunks at the end);
  // 0 when the data chunk claims more than the file holds.
  uint64_t GetFooterSize() const { return m_footerSize; }

 private:
  QVAudioController& m_controller;
  [[maybe_unused]] IQVAudioImportCallback* m_callback;
  [[maybe_unused]] void* m_userData;
  bool m_noiseReduction;
  // The file's frames in the clips' format, read as they are asked for; null with the
  // reason when the file cannot be imported.
  static std::shared_ptr<const QVAudioFrameSource> OpenFrames(const std::string& path,
                                                              std::string& reason);
  int Refuse(const std::string& path, const std::string& reason);

  uint64_t m_headerSize = 0;
  uint64_t m_footerSize = 0;
  std::string m_failure;
};
