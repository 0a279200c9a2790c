// Test seams of the presentation automation layer: the application made unavailable, the
// add-in list, failures thrown on chosen calls, the log of every dispatch call, the open
// presentations to inspect or script (slide shows for the slide tracker), and a reset.
#pragma once

#include "QVOfficeExport.h"
#include "oleauto.h"

#include "QVString.h"

#include <cstdint>
#include <vector>

// The kinds of object the application hands out; `Any` matches every kind in a failure rule.
enum class QVOfficeObjectKind {
  Application,
  Presentations,
  Presentation,
  PageSetup,
  Slides,
  Slide,
  Shapes,
  Shape,
  TextFrame,
  TextRange,
  SlideShowWindows,
  SlideShowWindow,
  View,
  AddIns,
  AddIn,
  AddInObject,
  Any,
};
QVOFFICE_EXPORT const char* QVOfficeObjectKindName(QVOfficeObjectKind kind);

// One dispatch call as the objects received it (before any injected failure).
struct QVOfficeCall {
  QVOfficeObjectKind kind;
  DISPID dispid;
  WORD flags;
};

// A movie on a slide, as the add-in puts it there.
struct QVOfficeMovie {
  QVString path;      // the MP4
  float leftPt = 0, topPt = 0, widthPt = 0, heightPt = 0;
  int64_t durationMS = 0;
  std::vector<uint8_t> posterPNG;  // the first frame
  int posterWidth = 0, posterHeight = 0;
};

// A slide of an open presentation.
struct QVOfficeSlide {
  int32_t slideId = 0;  // 256, 257, ... in order of creation within the presentation
  bool hasTitle = true;
  QVString title;
  std::vector<QVString> bodies;
  int32_t backgroundRGB = -1;  // 0xRRGGBB, -1 for the master's background
  QVString backgroundPicture;  // a picture file filling the slide, empty for none
  int32_t advanceAfterMS = -1; // -1: advances on a click only
  std::vector<QVOfficeMovie> movies;
};

struct QVOfficePresentation {
  QVString name;      // "Presentation<n>" until saved, then the file name of the last save
  QVString savedPath; // empty until saved
  float slideWidthPt = 0, slideHeightPt = 0;
  std::vector<QVOfficeSlide> slides;
};

// An injected save failure: the save stops with STG_E_WRITEFAULT after this many parts of
// the package were written (0: before the first).
struct QVOfficeSaveFailure {
  int afterParts = 0;
};

// Add-in list entry: `progId` with an automation object or without. An entry with the
// maker's identifier and an object gets the real add-in object; other objects know no name.
struct QVOfficeAddInForTesting {
  QVString progId;
  bool hasObject = true;
};

class QVOFFICE_EXPORT QVOfficeTesting {
 public:
  // Closes the application (and its presentations and shows), restores the default add-in
  // list, clears failure rules and the call log, and sets the calling thread's COM count to 0.
  static void ResetForTesting();
  // The calling thread's CoInitialize count.
  static int ComInitCountForTesting();
  // CoInitialize answers RPC_E_CHANGED_MODE (a thread another library set up in the other
  // mode) and counts nothing, until turned off or reset.
  static void RefuseComForTesting(bool refuse);

  static void SetApplicationUnavailableForTesting(bool unavailable);
  static void SetAddInsForTesting(const std::vector<QVOfficeAddInForTesting>& addIns);
  // Calls number `firstCall` (1 = the first from now) to `firstCall + count - 1` of
  // `dispid` on objects of `kind` throw (the automation call fails with `sc`); count -1:
  // every call from `firstCall` on. Rules add up.
  static void FailCallsForTesting(QVOfficeObjectKind kind, DISPID dispid, int firstCall,
                                  int count = 1, SCODE sc = E_FAIL);
  static void FailSaveForTesting(const QVOfficeSaveFailure& failure);
  static std::vector<QVOfficeCall> CallsForTesting();
  static void ClearCallsForTesting();

  // Starts the application without a dispatch driver, as a user starting it would.
  static void StartApplicationForTesting();
  static bool IsApplicationRunningForTesting();
  // Opens a presentation with these slides (ids are assigned) and returns its name.
  static QVString OpenPresentationForTesting(const std::vector<QVOfficeSlide>& slides);
  // A copy of the open presentations, in order of opening.
  static std::vector<QVOfficePresentation> PresentationsForTesting();
  // Runs a slide show of the named presentation showing slide `slideIndex` (from 1); a new
  // window is added for a presentation without one. `active` marks the show's window active.
  // A show played from a deck file stays on the scripted slide from then on. A slide that
  // differs from the one shown comes on screen now (the view's slide elapsed time counts
  // from here). False when no such presentation or slide exists.
  static bool ShowSlideForTesting(const QVString& presentationName, int slideIndex,
                                  bool active = true);
  // Ends the named presentation's slide show.
  static void EndSlideShowForTesting(const QVString& presentationName);
};
