// COM use counts, the dispatch driver's argument and result checks, and the application's
// objects answered by dispatch id, kind by kind.
#include "OfficeFixture.h"
#include "NamedCases.h"

#include "QVOfficeTesting.h"
#include "afxdisp.h"
#include "mso.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using qvtest::ThrownScode;

class ComCountTest : public qvtest::OfficeFixture {};

// The fixture's call and the one here bring this thread to 2. The other thread starts from its own
// zero, so its first call returns S_OK, not S_FALSE. The three calls at the end go to 1, to 0 and
// then stay there, which the last S_OK confirms.
TEST_F(ComCountTest, NestedCallsAreCountedPerThreadAndExtraUninitialiseIsIgnored) {
  EXPECT_EQ(QVOfficeTesting::ComInitCountForTesting(), 1);  // the fixture's call
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(QVOfficeTesting::ComInitCountForTesting(), 2);
  int otherThreadFirst = -1;
  std::thread([&] {
    otherThreadFirst = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(otherThreadFirst, S_OK);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(QVOfficeTesting::ComInitCountForTesting(), 0);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
}

TEST_F(ComCountTest, CreateDispatchNeedsComAKnownClassAndAnAvailableApplication) {
  COleDispatchDriver app;
  COleException error(S_OK);
  EXPECT_FALSE(app.CreateDispatch("Nothing.Application", &error));
  EXPECT_EQ(error.m_sc, CO_E_CLASSSTRING);
  QVOfficeTesting::SetApplicationUnavailableForTesting(true);
  EXPECT_FALSE(app.CreateDispatch("PowerPoint.Application", &error));
  // A failed creation must not leave the application running.
  EXPECT_FALSE(QVOfficeTesting::IsApplicationRunningForTesting());
  QVOfficeTesting::SetApplicationUnavailableForTesting(false);
  // Takes back the fixture's single call, so the count is 0 and creation is refused although the
  // application is available again.
  CoUninitialize();
  EXPECT_FALSE(app.CreateDispatch("PowerPoint.Application", &error));
  EXPECT_EQ(error.m_sc, CO_E_NOTINITIALIZED);
  CoInitialize(nullptr);
  ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
  EXPECT_TRUE(QVOfficeTesting::IsApplicationRunningForTesting());
  // A second driver attaches to the same application: presentations are shared.
  AddPresentation(app);
  // The two spellings differ in case and still reach one object, so the program id is matched
  // without regard to case.
  COleDispatchDriver second;
  ASSERT_TRUE(second.CreateDispatch("Powerpoint.Application"));
  EXPECT_EQ(second.m_lpDispatch, app.m_lpDispatch);
  app.ReleaseDispatch();
  second.ReleaseDispatch();
  // Released drivers leave the application and its presentation open.
  EXPECT_TRUE(QVOfficeTesting::IsApplicationRunningForTesting());
  EXPECT_EQ(QVOfficeTesting::PresentationsForTesting().size(), 1u);
}

class DriverTest : public qvtest::OfficeFixture {};

TEST_F(DriverTest, ArgumentsAndResultsAreCheckedAgainstTheirDeclaredTypes) {
  COleDispatchDriver app;
  Connect(&app);
  COleDispatchDriver presentation(AddPresentation(app));
  // Two types are declared but three values follow.
  EXPECT_EQ(ThrownScode([&] {
              presentation.InvokeHelper(2036, DISPATCH_METHOD, VT_EMPTY, nullptr,
                                        VTS_BSTR VTS_I4, QVString("a.pptx"), 11, 0);
            }),
            DISP_E_BADPARAMCOUNT);
  // Declared types and values agree here; it is the called method that wants a string first.
  EXPECT_EQ(ThrownScode([&] {
              presentation.InvokeHelper(2036, DISPATCH_METHOD, VT_EMPTY, nullptr,
                                        VTS_I4 VTS_I4 VTS_I4, 1, 11, 0);
            }),
            DISP_E_TYPEMISMATCH);  // the path must be a string
  // Declared as a number but passed as a string, so the list and the value disagree.
  EXPECT_EQ(ThrownScode([&] {
              presentation.InvokeHelper(2036, DISPATCH_METHOD, VT_EMPTY, nullptr,
                                        VTS_I4, QVString("text"));
            }),
            DISP_E_TYPEMISMATCH);
  int32_t notAString = 0;
  EXPECT_EQ(ThrownScode([&] { presentation.GetProperty(2024, VT_I4, &notAString); }),
            DISP_E_TYPEMISMATCH);
  // A driver without an object throws E_POINTER ahead of any complaint about the result, which
  // here is an integer declared as a string.
  COleDispatchDriver empty;
  EXPECT_EQ(ThrownScode([&] { empty.GetProperty(2024, VT_BSTR, &notAString); }), E_POINTER);
  // Detaching empties the driver and hands the object to the caller; attaching it again makes the
  // driver usable, as reading the name shows.
  LPDISPATCH detached = presentation.DetachDispatch();
  EXPECT_FALSE(presentation.m_lpDispatch);
  presentation.AttachDispatch(detached);
  QVString name;
  presentation.GetProperty(2024, VT_BSTR, &name);
  EXPECT_EQ(name.GetUTF8String(), "Presentation1");
}
}  // namespace
