#include "tenareccore/project/QVTNProjectMediaLoader.h"

#include "model/utils/detail/QVTNManifestWriting.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFile.h"
#include "QVTNException.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"

#include <string>

namespace {

const char kCorrupt[] = "kQVTNExceptionMediaManifestFileCorrupt";

// The recording a clip plays: its media name with the track's name taken out.
int RecordingNumberOf(const QVString& name) {
  for (const char16_t* track : {u"presentation_video", u"presenter_video"}) {
    std::u16string text = name.GetUTF16String();
    const size_t at = text.find(track);
    if (at == std::u16string::npos) continue;
    text.erase(at, std::char_traits<char16_t>::length(track));
    return QVString(std::move(text)).GetIntValue();
  }
  QVTN_THROW(kCorrupt);
}

}  // namespace

QVTNProjectMediaLoader::QVTNProjectMediaLoader(const IQVTNContext& context) : m_context(context) {}

QVTNProjectMediaLoader::~QVTNProjectMediaLoader() = default;

void QVTNProjectMediaLoader::Load(const QVFile& file) {
  QVXMLDOMParser parser(file, QVXMLDOMParser::kEncodingUTF8);
  if (!parser.parse(m_document)) {
    QVTN_ASSERT_THROW("Parsing XML failed", "kQVTNExceptionMediaManifestFileParseError");
  }
  if (!m_document.getDocumentElement(m_root)) {
    QVTN_ASSERT_THROW("Root Node Doesn't Exist", kCorrupt);
  }
}

void QVTNProjectMediaLoader::ReadClips(QVTNClipEntryList& clips) const {
  QVXMLDOMNodeList children;
  if (!m_root.getChildNodes(children)) QVTN_ASSERT_THROW("attributes.item", kCorrupt);
  for (size_t i = 0; i < children.getLength(); ++i) {
    QVXMLElementNode child;
    if (!children.item(i, child)) QVTN_ASSERT_THROW("attributes.item", kCorrupt);
    QVXMLDOMNamedNodeMap attributes;
    if (!child.getAttributes(attributes)) {
      QVTN_ASSERT_THROW("m_root.getAttributes(attributes)", kCorrupt);
    }
    // Missing attributes read as 0 or empty text, which no clip kind accepts as a name.
    int from = 0;
    int to = 0;
    QVString userData;
    QVString name;
    QVTNUtils::ReadXMLNamedAttribute(attributes, "videoTimeFromMS", from);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "videoTimeToMS", to);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "userData", userData);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "name", name);

    // A clip plays a stretch of its media forwards: a span that runs backwards would take
    // time off the timeline's length.
    if (from < 0 || to < from) QVTN_THROW(kCorrupt);
    QVTNClipEntry clip;
    clip.videoTimeFromMS = from;
    clip.videoTimeToMS = to;
    if (userData == "kClipTypeBrandBegin") {
      clip.m_clipType = kClipTypeBrandBegin;
      clip.recordingNumber = -1;
    } else if (userData == "kClipTypeBrandEnd") {
      clip.m_clipType = kClipTypeBrandEnd;
      clip.recordingNumber = -1;
    } else if (userData == "kClipTypeRecording") {
      clip.m_clipType = kClipTypeRecording;
      clip.recordingNumber = RecordingNumberOf(name);
    } else {
      QVTN_THROW(kCorrupt);
    }
    clips.push_back(clip);
  }
}
