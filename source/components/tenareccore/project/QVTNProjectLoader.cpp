#include "tenareccore/project/QVTNProjectLoader.h"

#include "model/utils/detail/QVTNManifestWriting.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNDrawnText.h"
#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/project/QVTNProjectMediaLoader.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "QVFileSetReplace.h"
#include "QVFileUtil.h"
#include "QVMP4ReaderUtils.h"
#include "QVNumberText.h"
#include "QVPath.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"
#include "QVWAVImporter.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const char kCorrupt[] = "kQVTNExceptionManifestFileCorrupt";

// Raises "corrupt" with the detail that names what is wrong; `line` is the caller's.
[[noreturn]] void ThrowCorrupt(const std::string& detail, int line) {
  QVTNException corrupt(kCorrupt, __FILE__, line);
  corrupt.SetDetail(QVString(detail.c_str()));
  throw corrupt;
}

// A track's media manifest source and the one file name the system writes for it. A
// source naming any other file would make the next save overwrite that file.
struct VideoSource {
  const char* attribute;
  const char* ownName;
};

const VideoSource kPresentationSource{"presentationVideoSource", "presentation_video.xml"};
const VideoSource kPresenterSource{"presenterVideoSource", "presenter_video.xml"};

// How many attributes an entry of a container must have.
struct AttributeCount {
  int count;     // -1: not checked
  bool atLeast;  // `count` or more, rather than exactly `count`
  const char* failure;
};

const AttributeCount kUnchecked{-1, false, ""};

// Calls `read` with every child of the root named `name`, in document order.
template <class Read>
void ForEachChildNamed(const QVXMLElementNode& root, const char* name, Read read) {
  QVXMLDOMNodeList children;
  if (!root.getChildNodes(children)) QVTN_ASSERT_THROW("childNodeList", kCorrupt);
  for (size_t i = 0; i < children.getLength(); ++i) {
    QVXMLElementNode child;
    if (!children.item(i, child)) QVTN_ASSERT_THROW("attributes.item", kCorrupt);
    if (child.getNodeName() == name) read(child);
  }
}

QVXMLDOMNamedNodeMap AttributesOf(const QVXMLElementNode& element) {
  QVXMLDOMNamedNodeMap attributes;
  if (!element.getAttributes(attributes)) {
    QVTN_ASSERT_THROW("root.getAttributes(attributes)", kCorrupt);
  }
  return attributes;
}

// Calls `read` with the attribute map of every root child named `element`.
template <class Read>
void ForEachElement(const QVXMLElementNode& root, const char* element, Read read) {
  ForEachChildNamed(root, element,
                    [&](const QVXMLElementNode& child) { read(AttributesOf(child)); });
}

// Calls `read` with the attribute map of every entry, whatever its name, of every root
// child named `container`, after checking its attribute count.
template <class Read>
void ForEachEntry(const QVXMLElementNode& root, const char* container, const char* listFailure,
                  const AttributeCount& expected, Read read) {
  ForEachChildNamed(root, container, [&](const QVXMLElementNode& child) {
    QVXMLDOMNodeList entries;
    if (!child.getChildNodes(entries)) QVTN_ASSERT_THROW(listFailure, kCorrupt);
    for (size_t j = 0; j < entries.getLength(); ++j) {
      QVXMLElementNode entry;
      if (!entries.item(j, entry)) QVTN_ASSERT_THROW("attributes.item", kCorrupt);
      const QVXMLDOMNamedNodeMap attributes = AttributesOf(entry);
      const size_t count = attributes.getLength();
      if (expected.count >= 0) {
        const size_t want = static_cast<size_t>(expected.count);
        if (expected.atLeast ? count < want : count != want) {
          QVTN_ASSERT_THROW(expected.failure, kCorrupt);
        }
      }
      read(attributes);
    }
  });
}

// An element of the manifest whose attributes are read: its map, its name as the rows of
// the manifest (QVTNProjectFileValues) have it, and the words a refusal names it with.
struct Entry {
  const QVXMLDOMNamedNodeMap& map;
  const char* path;   // "lecture_data", "trims/trim_entry", ...
  const char* words;  // "project", "trim", ...
};

const char kManifestName[] = "tnmanifest.xml";
const int64_t kLargestInt = std::numeric_limits<int32_t>::max();

