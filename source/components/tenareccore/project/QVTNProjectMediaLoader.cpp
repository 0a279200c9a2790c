#include "tenareccore/project/QVTNProjectMediaLoader.h"

#include "model/utils/detail/QVTNManifestWriting.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "QVAssert.h"
#include "QVFile.h"
#include "QVNumberText.h"
#include "QVTNException.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

const char kCorrupt[] = "kQVTNExceptionMediaManifestFileCorrupt";

// A damaged manifest is named with what is wrong in it: the person reads which file of the
// project to look at, not only that one is damaged. `assertion`, when given, is reported as
// the program's own assertion first.
[[noreturn]] void Damaged(const QVString& manifest, const char* key, const std::string& why,
                          const char* assertion = nullptr) {
  if (assertion != nullptr) QVAssertFailed(assertion, __FILE__, __LINE__);
  QVTNException damaged(key, __FILE__, __LINE__);
  damaged.SetDetail(QVString(("The media manifest " + manifest.GetUTF8String() +
                              " is damaged: " + why + ".")
                                 .c_str()));
  throw damaged;
}

// A clip's attribute, read by its row of the clip list `manifest`.
std::string TextOf(const QVString& manifest, const QVXMLDOMNamedNodeMap& attributes,
                   const char* name) {
  QVTNRowToRead(QVFile(manifest).GetFileName().GetUTF8String(), std::string("clips/clip@") + name);
  QVString text;
  QVTNUtils::ReadXMLNamedAttribute(attributes, name, text);
  return text.GetUTF8String();
}

// The recording a clip plays: its media name with the track's name taken out.
int RecordingNumberOf(const QVString& manifest, const std::string& clipText,
                      const QVString& name) {
  for (const char16_t* track : {u"presentation_video", u"presenter_video"}) {
    std::u16string text = name.GetUTF16String();
    const size_t at = text.find(track);
    if (at == std::u16string::npos) continue;
    text.erase(at, std::char_traits<char16_t>::length(track));
    int64_t number = 0;
    if (at == 0 && QVReadWholeNumber(QVString(std::move(text)).GetUTF8String(), 0,
                                     std::numeric_limits<int32_t>::max(), number)) {
      return static_cast<int>(number);
    }
    break;
  }
  Damaged(manifest, kCorrupt,
          clipText + " plays \"" + name.GetUTF8String() + "\", which is no recording");
}

}  // namespace

QVTNProjectMediaLoader::QVTNProjectMediaLoader(const IQVTNContext& context) : m_context(context) {}

QVTNProjectMediaLoader::~QVTNProjectMediaLoader() = default;

void QVTNProjectMediaLoader::Load(const QVFile& file) {
  m_file = file.GetPathString();
  QVXMLDOMParser parser(file, QVXMLDOMParser::kEncodingUTF8);
  if (!parser.parse(m_document)) {
    const std::string why = parser.GetErrorText().GetUTF8String();
    Damaged(m_file, "kQVTNExceptionMediaManifestFileParseError",
            why.empty() ? "it cannot be read as XML" : why, "Parsing XML failed");
  }
  if (!m_document.getDocumentElement(m_root)) {
    Damaged(m_file, kCorrupt, "it has no root element", "Root Node Doesn't Exist");
  }
}

void QVTNProjectMediaLoader::ReadClips(QVTNClipEntryList& clips) const {
  QVXMLDOMNodeList children;
  if (!m_root.getChildNodes(children)) {
    Damaged(m_file, kCorrupt, "its clips cannot be read", "attributes.item");
  }
  for (size_t i = 0; i < children.getLength(); ++i) {
    const std::string clipText = "clip " + std::to_string(i + 1);
    QVXMLElementNode child;
    if (!children.item(i, child)) {
      Damaged(m_file, kCorrupt, clipText + " cannot be read", "attributes.item");
    }
    QVXMLDOMNamedNodeMap attributes;
    if (!child.getAttributes(attributes)) {
      Damaged(m_file, kCorrupt, clipText + " has no attributes",
              "m_root.getAttributes(attributes)");
    }
    // Missing attributes read as 0 or empty text, which no clip kind accepts as a name. A
    // time is whole milliseconds, written as digits alone.
    const std::string fileName = QVFile(m_file).GetFileName().GetUTF8String();
    const auto timeOf = [&](const char* attribute) {
      int64_t ms = 0;
      const std::string text = TextOf(m_file, attributes, attribute);
      const QVTNOutsideValue& row =
          QVTNRowToRead(fileName, std::string("clips/clip@") + attribute);
      if (text.empty() || QVTNReadOutsideNumber(row, text, {}, ms)) return static_cast<int>(ms);
      int64_t low = 0;
      int64_t high = 0;
      QVTNOutsideRange(row, {}, low, high);
      Damaged(m_file, kCorrupt,
              clipText + "'s " + attribute + " \"" + text +
                  "\" is not a whole number of milliseconds from " + std::to_string(low) +
                  " to " + std::to_string(high));
    };
    const int from = timeOf("videoTimeFromMS");
    const int to = timeOf("videoTimeToMS");
    const QVString userData(TextOf(m_file, attributes, "userData"));
    const QVString name(TextOf(m_file, attributes, "name"));

    // A clip plays a stretch of its media forwards: a span that runs backwards would take
    // time off the timeline's length.
    if (from < 0 || to < from) {
      Damaged(m_file, kCorrupt,
              clipText + " plays from " + std::to_string(from) + " ms to " + std::to_string(to) +
                  " ms of its media, which runs backwards");
    }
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
      clip.recordingNumber = RecordingNumberOf(m_file, clipText, name);
    } else {
      Damaged(m_file, kCorrupt,
              clipText + " is of the unknown kind \"" + userData.GetUTF8String() + "\"");
    }
    clips.push_back(clip);
  }
}
