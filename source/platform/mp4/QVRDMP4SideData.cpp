/*
 * Builds the side-data path from the video's folder and base name.
 */
#include "QVRDMP4SideData.h"

QVPath QVRDMP4SideData::GetSideDataPath(const QVPath& videoFile) {
  QVPath path = videoFile.GetParentQVPath();
  path.Append(videoFile.GetBaseFileName() + QVString(".mousedata"));
  return path;
}
