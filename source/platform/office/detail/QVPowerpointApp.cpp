// The in-memory presentation application behind "PowerPoint.Application": one process-wide
// application with its presentations, slide shows and COM add-ins, answering the dispatch
// ids of the object model that the system calls, object kind by object kind.
#include "detail/QVPowerpointApp.h"

#include "QVOfficeSlideShow.h"
#include "QVOfficeTesting.h"
#include "mso.h"
#include "oleauto.h"

#include "QVLogger.h"
#include "QVProcessUtil.h"
#include "QVWin32Testing.h"
#include "QVWin32WindowPicture.h"
#include "QVTime.h"

#include "windows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Answers the automation calls a client makes to PowerPoint from one locked, in-memory state of
// presentations, shows and add-ins. A client gets the application object from QVOfficeCreateObject
// and walks from it to presentations, slides, shapes and shows. A dispatch call passes through
// OfficeObject::Invoke, which takes the lock, logs the call, applies failure rules and then asks
// the object's own Member. Objects of a presentation or show share its data and find slides by id
// at call time, so they outlast changes to the lists. The testing and timed-show functions at the
// end change the same state under the same lock.
constexpr char kPowerpointProgId[] = "powerpoint.application";
constexpr char kMakerAddInProgId[] = "OrvaneDolvera.COMAddin";
constexpr char kStandInProcessName[] = "POWERPNT.EXE";
constexpr int32_t kMsoTrue = -1;
// The id of a presentation's first slide; later slides count up from it, so an id says when a
// slide was made, not where it stands.
constexpr int32_t kFirstSlideId = 256;
// A new presentation's slides: 10 x 7.5 inches, in points.
constexpr float kDefaultSlideWidthPt = 720.0f;
constexpr float kDefaultSlideHeightPt = 540.0f;
// The size PowerPoint accepts for a slide side, in points.
constexpr float kMinSlideSidePt = 72.0f;
constexpr float kMaxSlideSidePt = 4032.0f;
constexpr int kSaveAsOpenXMLPresentation = 11;
// The one layout that gives a new slide no title; the other layouts from 1 to kLayoutLast give it
// one.
constexpr int kLayoutBlank = 12;
constexpr int kLayoutLast = 36;
constexpr DISPID kInsertAmbrelVideoId = 1;
constexpr DISPID kViewSlideElapsedTime = 2009;

// Shared by the presentation list, the shows and the dispatch objects, so the data lives on while
// one of them still holds it, even after the list is cleared.
struct PresentationData {
  QVOfficePresentation state;
  int32_t nextSlideId = kFirstSlideId;
};

// One running show, which keeps its presentation alive. For a timed show `slideIndex` is only the
// last computed value, so read the slide through ShownSlideIndex and not from the field.
struct ShowData {
  std::shared_ptr<PresentationData> presentation;
  int slideIndex = 1;  // from 1
  bool active = true;
  // A show played from a deck file has a window of the Win32 layer and moves on by its
  // slides' own times from its start, unless a test script took it over.
  bool timed = false;
  uint64_t startNS100 = 0;
  // Null for a show made by a script. IsPlayedShow goes by this field.
  HWND window = nullptr;
  // When a scripted show put its slide on screen (a timed show knows it from its start).
  uint64_t shownSinceNS100 = 0;
};

// Makes a run of matching calls return `sc` without reaching the object. With firstCall 2 and
// count 3, calls 2, 3 and 4 fail and call 5 goes through; a negative count fails every call from
// firstCall on.
struct FailRule {
  QVOfficeObjectKind kind;
  DISPID dispid;
  int firstCall;
  int count;
  SCODE sc;
  int seen = 0;
};

struct AppState {
  // Guards all fields here. It is recursive so that a thread already holding it can enter another
  // function that locks it.
  std::recursive_mutex mutex;
  bool unavailable = false;
  LPDISPATCH application;  // held while the application runs
  int nextPresentationNumber = 1;
  std::vector<std::shared_ptr<PresentationData>> presentations;
  std::vector<std::shared_ptr<ShowData>> shows;
  // ResetForTesting sets this same list again, so a changed default has to be changed in both
  // places.
  std::vector<QVOfficeAddInForTesting> addIns{{QVString(kMakerAddInProgId), true}};
  std::vector<FailRule> rules;
  std::vector<QVOfficeCall> calls;
  // Handed to QVWritePptx with each save; -1 is the value that stands when no test has set a
  // failure.
  int failSaveAfterParts = -1;
};

// The local static is made once even when several threads arrive together, so callers can take the
// mutex from it without any set-up.
AppState& State() {
  static AppState* state = new AppState();  // outlives every object handed out
  return *state;
}

// The shown slide of a timed show follows from the time since its start whenever the show
// is looked at, so the show needs no timer of its own and a test clock drives it.
// `shownSinceNS100`, when given, receives the time the shown slide came on screen.
int ShownSlideIndex(ShowData& show, uint64_t* shownSinceNS100 = nullptr) {
  // A scripted show stays on the slide the script chose, whatever the clock says.
  if (!show.timed) {
    if (shownSinceNS100 != nullptr) {
      *shownSinceNS100 = show.shownSinceNS100;
    }
    return show.slideIndex;
  }
  const std::vector<QVOfficeSlide>& slides = show.presentation->state.slides;
  const uint64_t now = QVTime::CurrentTime().GetTime();
  uint64_t since = show.startNS100;
  int index = 1;
  // Walks the slides from the start time. With advance times of 2000, 3000 and -1 ms, a look 4 s
  // after the start passes slide 1 at 2 s and stops at slide 2, whose end is at 5 s; `since` is
  // then the 2 s mark. The last slide stays up whatever its own time. An empty deck gives index 1,
  // so callers check the index against the slides.
  while (index < static_cast<int>(slides.size())) {
    const int32_t advanceMS = slides[index - 1].advanceAfterMS;
    // Milliseconds become units of 100 ns, 10000 to the millisecond. A negative time wraps in this
    // cast, which does no harm because the next test looks at `advanceMS` first.
    const uint64_t next = since + static_cast<uint64_t>(advanceMS) * 10000;
    if (advanceMS < 0 || now < next) {
      break;
    }
    since = next;
    ++index;
  }
  show.slideIndex = index;
  if (shownSinceNS100 != nullptr) {
    *shownSinceNS100 = since;
  }
  return index;
}

