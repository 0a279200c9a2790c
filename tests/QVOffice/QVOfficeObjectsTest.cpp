// The object model a slide tracker walks (slide-show windows down to text ranges), the
// deck creator's calls, and the seams: failures on chosen calls, the add-in list, the log.
#include "OfficeFixture.h"
#include "NamedCases.h"

#include "QVOfficeTesting.h"
#include "afxdisp.h"
#include "mso.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qvtest::ThrownScode;

// Builds the slide description that presentations are opened with. Whether a slide has a title is
// decided by hasTitle, not by the title text being empty.
QVOfficeSlide Slide(const char* title, std::vector<QVString> bodies = {}, bool hasTitle = true) {
  QVOfficeSlide slide;
  slide.hasTitle = hasTitle;
  slide.title = title;
  slide.bodies = std::move(bodies);
  return slide;
}

class ObjectsTest : public qvtest::OfficeFixture {
 protected:
  // Connects and returns a driver on the active show's view, after walking the windows.
  LPDISPATCH ActiveView(COleDispatchDriver& app) {
    // More than one show can be open, so the windows are searched for the first whose active
    // property is nonzero; a null result means that no show is active.
    for (const LPDISPATCH& window : SlideShowWindows(app)) {
      COleDispatchDriver w(window);
      int32_t active = 0;
      w.GetProperty(2011, VT_I4, &active);
      if (active != 0) {
        LPDISPATCH view;
        w.GetProperty(2003, VT_DISPATCH, &view);
        return view;
      }
    }
    return nullptr;
  }
};

TEST_F(ObjectsTest, TheShownSlideIsReachedWithItsIdTitleAndTexts) {
  const QVString first = QVOfficeTesting::OpenPresentationForTesting({Slide("One")});
  const QVString second = QVOfficeTesting::OpenPresentationForTesting(
      {Slide("A"), Slide("", {"body one", "body two"}, false)});
  // Passing false leaves this show's window inactive, so the walk has to skip it and end at the
  // second presentation.
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(first, 1, false));
  ASSERT_TRUE(QVOfficeTesting::ShowSlideForTesting(second, 2));
  COleDispatchDriver app;
  Connect(&app);
  COleDispatchDriver view(ActiveView(app));
  ASSERT_TRUE(view.m_lpDispatch);
  LPDISPATCH slideDispatch;
  view.GetProperty(2004, VT_DISPATCH, &slideDispatch);
  COleDispatchDriver slide(slideDispatch);
  int32_t id = 0;
  slide.GetProperty(2009, VT_I4, &id);
  EXPECT_EQ(id, 257);  // the second slide of its presentation
  LPDISPATCH shapesDispatch;
  slide.GetProperty(2003, VT_DISPATCH, &shapesDispatch);
  COleDispatchDriver shapes(shapesDispatch);
  // Starts at a value that is neither answer, so the 0 checked below must have been written by the
  // call.
  int32_t hasTitle = -5;
  int32_t count = 0;
  shapes.GetProperty(2004, VT_I4, &hasTitle);
  shapes.GetProperty(2, VT_I4, &count);
  EXPECT_EQ(hasTitle, 0);
  EXPECT_EQ(count, 2);
  // Asking for the title of a slide that has none throws, so a caller has to read property 2004
  // first.
  EXPECT_EQ(ThrownScode([&] {
              LPDISPATCH title;
              shapes.GetProperty(2006, VT_DISPATCH, &title);
            }),
            E_FAIL);
  LPDISPATCH shapeDispatch;
  // Shapes take their index as a VARIANT, while the windows take a plain VTS_I4. Counting starts
  // at 1, so 2 is the shape with the second body text.
  shapes.InvokeHelper(0, DISPATCH_METHOD, VT_DISPATCH, &shapeDispatch, VTS_VARIANT,
                      VARIANT::I4(2));
  COleDispatchDriver shape(shapeDispatch);
  int32_t hasText = 0;
  shape.GetProperty(2014, VT_I4, &hasText);
  EXPECT_NE(hasText, 0);
  LPDISPATCH frame;
  shape.GetProperty(121, VT_DISPATCH, &frame);
  LPDISPATCH range;
  COleDispatchDriver(frame).GetProperty(2004, VT_DISPATCH, &range);
  QVString text;
  COleDispatchDriver(range).GetProperty(0, VT_BSTR, &text);
  EXPECT_EQ(text.GetUTF8String(), "body two");
  // This variable serves twice: first it holds the collection, then, after the indexed call, the
  // second window in it.
  LPDISPATCH window;
  COleDispatchDriver windows;
  app.GetProperty(2006, VT_DISPATCH, &window);
  windows.AttachDispatch(window);
  windows.InvokeHelper(0, DISPATCH_METHOD, VT_DISPATCH, &window, VTS_I4, 2);
  LPDISPATCH presentation;
  COleDispatchDriver(window).GetProperty(2004, VT_DISPATCH, &presentation);
  QVString name;
  COleDispatchDriver(presentation).GetProperty(2024, VT_BSTR, &name);
  EXPECT_EQ(name, second);
  EXPECT_EQ(ThrownScode([&] {
              windows.InvokeHelper(0, DISPATCH_METHOD, VT_DISPATCH, &window, VTS_I4, 3);
            }),
            DISP_E_BADINDEX);
}

