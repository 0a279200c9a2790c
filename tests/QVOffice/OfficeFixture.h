// Fixture of the presentation automation tests: the layer reset around each test, COM
// initialised on the test's thread, and a driver on the running application.
#pragma once

#include "QVOfficeTesting.h"
#include "TestHome.h"
#include "afxdisp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
