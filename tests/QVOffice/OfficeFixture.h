// Fixture of the presentation automation tests: the layer reset around each test, COM
// initialised on the test's thread, and a driver on the running application.
#pragma once

#include "QVOfficeTesting.h"
#include "TestHome.h"
#include "afxdisp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qvtest {

class OfficeFixture : public TestHome {
 protected:
  void SetUp() override {
    QVOfficeTesting::ResetForTesting();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { QVOfficeTesting::ResetForTesting(); }

  // A driver on "PowerPoint.Application".
  void Connect(COleDispatchDriver* app) { ASSERT_TRUE(app->CreateDispatch("Powerpoint.Application")); }

  // The slide-show windows, walked by count and index as the slide tracker walks them.
  std::vector<LPDISPATCH> SlideShowWindows(COleDispatchDriver& app) {
    LPDISPATCH windows;
    app.GetProperty(2006, VT_DISPATCH, &windows);
    COleDispatchDriver list(windows);
    int32_t count = 0;
    list.GetProperty(11, VT_I4, &count);
    std::vector<LPDISPATCH> found;
    for (int32_t i = 1; i <= count; ++i) {
      LPDISPATCH window;
      list.InvokeHelper(0, DISPATCH_METHOD, VT_DISPATCH, &window, VTS_I4, i);
      found.push_back(window);
    }
    return found;
  }

  // A new presentation of the running application.
  LPDISPATCH AddPresentation(COleDispatchDriver& app) {
    LPDISPATCH presentations;
    app.GetProperty(2001, VT_DISPATCH, &presentations);
    COleDispatchDriver collection(presentations);
    LPDISPATCH presentation;
    collection.InvokeHelper(2003, DISPATCH_METHOD, VT_DISPATCH, &presentation, VTS_I4, 1);
    return presentation;
  }
};

// The SCODE a call throws as COleException; S_OK when it throws nothing.
inline SCODE ThrownScode(const std::function<void()>& call) {
  try {
    call();
  } catch (const COleException& e) {
    return e.m_sc;
  }
  return S_OK;
}

}  // namespace qvtest
