/*
 * Turns the state of a project, read through its context, into the project manifest, and saves it
 * together with the clip lists of the two tracks. The manifest is first built as an XML tree in
 * the shared creator, with one builder for each section under the root element. The tree is then
 * serialized through a callback that collects the text in a member, and that text joins the media
 * lists in one set of pending writes. A failure while building or serializing is raised before
 * that set exists, so nothing has been queued by then.
 */
#include "tenareccore/project/QVTNProjectSaver.h"

#include "model/utils/detail/QVTNManifestWriting.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/IQVTNPanZoomsManager.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/project/QVTNProjectMediaSaver.h"

#include <functional>

namespace {

// Reported when an element cannot be created or the tree cannot be serialized. A failed write of
// the manifest carries a different key, given in Save, so the two stages can be told apart.
const char kEncodeError[] = "kQVTNExceptionManifestEncodeError";

// The context hands out sizes, durations and counts as unsigned, while Int takes signed numbers.
// Values up to 2147483647 pass unchanged, so 1920 stays 1920; a larger one would come out
// negative, 4294967295 as -1.
int32_t Signed(unsigned value) { return static_cast<int32_t>(value); }

// Calls `create` for each entry, after checking that it carries `textCount` texts: the
// entry writers and the renderer rely on that number.
void ForEachTextEntry(const QVTNGenericTextEntrySet& entries, size_t textCount,
                      const char* condition,
                      const std::function<void(const QVTNGenericTextEntry&)>& create) {
  for (const QVTNGenericTextEntry& entry : entries) {
    // Checked entry by entry, just before the entry is written. A wrong count in the third entry
    // therefore stops the save with two already in the tree, which does no harm to the disk
    // because nothing is queued yet.
    if (entry.m_textStrings.size() != textCount) QVTN_ASSERT_THROW(condition, "kQVErrorInternal");
    create(entry);
  }
}

}  // namespace

// Nothing is read from the context here. Its state is taken when Save runs, so the context has to
// outlive this object.
QVTNProjectSaver::QVTNProjectSaver(const IQVTNContext& context) : m_context(context) {}

QVTNProjectSaver::~QVTNProjectSaver() = default;

void QVTNProjectSaver::Save() {
  BuildManifestInXML();
  // SerializeCallback only appends, so text left from an earlier run would end up in front of the
  // new manifest.
  m_text = QVString();
  // Passing this makes the creator deliver the text in pieces to SerializeCallback. m_text is the
  // complete manifest only once this call has returned true.
  if (!m_creator.Serialize(this, QVXMLDOMCreator::kEncodingUTF8, 1)) {
    QVTN_ASSERT_THROW("QVXMLDOMCreator::Serialize", kEncodeError);
  }
  QVTNPendingFileWrites writes(m_context);
  // Queues both track lists, even for a track the project lacks, whose list is then empty text. It
  // has to come before the manifest's own Add to keep the manifest last in the set.
  QVTNProjectMediaSaver(m_context).AddToWrites(writes);
  writes.Add(m_context.GetProjectManifestFile(), m_text,
             "QVStreamUtil::CreateFileStreamWrite(m_context.GetProjectManifestFile())",
             "kQVTNExceptionManifestFileWriteError");
  // One set: a save ended at any moment loads as this save or the one before, never a
  // mix (the clips of one with the duration and trims of the other). The project manifest
  // goes in place last: it is what makes the folder a project.
  writes.Commit();
}

// Runs during Serialize in Save. The pieces are joined in the order they arrive, with nothing put
// between them.
void QVTNProjectSaver::SerializeCallback(const QVString& piece) { m_text += piece; }

