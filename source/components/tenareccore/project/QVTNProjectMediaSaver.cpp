#include "tenareccore/project/QVTNProjectMediaSaver.h"

#include "model/utils/detail/QVTNManifestWriting.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVPath.h"
#include "QVPublicUtils.h"
#include "QVXMLDOMCreator.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <map>
#include <optional>
#include <string>

namespace {

const char kEncodeError[] = "kQVTNExceptionMediaManifestEncodeError";
const char kWriteError[] = "kQVTNExceptionMediaManifestFileWriteError";
const char kWriteCondition[] = "QVStreamUtil::CreateFileStreamWrite(WriteToFile)";

// One track's document: the root "clips" exists only when the project has the track.
struct TrackDocument {
  bool presenter;
  QVXMLDOMCreator creator;
  QVXMLCreatorNode root;
};

void CreateRoot(TrackDocument& track, const char* what) {
  track.root = QVTNXMLElementWriter(track.creator, "clips", what, kEncodeError).Node();
}

const char* ClipTypeName(QVTNClipType type) {
  switch (type) {
    case kClipTypeBrandBegin:
      return "kClipTypeBrandBegin";
    case kClipTypeBrandEnd:
      return "kClipTypeBrandEnd";
    default:
      return "kClipTypeRecording";
  }
}

// The formats the clip list on disk gives its camera recordings, by name; none when it
// cannot be read.
std::map<std::string, QVString> ListedFormats(const QVFile& list) {
  std::map<std::string, QVString> formats;
  if (!QVFileUtil::Exists(list.GetPathString())) return formats;
  QVXMLDOMParser parser(list, QVXMLDOMParser::kEncodingUTF8);
  QVXMLDocumentNode document;
  QVXMLElementNode root;
  QVXMLDOMNodeList clips;
  if (!parser.parse(document) || !document.getDocumentElement(root) ||
      !root.getElementsByTagName("clip", clips)) {
    return formats;
  }
  for (size_t i = 0; i < clips.getLength(); ++i) {
    QVXMLElementNode clip;
    QVXMLDOMNamedNodeMap attributes;
    if (!clips.item(i, clip) || !clip.getAttributes(attributes)) continue;
    QVString name;
    QVString format;
    QVTNUtils::ReadXMLNamedAttribute(attributes, "name", name);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "format", format);
    if (format == QVPublicUtils::TypeToExtension(kQVVideoResourceTypeMP4) ||
        format == QVPublicUtils::TypeToExtension(kQVVideoResourceTypeWMV)) {
      formats[name.GetUTF8String()] = format;
    }
  }
  return formats;
}

// The list on disk, read only when a recording's file is not there (most saves find every
// file, and a save follows every edit).
class ListedFormatsOnDemand {
 public:
  explicit ListedFormatsOnDemand(const QVFile& list) : m_list(list) {}
  const QVString* Find(const QVString& name) {
    if (!m_formats) m_formats = ListedFormats(m_list);
    const auto found = m_formats->find(name.GetUTF8String());
    return found == m_formats->end() ? nullptr : &found->second;
  }

 private:
  QVFile m_list;
  std::optional<std::map<std::string, QVString>> m_formats;
};

void AddClip(const IQVTNContext& context, TrackDocument& track, const QVTNClipEntry& clip,
             ListedFormatsOnDemand& listed) {
  QVString format;
  QVString name;
  QVString pathType;
  if (clip.m_clipType == kClipTypeRecording) {
    name = track.presenter ? "presenter_video" : "presentation_video";
    name.AppendNumber(clip.recordingNumber);
    pathType = "prjRelative";
    if (!track.presenter) {
      format = QVPublicUtils::TypeToExtension(kQVVideoResourceTypeRDMP4);
    } else {
      // A project recorded where the camera was captured as MP4 and saved where it is
      // captured as WMV (or the other way round) keeps naming the file it has; a file away
      // for now (a disk unplugged, a sync tool) keeps the format the list gave it, not the
      // capture settings', which would name a file the person never had.
      const QVPath file =
          QVTNUtils::GenerateRecordedPresenterFilePath(context, clip.recordingNumber);
      format = file.GetExtension();
      if (!QVFileUtil::Exists(file)) {
        if (const QVString* before = listed.Find(name)) format = *before;
      }
    }
  } else {
    const QVTNBrandingInfo& branding = context.GetBrandingInfo();
    const QVString& value = clip.m_clipType == kClipTypeBrandBegin
                                ? branding.m_beginBrandVideo.m_value
                                : branding.m_endBrandVideo.m_value;
    // The camera track shows nothing during branding; its clip only holds the place.
    format = track.presenter ? QVString("dummy")
                             : QVPublicUtils::TypeToExtension(kQVVideoResourceTypeMP4);
    if (QVTNUtils::IsCustomPath(value)) {
      name = value;
      pathType = "absolute";
    } else {
      name = QVTNUtils::GenerateBrandingVideoRelativePath(context, clip.m_clipType).GetPathString();
      pathType = "exeRelative";
    }
  }
  QVTNXMLElementWriter(track.creator, track.root, "clip", "Recording_entry", kEncodeError)
      .Int("videoTimeFromMS", clip.videoTimeFromMS)
      .Int("videoTimeToMS", clip.videoTimeToMS)
      .Text("userData", ClipTypeName(clip.m_clipType))
      .Text("format", format)
      .Path("name", name)
      .Text("pathType", pathType);
}

}  // namespace

QVTNProjectMediaSaver::QVTNProjectMediaSaver(const IQVTNContext& context) : m_context(context) {}

QVTNProjectMediaSaver::~QVTNProjectMediaSaver() = default;

void QVTNProjectMediaSaver::Save() {
  QVTNPendingFileWrites writes(m_context);
  AddToWrites(writes);
  writes.Commit();
}

void QVTNProjectMediaSaver::AddToWrites(QVTNPendingFileWrites& writes) {
  TrackDocument presenter{true, {}, {}};
  TrackDocument presentation{false, {}, {}};
  if (m_context.HasPresenter()) {
    CreateRoot(presenter, "kMVXMLClips-pPresenterRootNode");
  }
  if (m_context.HasPresentation()) {
    CreateRoot(presentation, "kMVXMLClips-pPresentationRootNode");
  }
  ListedFormatsOnDemand listed(m_context.GetPresenterFile());
  for (const QVTNClipEntry& clip : m_context.GetClipEntries()) {
    for (TrackDocument* track : {&presenter, &presentation}) {
      if (track->root.IsValid()) AddClip(m_context, *track, clip, listed);
    }
  }
  for (TrackDocument* track : {&presenter, &presentation}) {
    m_text = QVString();
    // A document without a root serializes to nothing: the file is left empty.
    if (track->root.IsValid() &&
        !track->creator.Serialize(this, QVXMLDOMCreator::kEncodingUTF8, 1)) {
      QVTN_ASSERT_THROW("QVXMLDOMCreator::Serialize", kEncodeError);
    }
    const QVFile& file =
        track->presenter ? m_context.GetPresenterFile() : m_context.GetPresentationFile();
    writes.Add(file, m_text, kWriteCondition, kWriteError);
  }
}

void QVTNProjectMediaSaver::SerializeCallback(const QVString& piece) { m_text += piece; }
