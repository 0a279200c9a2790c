// The named render defaults as one table: each row prints a constant (or a record field
// that must start from it) and the value it must have.
#include "tenareccore/model/records/QVTNClosedCaptionInitializationParams.h"
#include "tenareccore/model/records/QVTNLowerThirdInitializationParams.h"
#include "tenareccore/compositing/QVTNRenderDefaults.h"
#include "tenareccore/model/records/QVTNRenderEffectInitializationParams.h"
#include "tenareccore/compositing/QVTNRenderEffectParams.h"
#include "tenareccore/model/records/QVTNTitleTextInitializationParams.h"
#include "tenareccore/model/records/QVTNTransformInitializationParams.h"

#include "NamedCases.h"

#include "QVRenderDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Checks default values by turning them into text and comparing strings, so colours, vectors,
// rectangles, fonts and timeline entries fit in one table. The Text overloads do the conversion,
// most of them through this one, which prints a bracketed list of numbers. The table kDefaultCases
// is filled during static initialisation, after the records it reads, and a single parameterised
// test compares the two strings of a row. Nine significant digits are enough to tell any two
// floats apart, so a float 0.2 appears as 0.200000003 and has to be written that way in the table.
std::string Text(std::initializer_list<double> values) {
  std::string text = "(";
  for (double v : values) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", v);
    // The text starts as a lone bracket of length 1, so the first value gets no comma: 1 and 2
    // give "(1", then "(1, 2", then "(1, 2)".
    text += (text.size() > 1 ? ", " : "") + std::string(number);
  }
  return text + ")";
}
// Order is red, green, blue, alpha, so opaque black reads (0, 0, 0, 1).
std::string Text(const QVColor4f& c) { return Text({c.r, c.g, c.b, c.a}); }
std::string Text(const QVVector3f& v) { return Text({v.x, v.y, v.z}); }
// The low corner comes first, then the high one, which makes the whole texture (0, 0, 1, 1).
std::string Text(const QVTextureCoord2D& r) { return Text({r.lowU, r.lowV, r.highU, r.highV}); }
std::string Text(const QVString& s) { return s.GetUTF8String(); }
std::string Text(const QVTNSwitchOverEntry& e) {
  // The casts are needed because a braced list of doubles does not accept an integer variable
  // without one.
  return Text({double(e.m_type), double(e.m_timeMs)});
}
std::string Text(const QVTNTrimEntry& e) {
  return Text({double(e.startTimeMS), double(e.durationMS)});
}
std::string Text(const QVTNPanZoomEntry& e) {
  // Printed as time, speed, pan x, pan y, zoom; an expected string must follow this order.
  return Text({double(e.time), double(e.speed), e.x, e.y, e.zoom});
}

// One row of the table. Both sides are already text, so a row can compare a constant with a
// literal or a record's field with a constant.
struct DefaultCase {
  // Names are unique and keep to lower-case letters and underscores, a form googletest accepts in
  // the name of a parameterised test.
  const char* name;
  std::string actual;
  std::string expected;
};
QV_PRINT_CASE_NAME(DefaultCase)

const char* kWhite = "(1, 1, 1, 1)";
// Differs from kClear only in alpha, which is what separates an opaque black default from one that
// draws nothing visible. The comparison is textual, so a negative zero would print as -0 and fail
// to match.
const char* kBlack = "(0, 0, 0, 1)";
const char* kClear = "(0, 0, 0, 0)";
const char* kWhole = "(0, 0, 1, 1)";

// This record and the five after it are left as their types initialise them, so reading a field
// shows what a fresh record starts with. They must stay above the table, because objects at
// namespace scope in one source file are initialised from top to bottom and the table reads them
// while it is being built.
const QVTNLowerThirdInitializationParams kLowerThird;
const QVTNTitleTextInitializationParams kTitle;
const QVTNClosedCaptionInitializationParams kCaption;
const QVTNRenderEffectInitializationParams kEffects;
const QVTNTransformInitializationParams kTransform;
const QVTNRenderEffectParams kEffectRecord;