void QVTNProjectSaver::BuildManifestInXML() {
  QVTNXMLElementWriter root(m_creator, "lecture_data", "lecture_data", kEncodeError);
  BuildRootAttributes(root);
  const QVXMLCreatorNode& node = root.Node();
  // This element and the next are written empty: the returned nodes are dropped, and no builder
  // adds children to them.
  CreateContainer(node, "ppt_slide_switches", "ppt_slide_switches");
  CreateContainer(node, "application_switches", "application_switches");
  BuildSwitchOversInXML(node);
  BuildTrimsInXML(node);
  BuildPanZoomsInXML(node, "prtr_pan_zooms", true);
  BuildPanZoomsInXML(node, "prtn_pan_zooms", false);
  BuildBrandingInfoInXML(node);
  BuildTriggersInXML(node);
  BuildLowerThirdsInXML(node);
  BuildTitleTextsInXML(node);
  BuildClosedCaptionStateinXML(node);
  BuildAnnotationInXML(node);
}

// A track the project does not have gets an empty source name, while its width and height are
// still written as the context gives them. Since a source is a bare file name without a folder,
// the manifest does not depend on where the project lies.
void QVTNProjectSaver::BuildRootAttributes(QVTNXMLElementWriter& root) {
  const IQVTNContext& c = m_context;
  // Only the track's own file name is stored; the loader accepts nothing else.
  const QVString presentationSource =
      c.HasPresentation() ? c.GetPresentationFile().GetFileName() : QVString();
  const QVString presenterSource =
      c.HasPresenter() ? c.GetPresenterFile().GetFileName() : QVString();
  root.Text("presentationVideoSource", presentationSource)
      .Int("duration", Signed(c.GetProjectDuration()))
      .Int("playhead", Signed(c.GetProjectPlayhead()))
      .Int("videoWidth", Signed(c.GetProjectVideoSize().width))
      .Int("videoHeight", Signed(c.GetProjectVideoSize().height))
      .Int("presentationVideoWidth", Signed(c.GetPresentationVideoSize().width))
      .Int("presentationVideoHeight", Signed(c.GetPresentationVideoSize().height))
      .Int("presenterVideoWidth", Signed(c.GetPresenterVideoSize().width))
      .Int("presenterVideoHeight", Signed(c.GetPresenterVideoSize().height))
      .Text("presenterVideoSource", presenterSource)
      .Text("studentVideoSource", QVString())
      .Bool("captureMouse", c.GetIncludeMouse())
      .Bool("autoColour", c.GetAutoColorEnabled())
      .Bool("autoContrast", c.GetAutoContrastEnabled())
      .Bool("autoTone", c.GetAutoToneEnabled())
      .Bool("adaptiveNoiseReduction", c.GetAdaptiveNoiseReductionEnabled())
      .Int("defaultPresenterPositionInPIP", c.GetDefaultPresenterPositionInPIP())
      .Int("defaultPresenterPositionInSideBySide", c.GetDefaultPresenterPositionInSideBySide())
      .Int("publishQuality", c.GetPublishQuality())
      .Int("subRecordingCount", Signed(c.GetSubRecordingCount()))
      .Text("creator", "Dolvera Reelmaker 9,0,0,130")
      .Int("xml_version", 2)
      .Text("guid", c.GetProjectGUID());
}

// Creates the element at once, whether or not entries follow, so a list without entries still
// shows up as an empty element. Callers hang their entries on the returned node.
QVXMLCreatorNode QVTNProjectSaver::CreateContainer(const QVXMLCreatorNode& root, const char* name,
                                                   const char* what) {
  return QVTNXMLElementWriter(m_creator, root, name, what, kEncodeError).Node();
}

void QVTNProjectSaver::BuildSwitchOversInXML(const QVXMLCreatorNode& root) {
  const QVXMLCreatorNode container = CreateContainer(root, "switchovers", "Switch-over");
  // Entries go out in the context's order, without sorting or checks. The time is written with
  // Real, unlike the pan-zoom and trigger times, which are written with Int.
  for (const QVTNSwitchOverEntry& entry : m_context.GetSwitchOverEntries()) {
    QVTNXMLElementWriter(m_creator, container, "switch_over_entry", "SwitchOver_entry",
                         kEncodeError)
        .Int("type", entry.m_type)
        .Real("time", entry.m_timeMs, 2);
  }
}