// Every kind of object refuses a dispatch id it does not have; ids are per object kind.
struct UnknownIdCase {
  // Some of the ids are ones that other kinds do answer: 2009 is a slide's id and 2024 a
  // presentation's name, yet the application and the presentations collection refuse them.
  const char* name;
  std::vector<DISPID> path;  // property gets from the application
  DISPID unknown;
};
QV_PRINT_CASE_NAME(UnknownIdCase)
const UnknownIdCase kUnknownIdCases[] = {
    {"application", {}, 2009},
    {"slide_show_windows", {2006}, 2030},
    {"presentations", {2001}, 2024},
    {"add_ins", {2035}, 2003},
};
class UnknownIdTest : public ObjectsTest, public ::testing::WithParamInterface<UnknownIdCase> {};

TEST_P(UnknownIdTest, IsRefusedWithMemberNotFound) {
  COleDispatchDriver object;
  Connect(&object);
  // Each get moves the one driver a step further down; an empty path leaves it on the application
  // itself.
  for (DISPID id : GetParam().path) {
    LPDISPATCH next;
    object.GetProperty(id, VT_DISPATCH, &next);
    object.AttachDispatch(next);
  }
  LPDISPATCH unused;
  EXPECT_EQ(ThrownScode([&] { object.GetProperty(GetParam().unknown, VT_DISPATCH, &unused); }),
            DISP_E_MEMBERNOTFOUND);
}
INSTANTIATE_TEST_SUITE_P(Kinds, UnknownIdTest, ::testing::ValuesIn(kUnknownIdCases),
                         qvtest::CaseName());

TEST_F(ObjectsTest, TheDeckCreatorsCallsShapeANewPresentation) {
  COleDispatchDriver app;
  Connect(&app);
  app.SetProperty(2030, VT_I4, 1);
  COleDispatchDriver presentation(AddPresentation(app));
  LPDISPATCH pageSetup;
  presentation.GetProperty(2012, VT_DISPATCH, &pageSetup);
  COleDispatchDriver page(pageSetup);
  float width = 0;
  page.GetProperty(2005, VT_R4, &width);
  EXPECT_EQ(width, 720.0f);
  page.SetProperty(2005, VT_R4, 960.0f);
  page.SetProperty(2004, VT_R4, 540.0f);
  // A height of 0 is refused and leaves the 540 set before, as the check on the open presentation
  // shows.
  EXPECT_EQ(ThrownScode([&] { page.SetProperty(2004, VT_R4, 0.0f); }), E_INVALIDARG);
  LPDISPATCH slidesDispatch;
  presentation.GetProperty(2011, VT_DISPATCH, &slidesDispatch);
  COleDispatchDriver slides(slidesDispatch);
  LPDISPATCH slide;
  // The first argument is the position, counted from 1; the second decides here whether the slide
  // has a title: 1 gives one, 12 does not.
  slides.InvokeHelper(2004, DISPATCH_METHOD, VT_DISPATCH, &slide, VTS_I4 VTS_I4, 1, 1);
  slides.InvokeHelper(2004, DISPATCH_METHOD, VT_DISPATCH, &slide, VTS_I4 VTS_I4, 1, 12);
  int32_t id = 0;
  COleDispatchDriver(slide).GetProperty(2009, VT_I4, &id);
  // Ids follow the order of creation, not the position: the slide put in front is the second one
  // made and so gets 257.
  EXPECT_EQ(id, 257);
  // With two slides present, position 4 would leave a hole.
  EXPECT_EQ(ThrownScode([&] {
              slides.InvokeHelper(2004, DISPATCH_METHOD, VT_DISPATCH, &slide, VTS_I4 VTS_I4, 4, 1);
            }),
            E_INVALIDARG);
  const auto open = QVOfficeTesting::PresentationsForTesting();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].slideWidthPt, 960.0f);
  EXPECT_EQ(open[0].slideHeightPt, 540.0f);
  ASSERT_EQ(open[0].slides.size(), 2u);
  EXPECT_EQ(open[0].slides[0].slideId, 257);  // inserted before the first
  EXPECT_FALSE(open[0].slides[0].hasTitle);
  EXPECT_TRUE(open[0].slides[1].hasTitle);
}