// The row of the element's attribute, which every read below goes by (and reports).
const QVTNOutsideValue& RowOf(const Entry& entry, const char* name) {
  return QVTNRowToRead(kManifestName, std::string(entry.path) + "@" + name);
}

QVString AttributeText(const QVXMLDOMNamedNodeMap& map, const char* name) {
  QVString value;
  QVTNUtils::ReadXMLNamedAttribute(map, name, value);
  return value;
}

QVString TextOf(const Entry& entry, const char* name) {
  RowOf(entry, name);
  return AttributeText(entry.map, name);
}

// A switch as the writer writes it: "true" is on, anything else off; absent keeps `held`.
bool BoolOf(const Entry& entry, const char* name, bool held) {
  RowOf(entry, name);
  QVTNUtils::ReadXMLNamedAttribute(entry.map, name, held);
  return held;
}

// A whole number of an entry (or of the project) in its row's range, read strictly
// (QVReadWholeNumber); absent or empty reads as 0, as the format leaves such attributes
// without a default. Anything else raises "corrupt", naming the entry, the attribute and the
// value as the file has it.
int64_t NumberOf(const Entry& entry, const char* name, const QVTNTalkBounds& talk = {}) {
  const QVTNOutsideValue& row = RowOf(entry, name);
  const std::string text = AttributeText(entry.map, name).GetUTF8String();
  int64_t value = 0;
  if (text.empty() || QVTNReadOutsideNumber(row, text, talk, value)) return value;
  ThrowCorrupt("The " + std::string(entry.words) + "'s " + name + " \"" + text + "\" is not " +
                   QVTNOutsideRangeText(row, talk) + ".",
               __LINE__);
}

int IntOf(const Entry& entry, const char* name, const QVTNTalkBounds& talk = {}) {
  return static_cast<int>(NumberOf(entry, name, talk));
}

// A real as the writer writes it (fixed point, finite) in its row's range; absent or empty
// reads as 0.
double RealOf(const Entry& entry, const char* name) {
  const QVTNOutsideValue& row = RowOf(entry, name);
  const std::string text = AttributeText(entry.map, name).GetUTF8String();
  double value = 0;
  if (text.empty() || QVTNReadOutsideReal(row, text, {}, value)) return value;
  ThrowCorrupt("The " + std::string(entry.words) + "'s " + name + " \"" + text + "\" is not " +
                   QVTNOutsideRangeText(row, {}) + ".",
               __LINE__);
}

// A branding attribute the file must have.
QVString RequiredText(const Entry& entry, const char* name) {
  RowOf(entry, name);
  QVXMLAttributeNode attribute;
  if (!entry.map.getNamedItem(name, attribute) || !attribute.IsValid()) {
    QVTN_ASSERT_THROW("attributes.item", kCorrupt);
  }
  return attribute.getNodeValue();
}

bool RequiredBool(const Entry& entry, const char* name) {
  return RequiredText(entry, name) == "true";
}

Entry RootOf(const QVXMLDOMNamedNodeMap& map) { return {map, "lecture_data", "project"}; }

// The root's "duration" in ms: absent or empty is 0; anything but the digits of a value up to
// the largest signed 32-bit one (what the writer writes) raises "corrupt", naming the value,
// and so does a length past the longest talk.
unsigned DurationOf(const QVXMLDOMNamedNodeMap& map) {
  const Entry root = RootOf(map);
  const std::string text = TextOf(root, "duration").GetUTF8String();
  if (text.empty()) return 0;
  int64_t value = 0;
  if (!QVReadWholeNumber(text, 0, kLargestInt, value)) {
    ThrowCorrupt("The project's duration \"" + text + "\" is not a whole number of milliseconds.",
                 __LINE__);
  }
  if (!QVTNReadOutsideNumber(RowOf(root, "duration"), text, {}, value)) {
    ThrowCorrupt("The project's duration " + text + " ms is longer than the longest talk (" +
                     std::to_string(kQVTNLongestTalkMS) + " ms).",
                 __LINE__);
  }
  return static_cast<unsigned>(value);
}

std::string LongestTalkText() {
  return "outside the talk (0 to " + std::to_string(kQVTNLongestTalkMS) + " ms)";
}

