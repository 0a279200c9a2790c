// The exception handler of a cloud test that expects none: any exception the cloud services
// report fails the test, with its reason.
#pragma once

#include "tenareccore/IQVCustomExceptionHandler.h"

#include "QVTNException.h"

#include <gtest/gtest.h>

namespace qvtest {

class FailOnCloudException : public IQVCustomExceptionHandler {
 public:
  void OnUnknownException() override { ADD_FAILURE() << "unexpected exception"; }
  void OnException(const QVTNException& e) override {
    ADD_FAILURE() << "unexpected exception " << e.GetReason().GetUTF8String();
  }
};

}  // namespace qvtest
