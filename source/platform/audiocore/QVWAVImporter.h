// Imports WAV files into clips of a QVAudioController. What the core asks of it so far:
// where the samples of a file start and how many bytes follow them.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>

class IQVStream;
class IQVAudioImportCallback;  // progress of an import; none is needed to read a header
class QVAudioController;

class QVAUDIOCORE_EXPORT QVWAVImporter {
 public:
  // `noiseReduction` asks for noise-reduced clips when importing.
  QVWAVImporter(QVAudioController& controller, IQVAudioImportCallback* callback, void* userData,
                bool noiseReduction);
  ~QVWAVImporter();
  QVWAVImporter(const QVWAVImporter&) = delete;
  QVWAVImporter& operator=(const QVWAVImporter&) = delete;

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