// An entry's start and length (attributes `start` and `duration`): each in its row's range,
// and the entry ending inside the talk; otherwise "corrupt", naming both.
std::pair<int, int> TalkSpanOf(const Entry& entry, const char* start, const char* duration) {
  const int from = IntOf(entry, start);
  const int length = IntOf(entry, duration);
  if (QVTNIsTalkSpan(from, length)) return {from, length};
  ThrowCorrupt("The " + std::string(entry.words) + " starting at " + std::to_string(from) +
                   " ms lasts \"" + AttributeText(entry.map, duration).GetUTF8String() +
                   "\" ms (" + duration + "): it ends " + LongestTalkText() + ".",
               __LINE__);
}

// A text of an entry that frames show (`name`, of the entry starting at `startMS`): one
// longer than a frame draws raises "corrupt", naming the entry and the text's length.
QVString DrawnTextOf(const Entry& entry, int startMS, const char* name) {
  QVString text = TextOf(entry, name);
  const std::string problem = QVTNDrawnTextProblem(text);
  if (problem.empty()) return text;
  ThrowCorrupt("The " + std::string(entry.words) + " starting at " + std::to_string(startMS) +
                   " ms " + problem + " (" + name + ").",
               __LINE__);
}

// A switch-over's time, stored as a real: its whole milliseconds, in the talk.
int SwitchOverTimeOf(const QVXMLDOMNamedNodeMap& map) {
  const Entry entry{map, "switchovers/switch_over_entry", "switch-over"};
  const QVTNOutsideValue& row = RowOf(entry, "time");
  const std::string text = AttributeText(map, "time").GetUTF8String();
  double time = 0;
  if (text.empty()) return 0;
  if (!QVReadFixedPointNumber(text, time)) {
    ThrowCorrupt("The switch-over's time \"" + text +
                     "\" is not a number written with digits and a decimal point.",
                 __LINE__);
  }
  if (QVTNReadOutsideReal(row, text, {}, time)) return static_cast<int>(time);
  ThrowCorrupt("The switch-over's time \"" + text + "\" ms is " + LongestTalkText() + ".",
               __LINE__);
}

// An annotation's time and length in 100 ns units, held to the same talk.
void RequireAnnotationInTalk(uint64_t timestampNS100, uint64_t durationNS100) {
  const uint64_t longest = static_cast<uint64_t>(kQVTNLongestTalkMS) * 10000;
  if (timestampNS100 <= longest && durationNS100 <= longest - timestampNS100) return;
  ThrowCorrupt("The annotation at " + std::to_string(timestampNS100) + " (100 ns) lasting " +
                   std::to_string(durationNS100) + " (100 ns) ends " + LongestTalkText() + ".",
               __LINE__);
}

}  // namespace

QVTNProjectLoader::QVTNProjectLoader(const IQVTNContext& context) : m_context(context) {}

QVTNProjectLoader::~QVTNProjectLoader() = default;

void QVTNProjectLoader::Load() {
  const QVFile& manifest = m_context.GetProjectManifestFile();
  std::vector<QVString> saveFiles = QVTNProjectSaveFileNames(m_context);
  const QVPath commitFile = QVTNProjectSaveCommitFile(m_context);
  // A save that ended after its commit is finished first, so the files read below are
  // all of one save; if it cannot be finished they may be a mix, which is not read.
  if (!QVFileSetReplace::CompletePending(commitFile, saveFiles)) {
    QVTN_THROW("kQVTNExceptionManifestFileWriteError");
  }
  if (!manifest.Exists()) QVTN_THROW("kQVTNWrongProject");
  saveFiles.push_back(commitFile.GetFileName());
  QVStreamUtil::RemoveStaleReplaceTemporaries(manifest.GetParent().GetPath(), saveFiles);
  QVXMLDOMParser parser(manifest, QVXMLDOMParser::kEncodingUTF8);
  if (!parser.parse(m_document)) {
    QVTN_ASSERT_THROW("Parsing XML failed", "kQVTNExceptionManifestFileParseError");
  }
  if (!m_document.getDocumentElement(m_root)) {
    QVTN_ASSERT_THROW("Root Node Doesn't Exist", kCorrupt);
  }
  if (!m_root.getAttributes(m_attributes)) {
    QVTN_ASSERT_THROW("root.getAttributes(attributes)", kCorrupt);
  }
  for (const VideoSource& track : {kPresentationSource, kPresenterSource}) {
    const QVString source = TextOf(RootOf(m_attributes), track.attribute);
    if (!source.IsEmpty() && source != track.ownName) {
      ThrowCorrupt("The project's " + std::string(track.attribute) + " \"" +
                       source.GetUTF8String() + "\" is not " + track.ownName + ".",
                   __LINE__);
    }
  }
  DurationOf(m_attributes);
}