// Ends the shows `which` picks: their windows go with them.
template <class Pick>
void EndShows(Pick which) {
  // The caller holds the state's lock, since the list is changed here.
  std::vector<std::shared_ptr<ShowData>>& shows = State().shows;
  // Keeps the remaining shows in their order, on which the item numbers of the show collection and
  // the search for the active show depend. The ended ones stay whole behind them, unlike after
  // remove_if, so their windows can still be read below.
  const auto ended = std::stable_partition(shows.begin(), shows.end(),
                                           [&](const std::shared_ptr<ShowData>& show) {
                                             return !which(*show);
                                           });
  for (auto show = ended; show != shows.end(); ++show) {
    const HWND window = (*show)->window;
    // A window of another thread cannot be destroyed from here; it closes in its loop.
    if (window != nullptr && !DestroyWindow(window)) {
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }
  shows.erase(ended, shows.end());
}

// Goes by the window and not by `timed`, so a played show that a script has taken over still
// counts and ends with the played ones.
bool IsPlayedShow(const ShowData& show) { return show.window != nullptr; }

// While the application exists the process query finds it under the real program's name,
// as code that asks whether the application runs expects.
bool gStandInProcessRunning = false;
// Setting the same value again does nothing, so each registration is matched by at most one
// removal however often the application is started or reset.
void SetStandInProcessRunning(bool running) {
  if (running == gStandInProcessRunning) return;
  gStandInProcessRunning = running;
  if (running) {
    QVProcessUtil::RegisterStandInProcess(QVString(kStandInProcessName));
  } else {
    QVProcessUtil::UnregisterStandInProcess(QVString(kStandInProcessName));
  }
}

// Accepts the method flag as well, because automation clients that cannot tell a property read
// from a call without arguments send either flag or both.
bool IsGet(WORD flags) { return (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0; }
bool IsPut(WORD flags) { return (flags & DISPATCH_PROPERTYPUT) != 0; }
bool IsCall(WORD flags) { return (flags & DISPATCH_METHOD) != 0; }

// Leaves `value` alone when the type does not fit, so a caller's default survives. A true VT_BOOL
// arrives as -1, the same number as kMsoTrue.
bool IntArg(const VARIANT& v, int32_t* value) {
  switch (v.vt) {
    case VT_I4:
      *value = v.lVal;
      return true;
    case VT_INT:
      *value = v.intVal;
      return true;
    case VT_BOOL:
      *value = v.boolVal;
      return true;
    default:
      return false;
  }
}

// Takes a single or whatever IntArg takes, so a VT_I4 of 960 becomes 960.0f; other types are
// refused.
bool FloatArg(const VARIANT& v, float* value) {
  int32_t i = 0;
  if (v.vt == VT_R4) {
    *value = v.fltVal;
    return true;
  }
  if (IntArg(v, &i)) {
    *value = static_cast<float>(i);
    return true;
  }
  return false;
}

// Gives a VT_I4 of -1 or 0 and not a VT_BOOL, as Office's three-state properties are integers.
VARIANT Msobool(bool value) { return VARIANT::I4(value ? kMsoTrue : 0); }

// The one argument of a collection's Item: an integer from 1 to `count`.
HRESULT IndexArg(const std::vector<VARIANT>& args, size_t count, int32_t* index) {
  if (args.size() != 1) {
    return DISP_E_BADPARAMCOUNT;
  }
  if (!IntArg(args[0], index)) {
    return DISP_E_TYPEMISMATCH;
  }
  // With three items, 1 to 3 pass while 0 and 4 give DISP_E_BADINDEX; an empty collection refuses
  // every index. The index is already written when the range test fails, so callers look at the
  // result first.
  return *index >= 1 && *index <= static_cast<int32_t>(count) ? S_OK : DISP_E_BADINDEX;
}

// The base of every object: logs the call, applies failure rules, then answers the member.
class OfficeObject : public virtual IDispatch {
 public:
  explicit OfficeObject(QVOfficeObjectKind kind) : m_kind(kind) {}

  // Looks each name up on its own. One unknown name fails the whole call, yet the list is still
  // filled with the ids that were found; an empty list of names fails too.
  HRESULT GetIDsOfNames(const std::vector<QVString>& names, LCID /*lcid*/,
                        std::vector<DISPID>* dispids) override {
    dispids->assign(names.size(), DISPID_UNKNOWN);
    bool all = !names.empty();
    for (size_t i = 0; i < names.size(); ++i) {
      (*dispids)[i] = IdOfName(names[i]);
      all = all && (*dispids)[i] != DISPID_UNKNOWN;
    }
    return all ? S_OK : DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(DISPID dispid, LCID /*lcid*/, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    AppState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // Logged before the rules and the member run, so refused and failed calls are in the log as
    // well.
    state.calls.push_back({m_kind, dispid, flags});
    // Rules are tried in the order they were added. The first one that fires ends the call, so the
    // rules behind it do not count that call.
    for (FailRule& rule : state.rules) {
      if ((rule.kind != QVOfficeObjectKind::Any && rule.kind != m_kind) ||
          rule.dispid != dispid) {
        continue;
      }
      ++rule.seen;
      // Counts from 1, as `seen` was just raised. For firstCall 2 and count 3 the window is 2 to
      // 4, because 5 is no longer below 2 + 3.
      if (rule.seen >= rule.firstCall && (rule.count < 0 || rule.seen < rule.firstCall + rule.count)) {
        return rule.sc;
      }
    }
    // The member writes into a local value. It can so store a result even when the caller passed
    // none, and the caller's variant stays untouched when the call fails.
    VARIANT out;
    const HRESULT hr = Member(dispid, flags, args, &out);
    if (SUCCEEDED(hr) && result != nullptr) {
      *result = std::move(out);
    }
    return hr;
  }

 protected:
  // Without an override an object is reached by dispatch id alone, and GetIDsOfNames fails on it.
  virtual DISPID IdOfName(const QVString& /*name*/) const { return DISPID_UNKNOWN; }
  // Answers one call. Invoke runs it with the lock held and a `result` that is not null, so
  // implementations check neither.
  virtual HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                         VARIANT* result) = 0;

  // Invokes a member of this object through the same path as a caller, throwing on failure;
  // for the dual-interface methods.
  VARIANT CallOrThrow(DISPID dispid, WORD flags, const std::vector<VARIANT>& args) {
    // Goes through Invoke and not straight to Member, so typed calls are logged and meet the
    // failure rules like late-bound ones.
    VARIANT result;
    const HRESULT hr = Invoke(dispid, LOCALE_USER_DEFAULT, flags, args, &result);
    if (FAILED(hr)) {
      AfxThrowOleException(hr);
    }
    return result;
  }

 private:
  QVOfficeObjectKind m_kind;
};

// Gives the oldest presentation of that name, or null. The name changes when a presentation is
// saved, so a name kept from before the save finds nothing. The caller holds the lock.
std::shared_ptr<PresentationData> FindPresentation(const QVString& name) {
  for (const auto& presentation : State().presentations) {
    if (presentation->state.name == name) {
      return presentation;
    }
  }
  return nullptr;
}

// The pointer leads into the slide vector and is good only until a slide is added, which is why
// the dispatch objects keep the slide's id and search again on each call.
QVOfficeSlide* FindSlide(PresentationData& presentation, int32_t slideId) {
  for (QVOfficeSlide& slide : presentation.state.slides) {
    if (slide.slideId == slideId) {
      return &slide;
    }
  }
  return nullptr;
}

// An object of one presentation, or of one slide of it (by slide id).
class PresentationPart : public OfficeObject {
 public:
  // The default slide id of 0 stands for the presentation as a whole; it matches no slide, as ids
  // start at 256.
  PresentationPart(QVOfficeObjectKind kind, std::shared_ptr<PresentationData> presentation,
                   int32_t slideId = 0)
      : OfficeObject(kind), m_presentation(std::move(presentation)), m_slideId(slideId) {}

 protected:
  std::shared_ptr<PresentationData> m_presentation;
  int32_t m_slideId;
};

// The shapes of a slide in order: the title (when the slide has one), the body texts, the
// movies.
struct ShapeView {
  bool isTitle = false;
  bool hasText = false;
  QVString text;
};
// Positions follow from this order: a slide with a title, two bodies and a movie has shapes 1 to
// 4, the movie being 4. Without the title the movie would be 3.
std::vector<ShapeView> ShapesOf(const QVOfficeSlide& slide) {
  std::vector<ShapeView> shapes;
  if (slide.hasTitle) {
    // The title has to come first, because ShapesObject answers its title member with shape 1.
    shapes.push_back({true, true, slide.title});
  }
  for (const QVString& body : slide.bodies) {
    shapes.push_back({false, true, body});
  }
  for (size_t i = 0; i < slide.movies.size(); ++i) {
    shapes.push_back({false, false, QVString()});
  }
  return shapes;
}

// A shape's text, reached through a text frame and a text range.
class ShapeRef {
 public:
  // Remembers a place, not a shape: the slide's id and a position from 1. If shapes are added
  // before it, the same position leads to another shape.
  ShapeRef(std::shared_ptr<PresentationData> presentation, int32_t slideId, int index)
      : m_presentation(std::move(presentation)), m_slideId(slideId), m_index(index) {}

  // Builds the shape list anew on each call, so the text is the slide's present one. The pointer
  // leads into `m_shapes` and holds until the next Get on this object. Null means that the slide
  // is gone or has fewer shapes than the position asks for.
  const ShapeView* Get() {
    const QVOfficeSlide* slide = FindSlide(*m_presentation, m_slideId);
    if (slide == nullptr) {
      return nullptr;
    }
    m_shapes = ShapesOf(*slide);
    if (m_index < 1 || m_index > static_cast<int>(m_shapes.size())) {
      return nullptr;
    }
    return &m_shapes[m_index - 1];
  }
  const ShapeRef& Ref() const { return *this; }

 private:
  std::shared_ptr<PresentationData> m_presentation;
  int32_t m_slideId;
  int m_index;
  std::vector<ShapeView> m_shapes;
};

// The end of the way from slide to text: answers id 0, the default member, and reads the text at
// the moment of the call.
class TextRangeObject : public OfficeObject {
 public:
  explicit TextRangeObject(ShapeRef shape)
      : OfficeObject(QVOfficeObjectKind::TextRange), m_shape(std::move(shape)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>&, VARIANT* result) override {
    if (dispid != 0 || !IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    const ShapeView* shape = m_shape.Get();
    if (shape == nullptr) {
      return E_FAIL;
    }
    *result = VARIANT::Bstr(shape->text);
    return S_OK;
  }

 private:
  ShapeRef m_shape;
};

// Hands its place on to a text range without looking at the shape, so a shape that has gone shows
// up as a failure only when the text is read.
class TextFrameObject : public OfficeObject {
 public:
  explicit TextFrameObject(ShapeRef shape)
      : OfficeObject(QVOfficeObjectKind::TextFrame), m_shape(std::move(shape)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>&, VARIANT* result) override {
    if (dispid != 2004 || !IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    *result = VARIANT::Dispatch(std::make_shared<TextRangeObject>(m_shape));
    return S_OK;
  }

 private:
  ShapeRef m_shape;
};

// Tells under id 2014 whether the shape has text and gives the text frame under 121. Both look the
// shape up first and fail when it is gone, so a client should ask 2014 before it asks for the
// frame.
class ShapeObject : public OfficeObject {
 public:
  explicit ShapeObject(ShapeRef shape)
      : OfficeObject(QVOfficeObjectKind::Shape), m_shape(std::move(shape)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>&, VARIANT* result) override {
    if ((dispid != 2014 && dispid != 121) || !IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    const ShapeView* shape = m_shape.Get();
    if (shape == nullptr) {
      return E_FAIL;
    }
    if (dispid == 2014) {
      *result = Msobool(shape->hasText);
      return S_OK;
    }
    if (!shape->hasText) {
      return E_FAIL;  // a movie has no text frame
    }
    *result = VARIANT::Dispatch(std::make_shared<TextFrameObject>(m_shape));
    return S_OK;
  }

 private:
  ShapeRef m_shape;
};

class ShapesObject : public PresentationPart {
 public:
  ShapesObject(std::shared_ptr<PresentationData> presentation, int32_t slideId)
      : PresentationPart(QVOfficeObjectKind::Shapes, std::move(presentation), slideId) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    const QVOfficeSlide* slide = FindSlide(*m_presentation, m_slideId);
    if (slide == nullptr) {
      return E_FAIL;
    }
    // One list serves the whole call, so the count, the bounds check and the item agree with each
    // other.
    const std::vector<ShapeView> shapes = ShapesOf(*slide);
    switch (dispid) {
      case 2004:  // HasTitle
        // A wrong kind of call leaves the switch and ends like an unknown id, with
        // DISP_E_MEMBERNOTFOUND; the other cases do the same.
        if (!IsGet(flags)) break;
        *result = Msobool(slide->hasTitle);
        return S_OK;
      case 2006:  // Title
        if (!IsGet(flags)) break;
        // Without this test shape 1 would be handed out as the title although it is a body text or
        // a movie.
        if (!slide->hasTitle) {
          return E_FAIL;
        }
        *result = Shape(1);
        return S_OK;
      case 2:  // Count
        if (!IsGet(flags)) break;
        *result = VARIANT::I4(static_cast<int32_t>(shapes.size()));
        return S_OK;
      case 0: {  // Item
        if (!IsCall(flags) && !IsGet(flags)) break;
        int32_t index = 0;
        const HRESULT indexResult = IndexArg(args, shapes.size(), &index);
        if (FAILED(indexResult)) {
          return indexResult;
        }
        *result = Shape(index);
        return S_OK;
      }
      default:
        break;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  VARIANT Shape(int index) const {
    // Makes the object without checking the index; the callers have made sure of it.
    return VARIANT::Dispatch(
        std::make_shared<ShapeObject>(ShapeRef(m_presentation, m_slideId, index)));
  }
};

// A handle to one slide by its id, so it still means the same slide after others are inserted
// before it.
class SlideObject : public PresentationPart {
 public:
  SlideObject(std::shared_ptr<PresentationData> presentation, int32_t slideId)
      : PresentationPart(QVOfficeObjectKind::Slide, std::move(presentation), slideId) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>&, VARIANT* result) override {
    if ((dispid != 2009 && dispid != 2003) || !IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    // Checked for the id as well, which the object could answer from its own field, so a handle to
    // a slide that is gone fails on both members.
    if (FindSlide(*m_presentation, m_slideId) == nullptr) {
      return E_FAIL;
    }
    *result = dispid == 2009
                  ? VARIANT::I4(m_slideId)
                  : VARIANT::Dispatch(std::make_shared<ShapesObject>(m_presentation, m_slideId));
    return S_OK;
  }

};

class SlidesObject : public PresentationPart {
 public:
  explicit SlidesObject(std::shared_ptr<PresentationData> presentation)
      : PresentationPart(QVOfficeObjectKind::Slides, std::move(presentation)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    // The one member is the call that adds a slide, with a position and a layout.
    if (dispid != 2004 || !IsCall(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (args.size() != 2) {
      return DISP_E_BADPARAMCOUNT;
    }
    int32_t index = 0;
    int32_t layout = 0;
    if (!IntArg(args[0], &index) || !IntArg(args[1], &layout)) {
      return DISP_E_TYPEMISMATCH;
    }
    std::vector<QVOfficeSlide>& slides = m_presentation->state.slides;
    // The position may be one past the end: with three slides, 4 appends and 5 is refused. All
    // checks come before an id is taken, so a refused call uses none up.
    if (index < 1 || index > static_cast<int32_t>(slides.size()) + 1 || layout < 1 ||
        layout > kLayoutLast) {
      return E_INVALIDARG;
    }
    QVOfficeSlide slide;
    // Ids follow the order of making. A slide put at position 1 before slide 256 gets 257, and the
    // deck then reads 257, 256.
    slide.slideId = m_presentation->nextSlideId++;
    slide.hasTitle = layout != kLayoutBlank;
    slides.insert(slides.begin() + (index - 1), slide);
    *result = VARIANT::Dispatch(std::make_shared<SlideObject>(m_presentation, slide.slideId));
    return S_OK;
  }

};

class PageSetupObject : public PresentationPart {
 public:
  explicit PageSetupObject(std::shared_ptr<PresentationData> presentation)
      : PresentationPart(QVOfficeObjectKind::PageSetup, std::move(presentation)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    // Picks the side by id, 2005 for the width and 2004 for the height, so both share the checks
    // and the code below.
    float* side = dispid == 2005   ? &m_presentation->state.slideWidthPt
                  : dispid == 2004 ? &m_presentation->state.slideHeightPt
                                   : nullptr;
    if (side == nullptr) {
      return DISP_E_MEMBERNOTFOUND;
    }
    // Only the put flag is tested; a call without it is answered as a read.
    if (IsPut(flags)) {
      float value = 0;
      if (args.size() != 1) {
        return DISP_E_BADPARAMCOUNT;
      }
      if (!FloatArg(args[0], &value)) {
        return DISP_E_TYPEMISMATCH;
      }
      // Written as a negated "in range" test because every comparison with NaN is false: NaN is
      // refused here, while a test for "too small or too large" would let it through. Both limits,
      // 72 and 4032, are themselves allowed.
      if (!(value >= kMinSlideSidePt && value <= kMaxSlideSidePt)) {
        return E_INVALIDARG;
      }
      *side = value;
      return S_OK;
    }
    *result = VARIANT::R4(*side);
    return S_OK;
  }

};

class PresentationObject : public PresentationPart {
 public:
  explicit PresentationObject(std::shared_ptr<PresentationData> presentation)
      : PresentationPart(QVOfficeObjectKind::Presentation, std::move(presentation)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    switch (dispid) {
      // Saving needs the method flag; the page setup (2012), the slides (2011) and the name (2024)
      // answer as reads.
      case 2036:
        if (!IsCall(flags)) break;
        return SaveAs(args);
      case 2012:
        if (!IsGet(flags)) break;
        *result = VARIANT::Dispatch(std::make_shared<PageSetupObject>(m_presentation));
        return S_OK;
      case 2011:
        if (!IsGet(flags)) break;
        *result = VARIANT::Dispatch(std::make_shared<SlidesObject>(m_presentation));
        return S_OK;
      case 2024:
        if (!IsGet(flags)) break;
        *result = VARIANT::Bstr(m_presentation->state.name);
        return S_OK;
      default:
        break;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // SaveAs(file name, file format, embed fonts): only the Open XML presentation format.
  HRESULT SaveAs(const std::vector<VARIANT>& args) {
    if (args.empty() || args.size() > 3) {
      return DISP_E_BADPARAMCOUNT;
    }
    // The defaults stand for arguments the caller left out at the end, so a path alone saves in
    // the Open XML format.
    int32_t format = kSaveAsOpenXMLPresentation;
    int32_t embedFonts = 0;
    // The size tests stand before each access, so a short argument list is not read past its end.
    if (args[0].vt != VT_BSTR || (args.size() > 1 && !IntArg(args[1], &format)) ||
        (args.size() > 2 && !IntArg(args[2], &embedFonts))) {
      return DISP_E_TYPEMISMATCH;
    }
    if (format != kSaveAsOpenXMLPresentation || args[0].bstrVal.IsEmpty()) {
      return E_INVALIDARG;
    }
    const std::string path = args[0].bstrVal.GetUTF8String();
    std::string error;
    const HRESULT hr =
        QVWritePptx(m_presentation->state, path, State().failSaveAfterParts, &error);
    // On failure the name and the saved path keep their old values; they change only once the file
    // is written.
    if (FAILED(hr)) {
      gQVLogger.Log("save presentation '%s': %s", path.c_str(), error.c_str());
      return hr;
    }
    m_presentation->state.savedPath = args[0].bstrVal;
    // The last part of the path, extension included, becomes the name: "/decks/Talk.pptx" gives
    // "Talk.pptx", and FindPresentation then knows the presentation by that.
    const size_t slash = path.find_last_of('/');
    m_presentation->state.name = QVString(slash == std::string::npos ? path : path.substr(slash + 1));
    return S_OK;
  }
};

// A new presentation, "Presentation<n>" unless opened from a file of that `name`.
std::shared_ptr<PresentationData> NewPresentation(const QVString& name = QVString()) {
  // The caller holds the lock. A number is used up only when no name is given, so opening a file
  // between two new presentations leaves them "Presentation1" and "Presentation2".
  AppState& state = State();
  auto presentation = std::make_shared<PresentationData>();
  presentation->state.name =
      !name.IsEmpty() ? name
                      : QVString("Presentation" + std::to_string(state.nextPresentationNumber++));
  presentation->state.slideWidthPt = kDefaultSlideWidthPt;
  presentation->state.slideHeightPt = kDefaultSlideHeightPt;
  state.presentations.push_back(presentation);
  return presentation;
}

class PresentationsObject : public OfficeObject {
 public:
  PresentationsObject() : OfficeObject(QVOfficeObjectKind::Presentations) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    if (dispid != 2003 || !IsCall(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    int32_t withWindow = kMsoTrue;
    if (args.size() > 1) {
      return DISP_E_BADPARAMCOUNT;
    }
    // Checked before the presentation is made, so an argument of a wrong type leaves no new entry
    // in the list.
    if (!args.empty() && !IntArg(args[0], &withWindow)) {
      return DISP_E_TYPEMISMATCH;
    }
    *result = VARIANT::Dispatch(std::make_shared<PresentationObject>(NewPresentation()));
    return S_OK;
  }
};

// What a show displays right now: id 2004 gives the shown slide and kViewSlideElapsedTime its time
// on screen. Both ask ShownSlideIndex, so a timed show is brought up to the clock on each call.
class ViewObject : public OfficeObject {
 public:
  explicit ViewObject(std::shared_ptr<ShowData> show)
      : OfficeObject(QVOfficeObjectKind::View), m_show(std::move(show)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>&, VARIANT* result) override {
    if (dispid == kViewSlideElapsedTime && IsGet(flags)) {
      // Seconds the shown slide has been on screen, as the application's single.
      uint64_t since = 0;
      ShownSlideIndex(*m_show, &since);
      // Units of 100 ns divided by 1e7 give seconds: a difference of 25000000 is 2.5. A clock that
      // stands at or before `since` gives 0, as the unsigned subtraction would wrap.
      const uint64_t now = QVTime::CurrentTime().GetTime();
      *result = VARIANT::R4(
          now > since ? static_cast<float>(static_cast<double>(now - since) / 1e7) : 0.0f);
      return S_OK;
    }
    if (dispid != 2004 || !IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    const std::vector<QVOfficeSlide>& slides = m_show->presentation->state.slides;
    const int index = ShownSlideIndex(*m_show);
    // Needed for a deck without slides, for which a timed show still reports index 1.
    if (index < 1 || index > static_cast<int>(slides.size())) {
      return E_FAIL;
    }
    *result = VARIANT::Dispatch(
        std::make_shared<SlideObject>(m_show->presentation, slides[index - 1].slideId));
    return S_OK;
  }

 private:
  std::shared_ptr<ShowData> m_show;
};

// Holds the show's data itself, so an object a client keeps goes on answering after the show has
// left the list.
class SlideShowWindowObject : public OfficeObject {
 public:
  explicit SlideShowWindowObject(std::shared_ptr<ShowData> show)
      : OfficeObject(QVOfficeObjectKind::SlideShowWindow), m_show(std::move(show)) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>&, VARIANT* result) override {
    if (!IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    switch (dispid) {
      case 2011:
        *result = Msobool(m_show->active);
        return S_OK;
      case 2003:
        *result = VARIANT::Dispatch(std::make_shared<ViewObject>(m_show));
        return S_OK;
      case 2004:
        *result = VARIANT::Dispatch(std::make_shared<PresentationObject>(m_show->presentation));
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  std::shared_ptr<ShowData> m_show;
};

// A collection: its count under `countId`, item i (from 1) under dispatch id 0.
class CollectionObject : public OfficeObject {
 public:
  // The id of the count differs between collections, 11 for show windows and 1 for add-ins, and so
  // comes in from the subclass.
  CollectionObject(QVOfficeObjectKind kind, DISPID countId)
      : OfficeObject(kind), m_countId(countId) {}

 protected:
  virtual size_t Count() const = 0;
  // `index` counts from 1 and has passed the range check in Member, so implementations subtract 1
  // without a test of their own.
  virtual LPDISPATCH ItemAt(size_t index) const = 0;

  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    if (dispid == m_countId && IsGet(flags)) {
      *result = VARIANT::I4(static_cast<int32_t>(Count()));
      return S_OK;
    }
    if (dispid != 0 || !IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    int32_t index = 0;
    const HRESULT indexResult = IndexArg(args, Count(), &index);
    if (FAILED(indexResult)) {
      return indexResult;
    }
    *result = VARIANT::Dispatch(ItemAt(static_cast<size_t>(index)));
    return S_OK;
  }

 private:
  DISPID m_countId;
};

// Reads the live list of shows on each call, so when a show ends the numbers of those behind it
// move down by one.
class SlideShowWindowsObject : public CollectionObject {
 public:
  SlideShowWindowsObject() : CollectionObject(QVOfficeObjectKind::SlideShowWindows, 11) {}

 protected:
  size_t Count() const override { return State().shows.size(); }
  LPDISPATCH ItemAt(size_t index) const override {
    return std::make_shared<SlideShowWindowObject>(State().shows[index - 1]);
  }
};

// The maker's add-in: InsertAmbrelVideo(presentation name, MP4 path, width, height,
// duration ms), all texts, puts the movie with a poster of its first frame on slide 1.
class AmbrelAddInObject : public OfficeObject {
 public:
  AmbrelAddInObject() : OfficeObject(QVOfficeObjectKind::AddInObject) {}

 protected:
  DISPID IdOfName(const QVString& name) const override {
    // The one object here that resolves a name, so a late-bound client can find the method's id
    // before it calls it.
    return name == "InsertAmbrelVideo" ? kInsertAmbrelVideoId : DISPID_UNKNOWN;
  }

  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT*) override {
    if (dispid != kInsertAmbrelVideoId || !IsCall(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (args.size() != 5) {
      return DISP_E_BADPARAMCOUNT;
    }
    for (const VARIANT& arg : args) {
      if (arg.vt != VT_BSTR) {
        return DISP_E_TYPEMISMATCH;
      }
    }
    // The numbers arrive as text and are all parsed before anything is looked up or changed.
    const std::string width = args[2].bstrVal.GetUTF8String();
    const std::string height = args[3].bstrVal.GetUTF8String();
    const std::string duration = args[4].bstrVal.GetUTF8String();
    char* end = nullptr;
    const float widthPt = std::strtof(width.c_str(), &end);
    // `end` is shared by the three parses, so each test has to follow its own parse. "320pt" stops
    // at the "p" and is refused; an empty text needs its own test, as `end` would then point at
    // the terminator too. Zero is refused for a side but allowed for the duration.
    const bool widthOk = !width.empty() && *end == '\0' && widthPt > 0;
    const float heightPt = std::strtof(height.c_str(), &end);
    const bool heightOk = !height.empty() && *end == '\0' && heightPt > 0;
    const long long durationMS = std::strtoll(duration.c_str(), &end, 10);
    const bool durationOk = !duration.empty() && *end == '\0' && durationMS >= 0;
    if (!widthOk || !heightOk || !durationOk) {
      return E_INVALIDARG;
    }
    const std::shared_ptr<PresentationData> presentation = FindPresentation(args[0].bstrVal);
    if (!presentation) {
      return DISP_E_EXCEPTION;
    }
    QVOfficeMovie movie;
    movie.path = args[1].bstrVal;
    std::string error;
    // The poster is made before the deck is touched, so a movie that cannot be decoded leaves the
    // slides as they were.
    if (!QVMakePosterFrame(movie.path.GetUTF8String(), &movie.posterPNG, &movie.posterWidth,
                           &movie.posterHeight, &error)) {
      gQVLogger.Log("InsertAmbrelVideo: poster frame of '%s': %s",
                    movie.path.GetUTF8String().c_str(), error.c_str());
      return DISP_E_EXCEPTION;
    }
    movie.widthPt = widthPt;
    movie.heightPt = heightPt;
    // Centres the movie on the slide: on a slide 720 points wide a movie of 320 starts at 200. One
    // wider than the slide gets a negative left edge and sticks out equally on both sides.
    movie.leftPt = (presentation->state.slideWidthPt - widthPt) / 2;
    movie.topPt = (presentation->state.slideHeightPt - heightPt) / 2;
    movie.durationMS = durationMS;
    // A deck without slides gets a blank first slide for the video rather than no video.
    std::vector<QVOfficeSlide>& slides = presentation->state.slides;
    if (slides.empty()) {
      QVOfficeSlide slide;
      slide.slideId = presentation->nextSlideId++;
      slide.hasTitle = false;
      slides.push_back(slide);
    }
    // New movies go behind those already on the slide, so existing shape positions stay as they
    // are.
    slides.front().movies.push_back(std::move(movie));
    return S_OK;
  }
};

// An add-in object of another maker: it answers no name.
class ForeignAddInObject : public OfficeObject {
 public:
  ForeignAddInObject() : OfficeObject(QVOfficeObjectKind::AddInObject) {}

 protected:
  HRESULT Member(DISPID, WORD, const std::vector<VARIANT>&, VARIANT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// Reached both through Invoke and through the typed COMAddIn interface. The using lines pick
// OfficeObject's versions of names that both bases bring in. The entry is a copy, so an object in
// a client's hands does not change when the list of add-ins is replaced.
class AddInObject : public OfficeObject, public Office::COMAddIn {
 public:
  explicit AddInObject(QVOfficeAddInForTesting entry)
      : OfficeObject(QVOfficeObjectKind::AddIn), m_entry(std::move(entry)) {}

  using OfficeObject::GetIDsOfNames;
  using OfficeObject::Invoke;

  // The typed getters go through CallOrThrow, so they appear in the call log and turn a failure
  // code into an exception.
  QVString GetProgId() override { return CallOrThrow(3, DISPATCH_PROPERTYGET, {}).bstrVal; }
  LPDISPATCH GetObject() override { return CallOrThrow(7, DISPATCH_PROPERTYGET, {}).pdispVal; }

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>&, VARIANT* result) override {
    if (!IsGet(flags)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (dispid == 3) {
      *result = VARIANT::Bstr(m_entry.progId);
      return S_OK;
    }
    if (dispid != 7) {
      return DISP_E_MEMBERNOTFOUND;
    }
    // An add-in without an object is a success with an empty variant, not an error.
    if (!m_entry.hasObject) {
      result->vt = VT_EMPTY;
      return S_OK;
    }
    // The program id decides which object a client gets: the one that can insert videos or one
    // that refuses every member.
    if (m_entry.progId == kMakerAddInProgId) {
      *result = VARIANT::Dispatch(std::make_shared<AmbrelAddInObject>());
    } else {
      *result = VARIANT::Dispatch(std::make_shared<ForeignAddInObject>());
    }
    return S_OK;
  }

 private:
  QVOfficeAddInForTesting m_entry;
};

class AddInsObject : public CollectionObject, public Office::COMAddIns {
 public:
  AddInsObject() : CollectionObject(QVOfficeObjectKind::AddIns, 1) {}

  using OfficeObject::GetIDsOfNames;
  using OfficeObject::Invoke;

  long GetCount() override { return CallOrThrow(1, DISPATCH_PROPERTYGET, {}).lVal; }
  // Throws for a null index as well as for one that is out of range or of a wrong type; the latter
  // two come from IndexArg by way of Invoke.
  QVComPtr<Office::COMAddIn> Item(VARIANT* index) override {
    if (index == nullptr) {
      AfxThrowOleException(E_POINTER);
    }
    // The collection hands out a plain dispatch pointer, so the typed interface has to be asked
    // for.
    return QueryInterface<Office::COMAddIn>(CallOrThrow(0, DISPATCH_METHOD, {*index}).pdispVal);
  }

 protected:
  size_t Count() const override { return State().addIns.size(); }
  // The add-in object is made anew on each call from a copy of the entry.
  LPDISPATCH ItemAt(size_t index) const override {
    return std::make_shared<AddInObject>(State().addIns[index - 1]);
  }
};

// The root of the object model. The collections it gives out are made anew on each read and hold
// no data of their own, so two of them show the same presentations or shows.
class ApplicationObject : public OfficeObject {
 public:
  ApplicationObject() : OfficeObject(QVOfficeObjectKind::Application) {}

 protected:
  HRESULT Member(DISPID dispid, WORD flags, const std::vector<VARIANT>& args,
                 VARIANT* result) override {
    switch (dispid) {
      case 2030:  // Visible
        if (IsPut(flags)) {
          if (args.size() != 1) {
            return DISP_E_BADPARAMCOUNT;
          }
          // Writes straight into the field, which keeps its old value when the type does not fit.
          // Any number but 0 counts as visible and reads back as -1.
          if (!IntArg(args[0], &m_visible)) {
            return DISP_E_TYPEMISMATCH;
          }
          return S_OK;
        }
        *result = Msobool(m_visible != 0);
        return S_OK;
      case 2001:
        if (!IsGet(flags)) break;
        *result = VARIANT::Dispatch(std::make_shared<PresentationsObject>());
        return S_OK;
      case 2035: {
        if (!IsGet(flags)) break;
        LPDISPATCH addIns = std::make_shared<AddInsObject>();
        *result = VARIANT::Dispatch(std::move(addIns));
        return S_OK;
      }
      case 2006:
        if (!IsGet(flags)) break;
        *result = VARIANT::Dispatch(std::make_shared<SlideShowWindowsObject>());
        return S_OK;
      default:
        break;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  int32_t m_visible = 0;
};

// Gives the running application or starts one, so clients share a single object and its visible
// state. Numbering of new presentations begins again only at a real start. The caller holds the
// lock.
LPDISPATCH StartApplication() {
  AppState& state = State();
  if (!state.application) {
    state.application = std::make_shared<ApplicationObject>();
    state.nextPresentationNumber = 1;
    SetStandInProcessRunning(true);
  }
  return state.application;
}

// Goes through unsigned char because tolower is undefined for negative values, which bytes of
// UTF-8 text can be where char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Clears `object` first, so it is empty after any failure. COM must be initialised before the
// program id is even looked at. The id is compared in lower case, so "PowerPoint.Application"
// matches the constant.
HRESULT QVOfficeCreateObject(const QVString& progId, LPDISPATCH* object) {
  object->reset();
  if (QVWin32ComInitCount() == 0) {
    return CO_E_NOTINITIALIZED;
  }
  if (Lower(progId.GetUTF8String()) != kPowerpointProgId) {
    return CO_E_CLASSSTRING;
  }
  AppState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  // Refuses even when the application already runs; the testing functions and timed shows that
  // start it do not ask this flag.
  if (state.unavailable) {
    return CO_E_SERVER_EXEC_FAILURE;
  }
  *object = StartApplication();
  return S_OK;
}

// Without a default case a compiler can warn when a kind is added but not named here. The "?" is
// left for a value outside the enumeration.
const char* QVOfficeObjectKindName(QVOfficeObjectKind kind) {
  switch (kind) {
    case QVOfficeObjectKind::Application: return "Application";
    case QVOfficeObjectKind::Presentations: return "Presentations";
    case QVOfficeObjectKind::Presentation: return "Presentation";
    case QVOfficeObjectKind::PageSetup: return "PageSetup";
    case QVOfficeObjectKind::Slides: return "Slides";
    case QVOfficeObjectKind::Slide: return "Slide";
    case QVOfficeObjectKind::Shapes: return "Shapes";
    case QVOfficeObjectKind::Shape: return "Shape";
    case QVOfficeObjectKind::TextFrame: return "TextFrame";
    case QVOfficeObjectKind::TextRange: return "TextRange";
    case QVOfficeObjectKind::SlideShowWindows: return "SlideShowWindows";
    case QVOfficeObjectKind::SlideShowWindow: return "SlideShowWindow";
    case QVOfficeObjectKind::View: return "View";
    case QVOfficeObjectKind::AddIns: return "AddIns";
    case QVOfficeObjectKind::AddIn: return "AddIn";
    case QVOfficeObjectKind::AddInObject: return "AddInObject";
    case QVOfficeObjectKind::Any: return "Any";
  }
  return "?";
}

// Puts back the state of a fresh process, windows and COM count included. Objects that a client
// still holds keep their own data, but it no longer belongs to the lists.
void QVOfficeTesting::ResetForTesting() {
  AppState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.unavailable = false;
  state.application.reset();
  // Goes through EndShows and not a plain clear, so the shows' windows are closed too.
  EndShows([](const ShowData&) { return true; });
  state.presentations.clear();
  state.addIns = {{QVString(kMakerAddInProgId), true}};
  state.rules.clear();
  state.calls.clear();
  state.failSaveAfterParts = -1;
  state.nextPresentationNumber = 1;
  SetStandInProcessRunning(false);
  QVWin32ResetComForTesting();
}

int QVOfficeTesting::ComInitCountForTesting() { return QVWin32ComInitCount(); }

void QVOfficeTesting::RefuseComForTesting(bool refuse) { QVWin32RefuseComForTesting(refuse); }

void QVOfficeTesting::SetApplicationUnavailableForTesting(bool unavailable) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().unavailable = unavailable;
}

// Takes effect for the next read of the collection; add-in objects handed out earlier keep their
// entry.
void QVOfficeTesting::SetAddInsForTesting(const std::vector<QVOfficeAddInForTesting>& addIns) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().addIns = addIns;
}

// A rule starts with its own count at 0, so `firstCall` counts from here on and not from earlier
// calls. Several rules can stand side by side.
void QVOfficeTesting::FailCallsForTesting(QVOfficeObjectKind kind, DISPID dispid, int firstCall,
                                          int count, SCODE sc) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().rules.push_back({kind, dispid, firstCall, count, sc});
}

// Stays in force for all later saves until it is set again or everything is reset.
void QVOfficeTesting::FailSaveForTesting(const QVOfficeSaveFailure& failure) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().failSaveAfterParts = failure.afterParts;
}

// Gives a copy, as the log grows with each call made after the lock is released.
std::vector<QVOfficeCall> QVOfficeTesting::CallsForTesting() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return State().calls;
}

// Empties the log alone; the failure rules keep the calls they have counted.
void QVOfficeTesting::ClearCallsForTesting() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().calls.clear();
}

void QVOfficeTesting::StartApplicationForTesting() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  StartApplication();
}

// Reads the process flag, which StartApplication and ResetForTesting change together with the
// application object.
bool QVOfficeTesting::IsApplicationRunningForTesting() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return gStandInProcessRunning;
}

// Starts the application if needed and returns the new presentation's name, the key by which the
// other testing functions find it.
QVString QVOfficeTesting::OpenPresentationForTesting(const std::vector<QVOfficeSlide>& slides) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  StartApplication();
  const std::shared_ptr<PresentationData> presentation = NewPresentation();
  for (QVOfficeSlide slide : slides) {
    // The loop variable is a copy, so the caller's slides keep their ids while those in the deck
    // get 256, 257 and so on.
    slide.slideId = presentation->nextSlideId++;
    presentation->state.slides.push_back(std::move(slide));
  }
  return presentation->state.name;
}

// A snapshot by value: later changes to a presentation do not reach the copies.
std::vector<QVOfficePresentation> QVOfficeTesting::PresentationsForTesting() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  std::vector<QVOfficePresentation> copies;
  for (const auto& presentation : State().presentations) {
    copies.push_back(presentation->state);
  }
  return copies;
}

bool QVOfficeTesting::ShowSlideForTesting(const QVString& presentationName, int slideIndex,
                                          bool active) {
  AppState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const std::shared_ptr<PresentationData> presentation = FindPresentation(presentationName);
  // The slide must exist, so a deck without slides cannot be shown and an index past the end
  // changes nothing.
  if (!presentation || slideIndex < 1 ||
      slideIndex > static_cast<int>(presentation->state.slides.size())) {
    return false;
  }
  const uint64_t now = QVTime::CurrentTime().GetTime();
  // A presentation has at most one show made here: an existing one is moved, and a new one is
  // added only when the search finds none.
  for (const auto& show : state.shows) {
    if (show->presentation == presentation) {
      uint64_t since = 0;
      // Asks for the present slide while the show may still be timed, which is why `timed` is
      // cleared only afterwards. Setting the same slide again lets its time on screen run on;
      // another slide starts from `now`.
      if (ShownSlideIndex(*show, &since) != slideIndex) {
        since = now;  // the scripted slide comes on screen now
      }
      show->shownSinceNS100 = since;
      show->slideIndex = slideIndex;
      show->active = active;
      show->timed = false;  // the script takes a timed show over
      return true;
    }
  }
  // The new show has no window, so ending the played shows leaves it running.
  auto show = std::make_shared<ShowData>(ShowData{presentation, slideIndex, active});
  show->shownSinceNS100 = now;
  state.shows.push_back(std::move(show));
  return true;
}

// Ends every show of a presentation with this name; the presentation itself stays open.
void QVOfficeTesting::EndSlideShowForTesting(const QVString& presentationName) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  EndShows(
      [&](const ShowData& show) { return show.presentation->state.name == presentationName; });
}

bool QVOfficeStartTimedShow(const QVString& name, const std::vector<QVOfficeSlide>& slides,
                            QVString* error) {
  AppState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  // At most one played show exists at a time, so the earlier one goes first. Its presentation
  // stays in the list, and it is not brought back if the new window cannot be made.
  EndShows(IsPlayedShow);
  // PowerPoint's own class name for its slide-show windows; registering it again fails
  // harmlessly.
  static const char16_t kWindowClass[] = u"screenClass";
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
  const QVString title = QVString("Slide Show - ") + name;
  const HWND window = CreateWindowExW(0, kWindowClass, title.GetBuffer(), WS_OVERLAPPEDWINDOW,
                                      0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // The window comes before the application and the presentation, so a failure here starts
  // neither.
  if (window == nullptr) {
    *error = QVString("cannot make the window of the slide show of '") + name + QVString("'");
    gQVLogger.Log("%s", error->GetUTF8String().c_str());
    return false;
  }
  // The window shows the shown slide: a screen recorder records this picture.
  QVWin32SetWindowPicture(window, [](int width, int height, std::vector<uint8_t>* bgra) {
    // Captures nothing: the picture is that of whichever show is active when it is asked for,
    // computed from the clock at that moment.
    return QVOfficeRenderShownSlide(width, height, bgra);
  });
  SetForegroundWindow(window);
  StartApplication();
  // The given name keeps this deck out of the numbering of new presentations.
  const std::shared_ptr<PresentationData> presentation = NewPresentation(name);
  for (QVOfficeSlide slide : slides) {
    slide.slideId = presentation->nextSlideId++;
    presentation->state.slides.push_back(std::move(slide));
  }
  // The show in front is the active one.
  for (const auto& show : state.shows) {
    // Needed because QVOfficeActiveShownSlide takes the first active show, and the new one is
    // added at the end of the list.
    show->active = false;
  }
  auto show = std::make_shared<ShowData>();
  show->presentation = presentation;
  show->timed = true;
  // The time of slide 1 starts here, after the set-up, so making the window does not shorten it.
  show->startNS100 = QVTime::CurrentTime().GetTime();
  show->window = window;
  state.shows.push_back(std::move(show));
  return true;
}

// Shows that a script made without a window go on.
void QVOfficeEndTimedShows() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  EndShows(IsPlayedShow);
}

// Copies out the slide shown by the first active show in the list. False means that no show is
// active or that this show has no slide at its index; `slide` is then left as it was.
bool QVOfficeActiveShownSlide(QVOfficeSlide* slide) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  for (const auto& show : State().shows) {
    if (!show->active) {
      continue;
    }
    const std::vector<QVOfficeSlide>& slides = show->presentation->state.slides;
    const int index = ShownSlideIndex(*show);
    if (index < 1 || index > static_cast<int>(slides.size())) {
      return false;
    }
    *slide = slides[index - 1];
    return true;
  }
  return false;
}
