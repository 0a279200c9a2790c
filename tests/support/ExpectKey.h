// One assertion for "this call raises QVTNException with key K", so tests never hand-write
// the try/catch. On failure it says what was raised instead (another key, another
// exception type, or nothing).
#pragma once

#include "QVTNException.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace qvtest {

// `detailPart`, when not empty, must be in the exception's detail as well.
template <typename Call>
::testing::AssertionResult RaisesKey(Call&& call, const std::string& key,
                                     const std::string& detailPart = std::string()) {
  try {
    call();
  } catch (const QVTNException& e) {
    const std::string raised = e.GetReason().GetUTF8String();
    const std::string detail = e.GetDetail().GetUTF8String();
    if (raised == key && detail.find(detailPart) != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
    if (raised == key) {
      return ::testing::AssertionFailure() << "raised \"" << key << "\" with the detail \""
                                           << detail << "\", without \"" << detailPart << "\"";
    }
    return ::testing::AssertionFailure()
           << "raised QVTNException \"" << raised << "\" (" << e.GetFile() << ":" << e.GetLine()
           << ") instead of \"" << key << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure()
           << "raised " << typeid(e).name() << " (" << e.what() << ") instead of QVTNException \""
           << key << "\"";
  } catch (...) {
    return ::testing::AssertionFailure()
           << "raised an unknown exception instead of QVTNException \"" << key << "\"";
  }
  return ::testing::AssertionFailure() << "raised nothing; expected QVTNException \"" << key
                                       << "\"";
}

}  // namespace qvtest

// QV_EXPECT_KEY(context.SetProjectFolder(missing), "kQVTNExceptionProjectNotFound");
#define QV_EXPECT_KEY(statement, key) \
  EXPECT_TRUE(::qvtest::RaisesKey([&]() { statement; }, (key)))
#define QV_ASSERT_KEY(statement, key) \
  ASSERT_TRUE(::qvtest::RaisesKey([&]() { statement; }, (key)))
// The key, with `part` in the exception's detail.
#define QV_EXPECT_KEY_DETAIL(statement, key, part) \
  EXPECT_TRUE(::qvtest::RaisesKey([&]() { statement; }, (key), (part)))