void QVTNProjectLoader::RemoveLeftOverWrites() const {
  const QVPath projectFolder = m_context.GetProjectFolder().GetPath();
  QVStreamUtil::RemoveStaleReplaceTemporaries(projectFolder, {QVString("ClosedCaption.txt")});
  const std::string prefix = "presentation_video";
  std::error_code error;
  for (std::filesystem::directory_iterator entry(QVPath(projectFolder).Append("mt").GetFSPath(),
                                                 error),
       end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::error_code notFolder;
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() ||
        name.find_first_not_of("0123456789", prefix.size()) != std::string::npos ||
        !entry->is_directory(notFolder)) {
      continue;
    }
    QVStreamUtil::RemoveStaleReplaceTemporaries(QVPath(entry->path()),
                                                {QVString("NoiseReduced-SubAudioData.wav")});
  }
}

unsigned QVTNProjectLoader::ReadDurationMS() const { return DurationOf(m_attributes); }

unsigned QVTNProjectLoader::ReadPlayheadMS() const {
  return static_cast<unsigned>(IntOf(RootOf(m_attributes), "playhead"));
}

namespace {

QVUINTSize SizeOf(const QVXMLDOMNamedNodeMap& map, const char* width, const char* height) {
  return QVUINTSize(static_cast<unsigned>(IntOf(RootOf(map), width)),
                    static_cast<unsigned>(IntOf(RootOf(map), height)));
}

}  // namespace

QVUINTSize QVTNProjectLoader::ReadVideoSize() const {
  return SizeOf(m_attributes, "videoWidth", "videoHeight");
}

QVUINTSize QVTNProjectLoader::ReadPresentationVideoSize() const {
  return SizeOf(m_attributes, "presentationVideoWidth", "presentationVideoHeight");
}

QVUINTSize QVTNProjectLoader::ReadPresenterVideoSize() const {
  return SizeOf(m_attributes, "presenterVideoWidth", "presenterVideoHeight");
}

bool QVTNProjectLoader::HasPresentationVideoSource() const {
  return !TextOf(RootOf(m_attributes), kPresentationSource.attribute).IsEmpty();
}

bool QVTNProjectLoader::HasPresenterVideoSource() const {
  return !TextOf(RootOf(m_attributes), kPresenterSource.attribute).IsEmpty();
}

QVFile QVTNProjectLoader::ReadPresentationVideoSource() const {
  return ReadVideoSource(kPresentationSource.attribute, kPresentationSource.ownName);
}

QVFile QVTNProjectLoader::ReadPresenterVideoSource() const {
  return ReadVideoSource(kPresenterSource.attribute, kPresenterSource.ownName);
}

QVFile QVTNProjectLoader::ReadVideoSource(const char* attribute, const char* ownName) const {
  const QVString source = TextOf(RootOf(m_attributes), attribute);
  if (source != ownName) QVTN_THROW(kCorrupt);
  return QVFile(m_context.GetProjectFolder(), source);
}

void QVTNProjectLoader::ReadTriggers(QVTNTriggerEntrySet& triggers) const {
  triggers.clear();
  ForEachEntry(m_root, "triggers", "triggerList",
               {3, false, "triggers should have only three attributes"},
               [&](const QVXMLDOMNamedNodeMap& map) {
                 const Entry trigger{map, "triggers/trigger", "trigger"};
                 QVTNTriggerEntry entry;
                 entry.time = IntOf(trigger, "time");
                 entry.name = TextOf(trigger, "name");
                 entry.type = IntOf(trigger, "type");
                 triggers.insert(entry);
               });
}

void QVTNProjectLoader::ReadSwitchOvers(QVTNSwitchOverEntrySet& switchOvers) const {
  switchOvers.clear();
  ForEachEntry(m_root, "switchovers", "childNodeList",
               {2, false, "switchOver should have only two attributes"},
               [&](const QVXMLDOMNamedNodeMap& map) {
                 // The time is stored as a real; its whole milliseconds are the value.
                 switchOvers.insert(QVTNSwitchOverEntry(
                     // A layout the renderer knows; any other fails every frame.
                     static_cast<QVTNSwitchOverEntryType>(
                         IntOf({map, "switchovers/switch_over_entry", "switch-over"}, "type")),
                     SwitchOverTimeOf(map)));
               });
}