// The rows for constants compare with a literal. The record rows further down compare with the
// text of a constant, so they prove only that the two agree; the constant's own value is pinned by
// its earlier row. Changing a default on purpose therefore means editing one literal here, while a
// record row fails only when a record stops following its constant. In the null switch-over row,
// (0, -1) is the entry's type followed by its time.
const DefaultCase kDefaultCases[] = {
    // Render values.
    {"white", Text(kWhiteColor), kWhite},
    {"black", Text(kBlackColor), kBlack},
    {"transparent", Text(kTransparentColor), kClear},
    {"zero_vector", Text(kZeroVector), "(0, 0, 0)"},
    {"unit_scale", Text(kUnitScale), "(1, 1, 1)"},
    {"y_axis", Text(kYAxis), "(0, 1, 0)"},
    {"whole_texture", Text(kDefaultTextureCoord2D), kWhole},
    {"empty_texture", std::to_string(kDefaultTexture2D.m_textureName), "0"},
    // Null entries: time -1; the null pan-zoom key still has speed 2, pan (0, 0), zoom 1.
    {"null_switch_over", Text(kNullSwitchOverEntry), "(0, -1)"},
    {"null_trim", Text(kNullTrimEntry), "(-1, -1)"},
    {"null_pan_zoom", Text(kNullPanZoomEntry), "(-1, 2, 0, 0, 1)"},
    // Settings defaults.
    {"lower_third_title_color", Text(kDefaultLowerThirdTitleColor), kWhite},
    {"lower_third_sub_title_color", Text(kDefaultLowerThirdSubTitleColor), kWhite},
    {"lower_third_title_font", Text(kDefaultLowerThirdTitleFontName), "Calibri"},
    {"lower_third_sub_title_font", Text(kDefaultLowerThirdSubTitleFontName), "Calibri"},
    {"lower_third_border", Text(kDefaultLowerThirdFontBorderColor), kBlack},
    {"lower_third_background", Text(kDefaultLowerThirdBackgroundColor), kBlack},
    {"lower_third_background_coord", Text(kDefaultLowerThirdBackgroundCoord), kWhole},
    {"lower_third_edge_mask", Text(kDefaultLowerThirdBackgroundEdgeMaskCoord), kWhole},
    {"title_background", Text(kDefaultTitleTextBackgroundColor), kBlack},
    {"caption_border", Text(kDefaultClosedCaptionFontBorderColor), kBlack},
    {"caption_font_color", Text(kDefaultClosedCaptionFontColor), kBlack},
    {"caption_font", Text(kDefaultClosedCaptionFontName), "Calibri"},
    {"caption_background", Text(kDefaultClosedCaptionBackgroundColor), kBlack},
    {"caption_background_coord", Text(kDefaultClosedCaptionBackgroundCoord), kWhole},
    {"caption_edge_mask", Text(kDefaultClosedCaptionBackgroundEdgeMaskCoord), kWhole},
    {"title_edge_mask", Text(kDefaultTitleTextBackgroundEdgeMaskCoord), kWhole},
    {"title_color", Text(kDefaultTitleTextColor), kWhite},
    {"title_font", Text(kDefaultTitleTextFontName), "Calibri"},
    {"title_border", Text(kDefaultTitleTextFontBorderColor), kBlack},
    {"reflection_color", Text(kDefaultReflectionColor), "(0, 0, 0, 0.180000007)"},
    {"reflection_light", Text(kDefaultReflectionLightSource), "(0, 100, -50)"},
    {"reflection_edge_mask", Text(kDefaultReflectionEdgeMaskCoord), kWhole},
    {"shadow_color", Text(kDefaultShadowColor), "(0, 0, 0, 0.200000003)"},
    {"shadow_light_start", Text(kDefaultShadowLightSourceStart), "(-5, -5, 100)"},
    {"shadow_light_end", Text(kDefaultShadowLightSourceEnd), "(5, 5, 100)"},
    {"presentation_edge_mask", Text(kDefaultPresentationEdgeMaskCoord), kWhole},
    {"presenter_edge_mask", Text(kDefaultPresenterEdgeMaskCoord), kWhole},
    {"highlight", Text(kDefaultHighlightColor), kWhite},
    {"underlay", Text(kDefaultUnderlayColor), kClear},
    {"presentation_underlay_opaque_black", Text(kDefaultPresentationUnderlayColor), kBlack},
    {"presenter_underlay_transparent", Text(kDefaultPresenterUnderlayColor), kClear},
    // The records start from these constants.
    {"record_lower_third_title", Text(kLowerThird.m_titleColor),
     Text(kDefaultLowerThirdTitleColor)},
    {"record_lower_third_font", Text(kLowerThird.m_subTitleFontName),
     Text(kDefaultLowerThirdSubTitleFontName)},
    {"record_lower_third_coord", Text(kLowerThird.m_backgroundCoord),
     Text(kDefaultLowerThirdBackgroundCoord)},
    {"record_title_edge_mask", Text(kTitle.m_backgroundEdgeMaskCoord),
     Text(kDefaultTitleTextBackgroundEdgeMaskCoord)},
    {"record_caption_color", Text(kCaption.m_fontColor), Text(kDefaultClosedCaptionFontColor)},
    {"record_caption_coord", Text(kCaption.m_backgroundCoord),
     Text(kDefaultClosedCaptionBackgroundCoord)},
    {"record_reflection_color", Text(kEffects.m_reflectionColor), Text(kDefaultReflectionColor)},
    {"record_reflection_light", Text(kEffects.m_reflectionLightSource),
     Text(kDefaultReflectionLightSource)},
    {"record_shadow_light_end", Text(kEffects.m_shadowLightSourceEnd),
     Text(kDefaultShadowLightSourceEnd)},
    {"record_presenter_underlay", Text(kEffects.m_presenterUnderlayColor),
     Text(kDefaultPresenterUnderlayColor)},
    {"record_presenter_crop", Text(kTransform.m_presenterCropCoord), Text(kDefaultTextureCoord2D)},
    {"effect_record_reflection", Text(kEffectRecord.m_reflection.m_color),
     Text(kDefaultReflectionColor)},
    {"effect_record_shadow", Text(kEffectRecord.m_shadow.m_color), Text(kDefaultShadowColor)},
    {"effect_record_underlay", Text(kEffectRecord.m_underlay.m_color), Text(kTransparentColor)},
    {"effect_record_overlay_coord", Text(kEffectRecord.m_overlay.m_textureCoord),
     Text(kDefaultTextureCoord2D)},
};

// Needs no state of its own: a row arrives through GetParam with both strings ready.
class QVTNRenderDefaultsTest : public ::testing::TestWithParam<DefaultCase> {};

// On a mismatch googletest prints both strings, so the wrong component can be read straight from
// the failure.
TEST_P(QVTNRenderDefaultsTest, Value) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// Runs the test once per row, so a new default needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P(Defaults, QVTNRenderDefaultsTest, ::testing::ValuesIn(kDefaultCases),
                         qvtest::CaseName());

}  // namespace
