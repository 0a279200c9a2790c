// Reads the project manifest "tnmanifest.xml" and hands its parts to the caller, which
// puts them into the context. Made on the caller's stack: Load first, then the readers
// the caller needs. Every failure raises QVTNException with a manifest key.
#pragma once

#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/model/timeline/QVTNTriggerEntry.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"
#include "QVTNException.h"
#include "QVUINTSize.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <cstdint>
#include <map>

class IQVTNContext;
class QVTNBrandingInfo;

class TENARECCORE_EXPORT QVTNProjectLoader {
 public:
  // The context names the files (its project folder must be set).
  explicit QVTNProjectLoader(const IQVTNContext& context);
  virtual ~QVTNProjectLoader();
  QVTNProjectLoader(const QVTNProjectLoader&) = delete;
  QVTNProjectLoader& operator=(const QVTNProjectLoader&) = delete;

  // Parses the manifest and takes its root: "kQVTNWrongProject" when there is no
  // manifest, "kQVTNExceptionManifestFileParseError" when it does not parse,
  // "kQVTNExceptionManifestFileCorrupt", naming it, when a media manifest source names a
  // file other than the one the system writes for that track.
  void Load();
  // Removes what a run killed inside a replacing write left of the files the open project
  // writes while it is open: a caption save's beside the manifest, the noise-reduced
  // sound's in each recording's folder. For the opening of a project only: later, one of
  // those writes may be under way.
  void RemoveLeftOverWrites() const;
  // The root's attributes, for QVTNUtils::ReadXMLNamedAttribute (texts and switches).
  const QVXMLDOMNamedNodeMap& GetAttributes() const { return m_attributes; }
  // A whole number of the root in the range of its row of QVTNProjectFileValues(), read
  // strictly (digits, a '-' only when the row's low bound is negative, nothing else); `absent`
  // when the attribute is absent or empty. Any other value raises
  // "kQVTNExceptionManifestFileCorrupt" naming it. Every number the manifest holds is read
  // by its row so.
  int64_t ReadNumber(const char* name, int64_t absent) const;
  // A switch of the root: "true" is on, any other text off; `absent` when it is absent.
  bool ReadBool(const char* name, bool absent) const;

  // The project's length in ms, the root's "duration"; a missing attribute gives 0. Load
  // refuses a value that is no whole number from 0 to 2147483647 ("-5", "3 s"): read as an
  // unsigned length it would stand for weeks of video; and one past the longest talk
  // (kQVTNLongestTalkMS).
  unsigned ReadDurationMS() const;
  // The playhead saved with the project (0 when absent); one outside the talk raises
  // "kQVTNExceptionManifestFileCorrupt".
  unsigned ReadPlayheadMS() const;
  // Sizes from the root; a missing attribute gives 0.
  QVUINTSize ReadVideoSize() const;
  QVUINTSize ReadPresentationVideoSize() const;
  QVUINTSize ReadPresenterVideoSize() const;
  // The track's media manifest source is present and not empty.
  bool HasPresentationVideoSource() const;
  bool HasPresenterVideoSource() const;
  // The track's media manifest in the project folder; "kQVTNExceptionManifestFileCorrupt"
  // when the source is empty or missing.
  QVFile ReadPresentationVideoSource() const;
  QVFile ReadPresenterVideoSource() const;

  // Each empties the collection, then fills it from every container of its kind; a
  // failure leaves the entries read before it. A time outside the talk (before 0 or past
  // kQVTNLongestTalkMS), or a span that ends outside it, raises
  // "kQVTNExceptionManifestFileCorrupt" with a detail naming the entry, the attribute and
  // the value; so does a branding clip's length outside it, a number that is not written
  // as the writer writes it (" 9000", "+1500", "1e3", "20000abc"), any value outside its row
  // of QVTNProjectFileValues() (a pan-zoom key's speed that is none of QVTNPanZoomSpeed, its
  // pan point outside 0 to 1 or zoom outside 0 and 1 to 20, a kind that is none of its
  // enumeration's), a trim that ends past the project's duration and a title or lower third
  // that starts past it.
  void ReadTriggers(QVTNTriggerEntrySet& triggers) const;
  void ReadSwitchOvers(QVTNSwitchOverEntrySet& switchOvers) const;
  void ReadTrims(QVTNTrimEntrySet& trims) const;
  // `elementName` is "prtr_pan_zooms" (presenter) or "prtn_pan_zooms" (presentation).
  void ReadPanZooms(const QVString& elementName, QVTNPanZoomEntrySet& panZooms) const;
  void ReadLowerThirds(QVTNGenericTextEntrySet& lowerThirds) const;
  void ReadTitleTexts(QVTNGenericTextEntrySet& titleTexts) const;
  void ReadAnnotations(QVTNAnnotationManager& annotations) const;
  // Optional attributes that are absent leave their fields as they were.
  void ReadBrandingInfo(QVTNBrandingInfo& branding) const;
  // Each flag is set only when its attribute is present.
  void ReadClosedCaption(bool& enabled, bool& generated) const;
  // Empties the list and fills it from the presentation media manifest when the context
  // has a presentation track, else from the presenter one. A project duration more than
  // kDurationBeyondClipsToleranceMS past the clips' total length raises
  // "kQVTNExceptionManifestFileCorrupt", naming both.
  // A clip that ends more than kClipBeyondMediaToleranceMS past the media it plays (the
  // longest file of its recording, or its branding video) raises the same key, naming the
  // clip's videoTimeToMS and the media's length; so does one in the camera's manifest when
  // the clips come from the screen's. A recording without media has a length of 0.
  void ReadClips(QVTNClipEntryList& clips) const;
  static constexpr int64_t kDurationBeyondClipsToleranceMS = 1000;
  static constexpr int64_t kClipBeyondMediaToleranceMS = 1000;
  // A damaged project's error ("kQVTNExceptionManifestFile..." or
  // "kQVTNExceptionMediaManifestFile..."; any other is raised again as it is) raised again
  // with the damaged file named first in its detail, before what is wrong with it: the key's
  // words say what kind of file is damaged, the detail where it is.
  [[noreturn]] static void RaiseNamingDamagedFile(const QVTNException& raised,
                                                  const QVFile& file);
  // Empty when missing.
  QVString ReadGUID() const;

 private:
  // Only the file name the system writes for the track is accepted.
  QVFile ReadVideoSource(const char* attribute, const char* ownName) const;
  void RequireDurationWithinClips(const QVTNClipEntryList& clips) const;
  // "corrupt" naming the entry when it starts past the project's duration.
  void RequireStartInProject(const char* entry, int startMS, unsigned allowanceMS) const;
  // `recordingMS` keeps each recording's measured length, so the screen's and the camera's
  // manifests measure a recording's files once.
  void RequireClipsWithinMedia(const QVTNClipEntryList& clips, const QVFile& manifest,
                               std::map<int, int64_t>& recordingMS) const;

  const IQVTNContext& m_context;
  QVXMLDocumentNode m_document;
  QVXMLElementNode m_root;
  QVXMLDOMNamedNodeMap m_attributes;
};