void QVTNProjectLoader::ReadTrims(QVTNTrimEntrySet& trims) const {
  trims.clear();
  ForEachEntry(m_root, "trims", "childNodeList", {2, false, "trim should have only two attributes"},
               [&](const QVXMLDOMNamedNodeMap& map) {
                 const auto [start, duration] = TalkSpanOf(
                     {map, "trims/trim_entry", "trim"}, "startTimeMS", "durationMS");
                 // A trim cuts time the project has: one past its end would cut more than
                 // the talk holds.
                 const int64_t projectMS = DurationOf(m_attributes);
                 if (static_cast<int64_t>(start) + duration > projectMS) {
                   ThrowCorrupt("The trim from " + std::to_string(start) + " ms lasting " +
                                    std::to_string(duration) +
                                    " ms ends past the project's end (" +
                                    std::to_string(projectMS) + " ms).",
                                __LINE__);
                 }
                 trims.insert(QVTNTrimEntry(start, duration));
               });
}

void QVTNProjectLoader::ReadPanZooms(const QVString& elementName,
                                     QVTNPanZoomEntrySet& panZooms) const {
  panZooms.clear();
  const std::string name = elementName.GetUTF8String();
  const std::string path = name + "/pan_zooms_entry";
  ForEachEntry(m_root, name.c_str(), "childNodeList",
               {5, false, "pan zoom entries should have only five attributes"},
               [&](const QVXMLDOMNamedNodeMap& map) {
                 // The speed names one of the zoom's durations; any other would give the
                 // zoom a length of its own, past the talk or before the key.
                 // The pan point and the zoom keep the window in the picture.
                 const Entry key{map, path.c_str(), "pan-zoom key"};
                 panZooms.insert(QVTNPanZoomEntry(
                     IntOf(key, "time"), static_cast<QVTNPanZoomSpeed>(IntOf(key, "speed")),
                     RealOf(key, "x"), RealOf(key, "y"), RealOf(key, "zoom")));
               });
}

void QVTNProjectLoader::ReadLowerThirds(QVTNGenericTextEntrySet& lowerThirds) const {
  lowerThirds.clear();
  ForEachEntry(m_root, "lower_thirds", "childNodeList", kUnchecked,
               [&](const QVXMLDOMNamedNodeMap& map) {
                 const Entry third{map, "lower_thirds/lower_third_entry", "lower third"};
                 QVTNGenericTextEntry entry;
                 std::tie(entry.startTimeMS, entry.durationMS) =
                     TalkSpanOf(third, "startTimeMS", "durationMS");
                 RequireStartInProject("lower third", entry.startTimeMS, 0);
                 entry.m_textStrings = {DrawnTextOf(third, entry.startTimeMS, "title_text"),
                                        DrawnTextOf(third, entry.startTimeMS, "sub_title_text")};
                 entry.position = 5;
                 entry.recordingNumber = -1;
                 lowerThirds.insert(entry);
               });
}

void QVTNProjectLoader::ReadTitleTexts(QVTNGenericTextEntrySet& titleTexts) const {
  titleTexts.clear();
  // With the opening clip off, titles keep their times on the timeline that has it, so that
  // they stand over what they stood over when it is switched on again: they may lie up to
  // its length past the project's end.
  QVTNBrandingInfo branding;
  ReadBrandingInfo(branding);
  const unsigned openingClipMS = branding.m_beginBrandVideo.m_durationMS;
  ForEachEntry(m_root, "title_texts", "childNodeList", kUnchecked,
               [&](const QVXMLDOMNamedNodeMap& map) {
                 const Entry title{map, "title_texts/title_text_entry", "title"};
                 QVTNGenericTextEntry entry;
                 std::tie(entry.startTimeMS, entry.durationMS) =
                     TalkSpanOf(title, "startTimeMS", "durationMS");
                 RequireStartInProject("title", entry.startTimeMS, openingClipMS);
                 entry.m_textStrings = {DrawnTextOf(title, entry.startTimeMS, "title_text")};
                 entry.position = IntOf(title, "position");
                 entry.recordingNumber = -1;
                 titleTexts.insert(entry);
               });
}

