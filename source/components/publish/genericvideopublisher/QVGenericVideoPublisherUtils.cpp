/*
 * Forwards questions about a video file to the MP4 reader helpers and one switch to the MP4 ini
 * settings, and supplies two fixed length bounds; it keeps no state.
 */
#include "QVGenericVideoPublisherUtils.h"

#include "QVMP4IniConfigData.h"
#include "QVMP4ReaderUtils.h"

bool QVGenericVideoPublisherUtils::IsGlintSupportedVideo(const QVFile& file) {
  return QVMP4ReaderUtils::IsGlintSupportedVideo(file, nullptr);
}

void QVGenericVideoPublisherUtils::GetKeyFramePositions(const QVFile& file,
                                                        std::vector<unsigned>* positions) {
  QVMP4ReaderUtils::GetKeyFramePositions(file, positions);
}

// Nothing here enforces the two bounds; a caller compares a length with them itself.
double QVGenericVideoPublisherUtils::GetMinimumVideoDuration() { return 0.1; }

double QVGenericVideoPublisherUtils::GetMaximumVideoDuration() { return 30.0; }

bool QVGenericVideoPublisherUtils::DisableMouseEditing() {
  return QVMP4IniConfigData::Get().DisableMouseEditing();
}
