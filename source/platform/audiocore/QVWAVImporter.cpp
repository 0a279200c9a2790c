#include "QVWAVImporter.h"

#include "detail/QVWAVChunks.h"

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