// A text shown from a time past the project's end (and past `allowanceMS` more) would never
// be seen, nor could the person reach it to remove it.
void QVTNProjectLoader::RequireStartInProject(const char* entry, int startMS,
                                              unsigned allowanceMS) const {
  const unsigned projectMS = DurationOf(m_attributes);
  if (static_cast<uint64_t>(startMS) <= uint64_t{projectMS} + allowanceMS) return;
  ThrowCorrupt("The " + std::string(entry) + " at " + std::to_string(startMS) +
                   " ms starts past the project's end (" + std::to_string(projectMS) + " ms).",
               __LINE__);
}

void QVTNProjectLoader::ReadAnnotations(QVTNAnnotationManager& annotations) const {
  annotations.clear();
  ForEachEntry(
      m_root, "annotations", "childNodeList", {6, true, "Annotation should have only 6 attributes"},
      [&](const QVXMLDOMNamedNodeMap& map) {
        const Entry entry{map, "annotations/annotation_entry", "annotation"};
        const QVRect rectangle(
            RealOf(entry, "annotation_left"), RealOf(entry, "annotation_top"),
            RealOf(entry, "annotation_right"), RealOf(entry, "annotation_bottom"));
        const auto timestamp = static_cast<uint64_t>(NumberOf(entry, "annotation_timestamp"));
        const auto duration = static_cast<uint64_t>(NumberOf(entry, "annotation_duration"));
        RequireAnnotationInTalk(timestamp, duration);
        annotations.push_back(QVTNAnnotation(
            rectangle, timestamp, duration,
            static_cast<QVTNAnnotationDirection>(IntOf(entry, "annotation_direction"))));
      });
}

namespace {

void RequireBrandingLength(const char* clip, int durationMS) {
  if (QVTNIsTalkTime(durationMS)) return;
  ThrowCorrupt("The " + std::string(clip) + " clip's length " + std::to_string(durationMS) +
                   " ms is " + LongestTalkText() + ".",
               __LINE__);
}

}  // namespace

void QVTNProjectLoader::ReadBrandingInfo(QVTNBrandingInfo& branding) const {
  ForEachElement(m_root, "branding_info", [&](const QVXMLDOMNamedNodeMap& map) {
    const Entry entry{map, "branding_info", "branding"};
    branding.m_backgroundON = BoolOf(entry, "backgroundON", branding.m_backgroundON);
    RowOf(entry, "background");
    QVTNUtils::ReadXMLNamedAttribute(map, "background", branding.m_background);
    branding.m_rightBrandIcon = QVFile(RequiredText(entry, "rightBrandIcon"));
    branding.m_rightBrandIconON = RequiredBool(entry, "rightBrandIconON");
    branding.m_leftBrandIcon = QVFile(RequiredText(entry, "leftBrandIcon"));
    branding.m_leftBrandIconON = RequiredBool(entry, "leftBrandIconON");
    // An absent length keeps the record's.
    const auto lengthOf = [&](const char* name, unsigned held) {
      if (TextOf(entry, name).IsEmpty()) return static_cast<int>(held);
      return IntOf(entry, name);
    };
    int durationMS = lengthOf("endBrandVideoDurationMS", branding.m_endBrandVideo.m_durationMS);
    RequireBrandingLength("closing", durationMS);
    branding.m_endBrandVideo.m_durationMS = static_cast<unsigned>(durationMS);
    branding.m_endBrandVideo.m_value = RequiredText(entry, "endBrandVideo");
    branding.m_endBrandVideo.m_on = RequiredBool(entry, "endBrandVideoON");
    durationMS = lengthOf("beginBrandVideoDurationMS", branding.m_beginBrandVideo.m_durationMS);
    RequireBrandingLength("opening", durationMS);
    branding.m_beginBrandVideo.m_durationMS = static_cast<unsigned>(durationMS);
    branding.m_beginBrandVideo.m_value = RequiredText(entry, "beginBrandVideo");
    branding.m_beginBrandVideo.m_on = RequiredBool(entry, "beginBrandVideoON");
  });
}

void QVTNProjectLoader::ReadClosedCaption(bool& enabled, bool& generated) const {
  ForEachElement(m_root, "closed_caption", [&](const QVXMLDOMNamedNodeMap& map) {
    const Entry entry{map, "closed_caption", "closed caption"};
    enabled = BoolOf(entry, "ccstate", enabled);
    generated = BoolOf(entry, "ccgenerated", generated);
  });
}