void QVTNProjectSaver::BuildTrimsInXML(const QVXMLCreatorNode& root) {
  const QVXMLCreatorNode container = CreateContainer(root, "trims", "Trims");
  for (const QVTNTrimEntry& entry : m_context.GetTrimEntries()) {
    QVTNXMLElementWriter(m_creator, container, "trim_entry", "Trim_entry", kEncodeError)
        .Int("durationMS", entry.durationMS)
        .Int("startTimeMS", entry.startTimeMS);
  }
}

// The flag alone picks whose entries are read, and the name alone decides where they land. The
// caller must keep the two in step, or one track's zooms would be stored under the other's
// element.
void QVTNProjectSaver::BuildPanZoomsInXML(const QVXMLCreatorNode& root, const char* name,
                                          bool presenter) {
  const IQVTNPanZoomsManager& manager = presenter ? m_context.GetPresenterPanZoomsManager()
                                                  : m_context.GetPresentationPanZoomsManager();
  const QVXMLCreatorNode container = CreateContainer(root, name, "PanZooms");
  for (const QVTNPanZoomEntry& entry : manager.GetEntries()) {
    QVTNXMLElementWriter(m_creator, container, "pan_zooms_entry", "PanZooms_entry", kEncodeError)
        .Int("time", entry.time)
        .Real("x", entry.x, 4)
        .Real("y", entry.y, 4)
        .Real("zoom", entry.zoom, 4)
        .Int("speed", entry.speed);
  }
}

// Each path is written whatever its ON flag says, so a choice that is switched off stays in the
// manifest. Only the opening clip's length depends on its flag: with a stored 5000 ms and an off
// length of 3000 ms, it writes 5000 when on and 3000 when off. The closing clip's own length is
// written either way.
void QVTNProjectSaver::BuildBrandingInfoInXML(const QVXMLCreatorNode& root) {
  const QVTNBrandingInfo& b = m_context.GetBrandingInfo();
  QVTNXMLElementWriter(m_creator, root, "branding_info", "branding-info", kEncodeError)
      .Bool("backgroundON", b.m_backgroundON)
      .Path("background", b.m_background)
      .Bool("beginBrandVideoON", b.m_beginBrandVideo.m_on)
      .Path("beginBrandVideo", b.m_beginBrandVideo.m_value)
      // An opening clip switched off keeps the length the titles' timeline counts with.
      .Int("beginBrandVideoDurationMS", b.m_beginBrandVideo.m_on
                                            ? Signed(b.m_beginBrandVideo.m_durationMS)
                                            : m_context.GetOffBeginClipLengthMS())
      .Bool("endBrandVideoON", b.m_endBrandVideo.m_on)
      .Path("endBrandVideo", b.m_endBrandVideo.m_value)
      .Int("endBrandVideoDurationMS", Signed(b.m_endBrandVideo.m_durationMS))
      .Bool("leftBrandIconON", b.m_leftBrandIconON)
      .Path("leftBrandIcon", b.m_leftBrandIcon.GetPathString())
      .Bool("rightBrandIconON", b.m_rightBrandIconON)
      .Path("rightBrandIcon", b.m_rightBrandIcon.GetPathString());
}

void QVTNProjectSaver::BuildTriggersInXML(const QVXMLCreatorNode& root) {
  const QVXMLCreatorNode container = CreateContainer(root, "triggers", "triggers");
  for (const QVTNTriggerEntry& entry : m_context.GetTriggerEntries()) {
    QVTNXMLElementWriter(m_creator, container, "trigger", "trigger-entry", kEncodeError)
        .Text("name", entry.name)
        .Int("type", entry.type)
        .Int("time", entry.time);
  }
}