TEST_F(ObjectsTest, AddInListFailuresAndTheCallLogAreUnderTheTestsControl) {
  QVOfficeTesting::SetAddInsForTesting(
      {{"Other.Addin", true}, {"Empty.Addin", false}, {"OrvaneDolvera.COMAddin", true}});
  // Arms dispatch id 1 of the add-in collection, the one GetCount uses, so that its second call
  // fails, once. The three GetCount calls below therefore give 3, E_FAIL and 3.
  QVOfficeTesting::FailCallsForTesting(QVOfficeObjectKind::AddIns, 1, 2, 1);
  COleDispatchDriver app;
  Connect(&app);
  LPDISPATCH collection;
  app.GetProperty(2035, VT_DISPATCH, &collection);
  QVComPtr<Office::COMAddIns> addIns;
  ASSERT_EQ(QueryInterface(collection, Office::COMAddIn::kIID, &addIns), E_NOINTERFACE);
  ASSERT_EQ(QueryInterface(collection, Office::COMAddIns::kIID, &addIns), S_OK);
  EXPECT_EQ(addIns->GetCount(), 3);
  EXPECT_EQ(ThrownScode([&] { addIns->GetCount(); }), E_FAIL);  // the second call
  EXPECT_EQ(addIns->GetCount(), 3);
  VARIANT index = VARIANT::Int(2);
  const QVComPtr<Office::COMAddIn> empty = addIns->Item(&index);
  EXPECT_EQ(empty->GetProgId().GetUTF8String(), "Empty.Addin");
  // An add-in can be listed without an object, so the result has to be checked before it is used.
  EXPECT_FALSE(empty->GetObject());
  index = VARIANT::Int(1);
  const LPDISPATCH foreign = addIns->Item(&index)->GetObject();
  // Having an object is not enough to recognise the wanted add-in: the first one does not know the
  // name, while the third resolves it to an id.
  std::vector<DISPID> ids;
  EXPECT_EQ(foreign->GetIDsOfNames({"InsertAmbrelVideo"}, 1033, &ids), DISP_E_UNKNOWNNAME);
  index = VARIANT::Int(3);
  const LPDISPATCH ours = addIns->Item(&index)->GetObject();
  EXPECT_EQ(ours->GetIDsOfNames({"InsertAmbrelVideo"}, 1033, &ids), S_OK);
  EXPECT_NE(ids.at(0), DISPID_UNKNOWN);
  index = VARIANT::Int(4);
  EXPECT_EQ(ThrownScode([&] { addIns->Item(&index); }), DISP_E_BADINDEX);

  // The log starts with the property get for the collection, so creating the driver left no entry.
  // Entries 1 and 2 are the first two GetCount calls; more calls follow them, which is why the
  // size is only bounded from below.
  const std::vector<QVOfficeCall> calls = QVOfficeTesting::CallsForTesting();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, QVOfficeObjectKind::Application);
  EXPECT_EQ(calls[0].dispid, 2035);
  EXPECT_EQ(calls[0].flags, DISPATCH_PROPERTYGET);
  EXPECT_EQ(calls[2].kind, QVOfficeObjectKind::AddIns);  // the failed call is logged too
  EXPECT_EQ(calls[2].dispid, 1);
}

// Reset also zeroes the COM count, although the fixture's CoInitialize had no matching
// CoUninitialize. TearDown resets once more afterwards, so a reset with nothing open has to work
// too.
TEST_F(ObjectsTest, ResetClosesTheApplication) {
  QVOfficeTesting::OpenPresentationForTesting({Slide("x")});
  EXPECT_TRUE(QVOfficeTesting::IsApplicationRunningForTesting());
  QVOfficeTesting::ResetForTesting();
  EXPECT_FALSE(QVOfficeTesting::IsApplicationRunningForTesting());
  EXPECT_TRUE(QVOfficeTesting::PresentationsForTesting().empty());
  EXPECT_EQ(QVOfficeTesting::ComInitCountForTesting(), 0);
}

}  // namespace