void QVTNProjectLoader::RaiseNamingDamagedFile(const QVTNException& raised,
                                               const QVFile& file) {
  const std::string reason = raised.GetReason().GetUTF8String();
  const bool damaged = reason == kCorrupt || reason == "kQVTNExceptionManifestFileParseError" ||
                       reason == "kQVTNExceptionMediaManifestFileCorrupt" ||
                       reason == "kQVTNExceptionMediaManifestFileParseError";
  const std::string named = "The damaged file: '" + file.GetPath().GetUTF8Path() + "'.";
  if (!damaged || raised.GetDetail().GetUTF8String().rfind(named, 0) == 0) throw raised;
  QVTNException naming(raised);
  std::string detail = named;
  if (!raised.GetDetail().IsEmpty()) detail += " " + raised.GetDetail().GetUTF8String();
  naming.SetDetail(QVString(detail.c_str()));
  throw naming;
}

void QVTNProjectLoader::ReadClips(QVTNClipEntryList& clips) const {
  clips.clear();
  std::map<int, int64_t> recordingMS;
  const QVFile* manifest = nullptr;
  if (m_context.HasPresentation()) {
    manifest = &m_context.GetPresentationFile();
  } else if (m_context.HasPresenter()) {
    manifest = &m_context.GetPresenterFile();
  }
  if (manifest != nullptr) {
    QVTNProjectMediaLoader media(m_context);
    try {
      media.Load(*manifest);
      media.ReadClips(clips);
      RequireClipsWithinMedia(clips, *manifest, recordingMS);
    } catch (const QVTNException& e) {
      RaiseNamingDamagedFile(e, *manifest);
    }
  }
  // The camera's manifest, when the screen's gave the clips, is played by the preview and
  // the publish all the same: its spans answer to the media too.
  if (m_context.HasPresentation() && m_context.HasPresenter() &&
      QVFileUtil::Exists(m_context.GetPresenterFile().GetPath())) {
    QVTNClipEntryList cameraClips;
    QVTNProjectMediaLoader media(m_context);
    try {
      media.Load(m_context.GetPresenterFile());
      media.ReadClips(cameraClips);
      RequireClipsWithinMedia(cameraClips, m_context.GetPresenterFile(), recordingMS);
    } catch (const QVTNException& e) {
      RaiseNamingDamagedFile(e, m_context.GetPresenterFile());
    }
  }
  // The project's duration is the manifest's.
  try {
    const auto duration = DurationOf(m_attributes);
    if (manifest == nullptr && duration > 0) {
      // Neither track is named (a damaged attribute reads as none): the time would publish
      // as background without a picture or a sound of the talk.
      ThrowCorrupt("The project lasts " + std::to_string(duration) +
                       " ms but names no recording: neither presentationVideoSource nor "
                       "presenterVideoSource gives a media manifest.",
                   __LINE__);
    }
    RequireDurationWithinClips(clips);
  } catch (const QVTNException& e) {
    RaiseNamingDamagedFile(e, m_context.GetProjectManifestFile());
  }
}

namespace {

// The longest of the files that exist and state a length, or -1 when none does.
int64_t LongestMediaMS(const std::vector<QVPath>& files) {
  int64_t longest = -1;
  for (const QVPath& file : files) {
    int64_t ms = 0;
    if (QVFileUtil::Exists(file) && QVMP4ReaderUtils::GetMediaDurationMS(QVFile(file), &ms)) {
      longest = std::max(longest, ms);
    }
  }
  return longest;
}

// The recording's sound as the editing audio plays it: the whole frames its file holds (a
// data chunk may claim more), or -1 when it holds none that import.
int64_t SoundMS(const QVPath& wav) {
  int64_t frames = 0;
  std::string reason;
  if (!QVFileUtil::Exists(wav) ||
      !QVWAVImporter::GetFrameCount(QVString(wav.GetUTF8Path().c_str()), frames, reason)) {
    return -1;
  }
  return frames * 1000 / 44100;
}

}  // namespace

