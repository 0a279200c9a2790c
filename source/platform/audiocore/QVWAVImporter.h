// Imports WAV files into clips of a QVAudioController: PCM of 8, 16, 24 or 32 bits or
// 32/64-bit floating point, any rate and channel count, converted to the clips' format;
// optionally noise-reduced. A file already in the clips' format (16-bit stereo at
// 44100 Hz) is not read in: its clip reads the file's samples as they are asked for.
#pragma once

#include "QVAudioCoreExport.h"
#include "QVAudioImporter.h"

#include <cstdint>

class IQVStream;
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
  // its header, gives -1 (logged). A data chunk that claims more than the file holds
  // gives the whole frames that are there.
  int Import(const QVString& file, int sampleRate) override;

  // Reads the chunks from the start of the stream up to the samples. False, with both
  // sizes 0, when the stream does not hold a WAVE file with a format and a data chunk.
  bool ReadHeader(IQVStream* stream);
  // Bytes before the first sample.
  uint64_t GetHeaderSize() const { return m_headerSize; }
  // Bytes after the samples the "data" chunk states (a pad byte, other chunks at the end);
  // 0 when the data chunk claims more than the file holds.
  uint64_t GetFooterSize() const { return m_footerSize; }

 private:
  // Kept for the import itself, which does not use them yet.
  [[maybe_unused]] QVAudioController& m_controller;
  [[maybe_unused]] IQVAudioImportCallback* m_callback;
  [[maybe_unused]] void* m_userData;
  [[maybe_unused]] bool m_noiseReduction;
  uint64_t m_headerSize = 0;
  uint64_t m_footerSize = 0;
};
