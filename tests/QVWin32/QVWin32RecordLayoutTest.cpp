// The records the Windows layer shares with its callers have the layout of Windows of the
// same pointer size: x64 in the 64-bit tree, x86 in the 32-bit one. The headers check the
// sizes at compile time; this prints the build's figures and checks the member offsets
// that move with the pointer size too.
#include "QVWin32Types.h"
#include "shellapi.h"
#include "windows.h"

#include "NamedCases.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>

namespace {

struct LayoutCase {
  const char* name;
  size_t actual;
  size_t x64;
  size_t x86;
};
QV_PRINT_CASE_NAME(LayoutCase)

const LayoutCase kLayoutCases[] = {
    {"MSG_size", sizeof(MSG), 48, 28},
    {"MSG_time", offsetof(MSG, time), 32, 16},
    {"MSG_pt", offsetof(MSG, pt), 36, 20},
    {"WNDCLASSEXW_size", sizeof(WNDCLASSEXW), 80, 48},
    {"WNDCLASSEXW_hInstance", offsetof(WNDCLASSEXW, hInstance), 24, 20},
    {"WNDCLASSEXW_hIconSm", offsetof(WNDCLASSEXW, hIconSm), 72, 44},
    {"CREATESTRUCTW_size", sizeof(CREATESTRUCTW), 80, 48},
    {"CREATESTRUCTW_style", offsetof(CREATESTRUCTW, style), 48, 32},
    {"CREATESTRUCTW_lpszName", offsetof(CREATESTRUCTW, lpszName), 56, 36},
    {"CREATESTRUCTW_dwExStyle", offsetof(CREATESTRUCTW, dwExStyle), 72, 44},
    {"NOTIFYICONDATAW_size", sizeof(NOTIFYICONDATAW), 976, 956},
    {"NOTIFYICONDATAW_guidItem", offsetof(NOTIFYICONDATAW, guidItem), 952, 936},
    {"NOTIFYICONDATAW_hBalloonIcon", offsetof(NOTIFYICONDATAW, hBalloonIcon), 968, 952},
    // Records without pointers are the same in both.
    {"WINDOWPLACEMENT_size", sizeof(WINDOWPLACEMENT), 44, 44},
    {"MINMAXINFO_size", sizeof(MINMAXINFO), 40, 40},
};

class RecordLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RecordLayoutTest, MatchesWindowsOfTheSamePointerSize) {
  const LayoutCase& row = GetParam();
  std::cout << "pointer size " << sizeof(void*) << ", " << row.name << " " << row.actual
            << "\n";
  EXPECT_EQ(row.actual, sizeof(void*) == 8 ? row.x64 : row.x86);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         qvtest::CaseName());

}  // namespace