// A clip's span is a stretch of its media, as much time as the preview and the publish
// play; a damaged number names the clip and its file. A recording is measured by the longest
// of its files, as the recording's end set the span from the shortest; a recording without
// media has nothing to span. A branding clip whose video is missing or cannot be read as
// media is left to the branding repair, which takes the clip away (unless it is longer than
// the project it would be taken from).
void QVTNProjectLoader::RequireClipsWithinMedia(const QVTNClipEntryList& clips,
                                                const QVFile& manifest,
                                                std::map<int, int64_t>& recordingMS) const {
  const std::string manifestName = manifest.GetFileName().GetUTF8String();
  const unsigned durationMS = DurationOf(m_attributes);
  for (const QVTNClipEntry& clip : clips) {
    int64_t mediaMS = -1;
    std::string what;
    if (clip.m_clipType == kClipTypeRecording) {
      const auto [known, fresh] = recordingMS.try_emplace(clip.recordingNumber, 0);
      if (fresh) {
        const QVPath folder = QVTNUtils::GenerateRecordingFolderPath(
            m_context, static_cast<unsigned>(std::max(clip.recordingNumber, 0)));
        const QVPath camera =
            QVTNUtils::GenerateRecordedPresenterFilePath(m_context, clip.recordingNumber);
        known->second = std::max<int64_t>(
            {0, LongestMediaMS({QVPath(folder).Append("SubRecordingVideo.mp4"), camera}),
             SoundMS(QVPath(folder).Append("SubAudioData.wav"))});
      }
      mediaMS = known->second;
      what = "recording " + std::to_string(clip.recordingNumber);
    } else {
      const QVTNBrandingVideoInfo& info = clip.m_clipType == kClipTypeBrandBegin
                                              ? m_context.GetBrandingInfo().m_beginBrandVideo
                                              : m_context.GetBrandingInfo().m_endBrandVideo;
      const QVPath video = clip.m_clipType == kClipTypeBrandBegin
                               ? QVTNBrandingInfo::GetBeginBrandingVideoPath(m_context)
                               : QVTNBrandingInfo::GetEndBrandingVideoPath(m_context);
      // A relative path names whatever lies in the working folder: no video of the project.
      const bool exists =
          !QVTNUtils::IsRelativeCustomPath(info.m_value) && QVFileUtil::Exists(video);
      mediaMS = exists ? LongestMediaMS({video}) : -1;
      if (mediaMS < 0) {
        // Taking the clip away takes its span off the project's duration: a span longer
        // than the whole project cannot be a clip of it.
        if (clip.LengthMS() <= static_cast<int64_t>(durationMS)) continue;
        ThrowCorrupt("A clip in " + manifestName + " plays the branding video " +
                         video.GetUTF8Path() + ", which " +
                         (exists ? "cannot be read as a video" : "is missing") + ", for " +
                         std::to_string(clip.LengthMS()) + " ms, longer than the project (" +
                         std::to_string(durationMS) + " ms).",
                     __LINE__);
      }
      what = "branding video";
    }
    if (clip.videoTimeToMS <= mediaMS + kClipBeyondMediaToleranceMS) continue;
    ThrowCorrupt("A clip of the " + what + " in " + manifestName + " ends at videoTimeToMS " +
                     std::to_string(clip.videoTimeToMS) + " ms, past its media (" +
                     std::to_string(mediaMS) + " ms).",
                 __LINE__);
  }
}

// The project's length is that of its clips, as a recording's end sets both. A manifest
// whose duration runs past them would publish (and lay out editing audio for) time no
// media stands on: up to weeks of it, past what the audio's frame counts hold.
void QVTNProjectLoader::RequireDurationWithinClips(const QVTNClipEntryList& clips) const {
  int64_t clipsMS = 0;
  for (const QVTNClipEntry& clip : clips) {
    clipsMS += static_cast<int64_t>(clip.videoTimeToMS) - clip.videoTimeFromMS;
  }
  const unsigned durationMS = DurationOf(m_attributes);
  if (durationMS <= clipsMS + kDurationBeyondClipsToleranceMS) return;
  ThrowCorrupt("The project's duration " + std::to_string(durationMS) +
                   " ms is longer than its recorded media (" + std::to_string(clipsMS) +
                   " ms).",
               __LINE__);
}

int64_t QVTNProjectLoader::ReadNumber(const char* name, int64_t absent) const {
  if (TextOf(RootOf(m_attributes), name).IsEmpty()) return absent;
  return NumberOf(RootOf(m_attributes), name);
}

bool QVTNProjectLoader::ReadBool(const char* name, bool absent) const {
  return BoolOf(RootOf(m_attributes), name, absent);
}

QVString QVTNProjectLoader::ReadGUID() const { return TextOf(RootOf(m_attributes), "guid"); }
