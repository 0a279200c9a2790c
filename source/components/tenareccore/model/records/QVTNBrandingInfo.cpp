/*
 * Works out which file to use for the branding background and the begin and end branding videos.
 * Each getter reads the configured value from the context, not from fields of this object, and
 * passes it with a generated relative path and an extension to one shared resolver. The resolver
 * tries the user's own file, then the installed assets, then the resources folder.
 */
#include "tenareccore/model/records/QVTNBrandingInfo.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVPublicUtils.h"

namespace {

// `value` itself when it names a file of the user's, else the installed theme file
// `relative` + `extension`.
QVPath ResolveBrandingFile(const QVString& value, const QVPath& relative,
                           const QVString& extension) {
  // A custom path is returned as it is, without checking that the file exists.
  if (QVTNUtils::IsCustomPath(value)) return QVPath(value);
  const QVString name = relative.GetPathString() + extension;
  QVPath assetsPath = QVPublicUtils::GetDvAssetsFolder();
  assetsPath.Append(name);
  if (QVFileUtil::Exists(assetsPath)) return assetsPath;
  gQVLogger.Log("Should not get here if you have the Assets installed");
  // This last fallback is returned unchecked, so a caller must be ready for a path with no file
  // behind it.
  QVPath resourcesPath = QVFileUtil::GetResourcesFolderPath();
  resourcesPath.Append(name);
  return resourcesPath;
}

QVString VideoExtension() { return QVString(".") + QVPublicUtils::TypeToExtension(3); }

}  // namespace

QVTNBrandingInfo::QVTNBrandingInfo() = default;
QVTNBrandingInfo::QVTNBrandingInfo(const QVTNBrandingInfo& other) = default;
QVTNBrandingInfo& QVTNBrandingInfo::operator=(const QVTNBrandingInfo& other) = default;
QVTNBrandingInfo::~QVTNBrandingInfo() = default;

QVPath QVTNBrandingInfo::GetBackgroundPath(const IQVTNContext& context) {
  return ResolveBrandingFile(context.GetBrandingInfo().m_background,
                             QVTNUtils::GenerateBackgroundRelativePath(context), ".png");
}

QVPath QVTNBrandingInfo::GetBeginBrandingVideoPath(const IQVTNContext& context) {
  // The video's on/off flag plays no part here; a path comes back for a switched-off clip too.
  return ResolveBrandingFile(context.GetBrandingInfo().m_beginBrandVideo.m_value,
                             QVTNUtils::GenerateBrandingVideoRelativePath(context, kClipTypeBrandBegin),
                             VideoExtension());
}

QVPath QVTNBrandingInfo::GetEndBrandingVideoPath(const IQVTNContext& context) {
  return ResolveBrandingFile(context.GetBrandingInfo().m_endBrandVideo.m_value,
                             QVTNUtils::GenerateBrandingVideoRelativePath(context, kClipTypeBrandEnd),
                             VideoExtension());
}
