// The foundation's shortcuts in the system's hot-key terms.
#include "NamedCases.h"

#include "QVShortCut.h"
#include "windows.h"

#include <gtest/gtest.h>

namespace {

// The modifiers are a bit mask: 1 is Windows, 2 is Shift, and 12 = 8 + 4 is Control with Alt. An
// unknown key gives virtual key 0 and a false result, yet its modifiers are still translated.
struct ShortCutCase {
  const char* name;
  uint32_t modifiers;
  uint32_t key;
  bool known;
  UINT expectModifiers;
  UINT expectVirtualKey;
};
QV_PRINT_CASE_NAME(ShortCutCase)

const ShortCutCase kShortCuts[] = {
    {"shift_end", 2, 6, true, MOD_SHIFT, VK_END},
    {"pause", 0, 149, true, 0, VK_PAUSE},
    {"control_alt_x", 12, 88, true, MOD_CONTROL | MOD_ALT, 'X'},
    {"control_alt_p", 12, 80, true, MOD_CONTROL | MOD_ALT, 'P'},
    {"windows_digit", 1, '7', true, MOD_WIN, '7'},
    {"unknown_key_has_none", 2, 200, false, MOD_SHIFT, 0},
    {"lower_case_is_no_key", 0, 'x', false, 0, 0},
};

class QVShortCutTest : public ::testing::TestWithParam<ShortCutCase> {};

TEST_P(QVShortCutTest, GivesTheSystemsModifiersAndVirtualKey) {
  const ShortCutCase& row = GetParam();
  // Neither value is expected in any row, so the rows expecting 0 prove that both outputs are
  // written, even when the call returns false.
  uint32_t modifiers = 0xFFFF;
  uint32_t virtualKey = 0xFFFF;
  EXPECT_EQ(QVShortCut(row.modifiers, row.key).GetPlatformShortCut(modifiers, virtualKey),
            row.known);
  EXPECT_EQ(modifiers, row.expectModifiers);
  EXPECT_EQ(virtualKey, row.expectVirtualKey);
}

INSTANTIATE_TEST_SUITE_P(Rows, QVShortCutTest, ::testing::ValuesIn(kShortCuts), qvtest::CaseName());

}  // namespace