void QVTNProjectSaver::BuildLowerThirdsInXML(const QVXMLCreatorNode& root) {
  const QVXMLCreatorNode container = CreateContainer(root, "lower_thirds", "BuildLowerThirdsInXML");
  // The count check runs before the lambda, which is what lets CreateLowerThirdEntry index the
  // texts directly. The lambda holds the container by reference; that works because it is called
  // only while ForEachTextEntry runs.
  ForEachTextEntry(
      m_context.GetLowerThirdEntries(), kLowerThirdNumTextFields,
      "QVTNProjectSaver::BuildLowerThirdsInXML, textStrings.size() != "
      "kLowerThirdNumTextFields",
      [&](const QVTNGenericTextEntry& entry) { CreateLowerThirdEntry(container, entry); });
}

void QVTNProjectSaver::BuildTitleTextsInXML(const QVXMLCreatorNode& root) {
  const QVXMLCreatorNode container = CreateContainer(root, "title_texts", "BuildTitleTextsInXML");
  ForEachTextEntry(
      m_context.GetTitleTextEntries(), kTitleTextNumTextFields,
      "QVTNProjectSaver::BuildTitleTextsInXML, textStrings.size() != "
      "kTitleTextNumTextFields",
      [&](const QVTNGenericTextEntry& entry) { CreateTitleTextEntry(container, entry); });
}

// Reads texts 0 and 1 without a check of its own, so it must be reached through ForEachTextEntry,
// and kLowerThirdNumTextFields must not drop below 2.
void QVTNProjectSaver::CreateLowerThirdEntry(const QVXMLCreatorNode& parent,
                                             const QVTNGenericTextEntry& entry) {
  QVTNXMLElementWriter(m_creator, parent, "lower_third_entry", "CreateLowerThirdEntry",
                       kEncodeError)
      .Int("startTimeMS", entry.startTimeMS)
      .Int("durationMS", entry.durationMS)
      .Typed("title_text", entry.m_textStrings[0])
      .Typed("sub_title_text", entry.m_textStrings[1]);
}

// Uses only text 0, again relying on the caller's count check. Unlike a lower third, a title also
// stores its position.
void QVTNProjectSaver::CreateTitleTextEntry(const QVXMLCreatorNode& parent,
                                            const QVTNGenericTextEntry& entry) {
  QVTNXMLElementWriter(m_creator, parent, "title_text_entry", "CreateTitleTextEntry", kEncodeError)
      .Int("startTimeMS", entry.startTimeMS)
      .Int("durationMS", entry.durationMS)
      .Typed("title_text", entry.m_textStrings[0])
      .Int("position", entry.position);
}

void QVTNProjectSaver::BuildClosedCaptionStateinXML(const QVXMLCreatorNode& root) {
  QVTNXMLElementWriter(m_creator, root, "closed_caption", "BuildClosedCaptionStateinXML",
                       kEncodeError)
      .Bool("ccstate", m_context.GetClosedCaptionEnabled())
      .Bool("ccgenerated", m_context.IsCCGenerated());
}

void QVTNProjectSaver::BuildAnnotationInXML(const QVXMLCreatorNode& root) {
  const std::vector<QVTNAnnotation>& annotations =
      m_context.GetAnnotationManager().GetAnnotationList();
  // Leaves before the container is created, so a project without annotations has no such element
  // at all, whereas the other lists leave an empty one.
  if (annotations.empty()) return;
  const QVXMLCreatorNode container = CreateContainer(root, "annotations", "BuildAnnotationInXML");
  for (const QVTNAnnotation& annotation : annotations) {
    const QVRect& r = annotation.rectangle;
    // The timestamp and duration go through UInt64 instead of Signed and Int, so they are not cut
    // to 32 bits.
    QVTNXMLElementWriter(m_creator, container, "annotation_entry", "BuildAnnotationInXML Inside",
                         kEncodeError)
        .Real("annotation_left", r.left, 5)
        .Real("annotation_top", r.top, 5)
        .Real("annotation_bottom", r.bottom, 5)
        .Real("annotation_right", r.right, 5)
        .UInt64("annotation_timestamp", annotation.timestamp)
        .UInt64("annotation_duration", annotation.duration)
        .Int("annotation_direction", annotation.direction);
  }
}
