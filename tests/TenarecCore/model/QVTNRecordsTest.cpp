// Defaults and copies of the records that cross the core's interface by value. Each row is
// one member: its default after construction, and that a copy and an assignment keep a
// changed value.
#include "QVEncoderParams.h"
#include "tenareccore/model/records/QVTNAVEffectInitializationParams.h"
#include "tenareccore/model/records/QVTNAnnotationParams.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/records/QVTNClosedCaptionInitializationParams.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/model/records/QVTNLowerThirdInitializationParams.h"
#include "tenareccore/model/preferences/QVTNRecentProject.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"
#include "tenareccore/model/records/QVTNRenderEffectInitializationParams.h"
#include "tenareccore/model/records/QVTNTitleTextInitializationParams.h"
#include "tenareccore/model/records/QVTNTransformInitializationParams.h"
#include "tenareccore/model/records/QVTNVideoDeliveryInfo.h"
#include "tenareccore/recording/QVVideoFrame.h"

#include "TestHome.h"

#include "QVStringDictionary.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <vector>

namespace {

// One row of a table: a member's name and three callbacks that act on a whole record.
// std::function hides the member's type, so an int row and a string row of the same record can sit
// in one array. The struct has no constructor and is filled by position, so reordering these four
// fields means changing the FIELD macro and the rows written out by hand in kPreferencesFields.
template <class Record>
struct FieldCase {
  // Only the pointer is kept, so it must refer to text that outlives the run; the rows use string
  // literals. It appears in failure messages and, through FieldName, in the test's name, so it
  // must be unique within a table.
  const char* name;
  // CheckField calls this twice with opposite expectations: it must be true for a fresh record and
  // false once change has run.
  std::function<bool(const Record&)> hasDefault;
  // Writes the other value straight into the member of the record it is given and leaves the rest
  // alone, so each test moves exactly one member away from its default.
  std::function<void(Record&)> change;
  // Compares with the other value rather than with the default, so a copy that ends up with some
  // third value fails too.
  std::function<bool(const Record&)> hasChanged;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// FieldCase. Without it a failing parameter would be printed as a dump of the struct's raw bytes.
template <class Record>
void PrintTo(const FieldCase<Record>& row, std::ostream* out) {
  *out << row.name;
}

// The member expression as a test name: "m_beginBrandVideo.m_on" gives
// "m_beginBrandVideo_m_on", "m_showHelpDialog[2]" gives "m_showHelpDialog_2".
template <class Record>
std::string FieldName(const ::testing::TestParamInfo<FieldCase<Record>>& info) {
  // GoogleTest accepts only letters, digits and underscores in a parameter's name and insists that
  // names within one instantiation differ. Two members that differ only in punctuation, such as
  // "a.b" and "a_b", would both become "a_b" and be rejected when the tests are registered.
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    // The cast matters because isalnum is undefined for negative values other than EOF, and a
    // plain char may be signed.
    if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_') {
      name += *c;
    } else if (*c != ']') {
      // Both '.' and '[' end up here, while ']' is dropped, so an indexed member gets no trailing
      // underscore.
      name += '_';
    }
  }
  return name;
}

// One row: the member, its default, and another value to copy. Values with commas go in
// parentheses.
#define FIELD(Record, member, defaultValue, otherValue)                     \
  FieldCase<Record> {                                                       \
    #member, [](const Record& r) { return r.member == (defaultValue); },    \
        [](Record& r) { r.member = (otherValue); },                         \
        [](const Record& r) { return r.member == (otherValue); }            \
  }

// Runs the whole check for one row, using a new record for each stage so that no stage sees what
// another left behind. The expectations let the test go on, so a wrong default and a broken copy
// can be reported together; only the check on the row itself stops it. ASSERT_FALSE returns from
// the function it stands in, which is why this one must return void.
template <class Record>
void CheckField(const FieldCase<Record>& row) {
  // There are deliberately no braces to read into here: the record is default-initialized, so what
  // the row sees is what the record's own constructor or member initializers set. Being const, the
  // object also needs a record type that may be default-initialized as const, or this line does
  // not compile.
  const Record fresh;
  EXPECT_TRUE(row.hasDefault(fresh)) << "default of " << row.name;

  Record changed;
  row.change(changed);
  // The copy checks prove something only if the two values differ. With a row of 0 and 0, a copy
  // constructor that forgot the member could leave its default 0 and still pass. The test stops
  // here because the later results would mean nothing.
  ASSERT_FALSE(row.hasDefault(changed)) << "the other value must differ from the default";

  // Parentheses call the copy constructor directly. Only the row's own member is compared
  // afterwards, so a member without a row is not covered.
  const Record copied(changed);
  EXPECT_TRUE(row.hasChanged(copied)) << "copy constructor lost " << row.name;
  // Construction and assignment are separate statements on purpose: "Record assigned = changed"
  // would run the copy constructor again and leave operator= untested. The target starts with its
  // defaults, so a member that assignment skips keeps its default and fails the check.
  Record assigned;
  assigned = changed;
  EXPECT_TRUE(row.hasChanged(assigned)) << "assignment lost " << row.name;
}

// Defines the parameterized test of one record over its table of members.
#define RECORD_FIELD_TEST(Fixture, Record, table)                                   \
  class Fixture : public ::testing::TestWithParam<FieldCase<Record>> {};            \
  TEST_P(Fixture, DefaultThenCopiedAndAssigned) { CheckField(GetParam()); }        \
  INSTANTIATE_TEST_SUITE_P(Members, Fixture, ::testing::ValuesIn(table), FieldName<Record>)

// These shared constants sit at namespace scope because the lambdas made by FIELD capture nothing
// and could not use local variables. Several rows use one as the default and others use it as the
// changed value, so editing a constant can break rows in many tables.
const QVColor4f kWhite(1, 1, 1, 1);
const QVColor4f kBlack(0, 0, 0, 1);
// Differs from both kWhite and kBlack, so it can be the changed value for a member with either
// default. From kBlack it differs in the first component only, 1 against 0.
const QVColor4f kRed(1, 0, 0, 1);
const QVTextureCoord2D kWhole(0, 0, 1, 1);
// Each of the four numbers differs from its counterpart in kWhole: 0.1 and 0.2 against 0, 0.8 and
// 0.9 against 1. Both the write and the comparison use this same object, so rounding of the
// decimals cannot make a row fail.
const QVTextureCoord2D kInner(0.1, 0.2, 0.8, 0.9);
const QVUINTSize kHD(1280, 720);
// Differs from kHD in both width and height, 320 against 1280 and 200 against 720.
const QVUINTSize kOdd(320, 200);

// ---- Command line and recording ---------------------------------------------------------

using CmdOptionsField = FieldCase<QVTNCmdOptions>;
// FIELD turns the member expression into the row's name and pastes both values into lambda bodies,
// so the values are evaluated each time a check runs, not when the table is built. For
// m_outputQuality that gives a test named m_outputQuality which expects "80", writes "95" and
// looks for "95" in both copies. The quality is text here, so its values are strings, not numbers.
const CmdOptionsField kCmdOptionsFields[] = {
    FIELD(QVTNCmdOptions, m_projectPath, QVString(), QVString("/p/talk")),
    FIELD(QVTNCmdOptions, m_languageID, QVString(), QVString("ja_JP")),
    FIELD(QVTNCmdOptions, m_languageModelPath, QVString(), QVString("/m/model")),
    FIELD(QVTNCmdOptions, m_outputPath, QVString(), QVString("/out")),
    FIELD(QVTNCmdOptions, m_outputFileName, QVString(), QVString("talk.mp4")),
    FIELD(QVTNCmdOptions, m_outputQuality, QVString("80"), QVString("95")),
    FIELD(QVTNCmdOptions, m_publishRequested, false, true),
    FIELD(QVTNCmdOptions, m_sttRequested, false, true),
    FIELD(QVTNCmdOptions, m_diagnosticMode, false, true),
    FIELD(QVTNCmdOptions, m_reserved, 0, 7),
};
// The macro defines the fixture class, its single test and the instantiation, so the fixture name
// must be unused elsewhere in this namespace. A row then runs as
// Members/CmdOptionsTest.DefaultThenCopiedAndAssigned/m_projectPath, which is the form to use in a
// test filter.
RECORD_FIELD_TEST(CmdOptionsTest, QVTNCmdOptions, kCmdOptionsFields);

using RecordingField = FieldCase<QVTNRecordingParams>;
// The u suffixes keep comparisons with unsigned members free of signed and unsigned mixing;
// m_audioDeviceID has none because its default is -1. The capture sizes start at kHD, but
// m_projectVideoSize starts at 0 by 0, so there kHD serves as the changed value.
const RecordingField kRecordingFields[] = {
    FIELD(QVTNRecordingParams, m_presentationAudio, false, true),
    FIELD(QVTNRecordingParams, m_presentationCapture, true, false),
    FIELD(QVTNRecordingParams, m_presenterCapture, true, false),
    FIELD(QVTNRecordingParams, m_presentationTrackPPT, true, false),
    FIELD(QVTNRecordingParams, m_presentationTrackApp, true, false),
    FIELD(QVTNRecordingParams, m_switchResolution, true, false),
    FIELD(QVTNRecordingParams, m_closedCaption, false, true),
    FIELD(QVTNRecordingParams, m_projectName, QVString(), QVString("untitled")),
    FIELD(QVTNRecordingParams, m_projectNumber, 0, 3),
    FIELD(QVTNRecordingParams, m_projectLocation, QVString(), QVString("/elsewhere")),
    FIELD(QVTNRecordingParams, m_presenterCaptureSize, kHD, kOdd),
    FIELD(QVTNRecordingParams, m_presenterMaxFPS, 15u, 30u),
    FIELD(QVTNRecordingParams, m_presenterMinFPS, 10u, 5u),
    FIELD(QVTNRecordingParams, m_presentationCaptureSize, kHD, kOdd),
    FIELD(QVTNRecordingParams, m_presentationFPS, 10u, 25u),
    FIELD(QVTNRecordingParams, m_projectVideoSize, QVUINTSize(0, 0), kHD),
    FIELD(QVTNRecordingParams, m_cameraName, QVString(), QVString("USB Camera")),
    FIELD(QVTNRecordingParams, m_audioDeviceID, -1, 2),
    FIELD(QVTNRecordingParams, m_preferredSystemRecResolution, kHD, kOdd),
    FIELD(QVTNRecordingParams, m_recordAtTimeMS, 0u, 5000u),
};
RECORD_FIELD_TEST(RecordingParamsTest, QVTNRecordingParams, kRecordingFields);

// ---- Branding and small records ---------------------------------------------------------

using BrandingField = FieldCase<QVTNBrandingInfo>;
// A dotted member reaches into a nested record, so these rows also test that the nested part is
// copied with the outer one. Begin and end need rows of their own: if a copy filled the end
// duration from the begin duration, the end row would set 6000, find 0 in the copy and fail.
const BrandingField kBrandingFields[] = {
    FIELD(QVTNBrandingInfo, m_beginBrandVideo.m_on, false, true),
    FIELD(QVTNBrandingInfo, m_beginBrandVideo.m_durationMS, 0u, 8000u),
    FIELD(QVTNBrandingInfo, m_beginBrandVideo.m_value, QVString(), QVString("inkdrop-white")),
    FIELD(QVTNBrandingInfo, m_endBrandVideo.m_on, false, true),
    FIELD(QVTNBrandingInfo, m_endBrandVideo.m_durationMS, 0u, 6000u),
    FIELD(QVTNBrandingInfo, m_endBrandVideo.m_value, QVString(), QVString("/v/end.mp4")),
    FIELD(QVTNBrandingInfo, m_backgroundON, false, true),
    FIELD(QVTNBrandingInfo, m_background, QVString(), QVString("inkdrop-white")),
    FIELD(QVTNBrandingInfo, m_leftBrandIconON, false, true),
    FIELD(QVTNBrandingInfo, m_leftBrandIcon, QVFile(), QVFile("/i/left.png")),
    FIELD(QVTNBrandingInfo, m_rightBrandIconON, false, true),
    FIELD(QVTNBrandingInfo, m_rightBrandIcon, QVFile(), QVFile("/i/right.png")),
};
RECORD_FIELD_TEST(BrandingInfoTest, QVTNBrandingInfo, kBrandingFields);

// Gives the frame rows a real address to store; the contents are never read. It is at namespace
// scope so that the captureless lambdas can name it and the address stays valid for the whole run.
unsigned char gPixels[4];

using SmallRecordField = FieldCase<QVTNVideoDeliveryInfo>;
// The changed mode is a cast from 1 and names no enumerator. It only has to differ from the
// default, which CheckField confirms before it tests the copies.
const SmallRecordField kDeliveryFields[] = {
    FIELD(QVTNVideoDeliveryInfo, m_mode, kQVTNVideoDeliveryModeDefault,
          static_cast<QVTNVideoDeliveryMode>(1)),
    FIELD(QVTNVideoDeliveryInfo, m_uri, QVString(), QVString("https://example.invalid/v")),
};
RECORD_FIELD_TEST(VideoDeliveryInfoTest, QVTNVideoDeliveryInfo, kDeliveryFields);

const FieldCase<QVTNRecentProject> kRecentProjectFields[] = {
    FIELD(QVTNRecentProject, m_name, QVString(), QVString("talk")),
    FIELD(QVTNRecentProject, m_path, QVPath(), QVPath("/p/talk")),
};
RECORD_FIELD_TEST(RecentProjectTest, QVTNRecentProject, kRecentProjectFields);

// The pointer row compares addresses, so it passes only if a copied frame refers to the same
// buffer; a copy that duplicated the pixels would fail. The rows are independent: the size row
// sets 4, the size of gPixels, while the buffer pointer keeps its null default.
const FieldCase<QVVideoFrame> kVideoFrameFields[] = {
    FIELD(QVVideoFrame, m_pBuffer, nullptr, gPixels),
    FIELD(QVVideoFrame, m_size, 0u, sizeof(gPixels)),
};
RECORD_FIELD_TEST(VideoFrameTest, QVVideoFrame, kVideoFrameFields);

// ---- Settings records of the compositing model ------------------------------------------

const FieldCase<QVTNTransformInitializationParams> kTransformFields[] = {
    FIELD(QVTNTransformInitializationParams, m_switchOverTimeMS, 1000u, 1500u),
    FIELD(QVTNTransformInitializationParams, m_presenterZPercentage, 10, -3),
    FIELD(QVTNTransformInitializationParams, m_sidePresenterPercentage, 30u, 40u),
    FIELD(QVTNTransformInitializationParams, m_sidePresenterHorizontalMarginPercentage, 5u, 6u),
    FIELD(QVTNTransformInitializationParams, m_pipPresenterPercentage, 30u, 25u),
    FIELD(QVTNTransformInitializationParams, m_pipPresenterHorizontalMarginPercentage, 10u, 12u),
    FIELD(QVTNTransformInitializationParams, m_pipPresenterTopMarginPercentage, 20u, 22u),
    FIELD(QVTNTransformInitializationParams, m_presenterRotationAngleDegrees, 0u, 15u),
    FIELD(QVTNTransformInitializationParams, m_presenterCropCoord, kWhole, kInner),
    FIELD(QVTNTransformInitializationParams, m_presentationZPercentage, 5, 8),
    FIELD(QVTNTransformInitializationParams, m_sidePresentationPercentage, 70u, 60u),
    FIELD(QVTNTransformInitializationParams, m_sidePresentationHorizontalMarginPercentage, 5u, 7u),
    FIELD(QVTNTransformInitializationParams, m_presentationMinAlphaPercentage, 40u, 50u),
    FIELD(QVTNTransformInitializationParams, m_presentationRotationAngleDegrees, 0u, 20u),
    FIELD(QVTNTransformInitializationParams, m_presentationCropCoord, kWhole, kInner),
};
// The two Z percentages are signed, and the presenter's changed value of -3 exercises that; the
// other percentages are unsigned. The side layout defaults of 30 and 70 add up to 100, but each
// row looks at one member, so nothing here checks that sum.
RECORD_FIELD_TEST(TransformParamsTest, QVTNTransformInitializationParams, kTransformFields);

// Title and subtitle have parallel members with partly different defaults, for example a bottom
// margin of 15 against 10 and a font size of 26 against 20. Keep the rows separate, since a
// default copied from one to the other would show up only there.
const FieldCase<QVTNLowerThirdInitializationParams> kLowerThirdFields[] = {
    FIELD(QVTNLowerThirdInitializationParams, m_fadeDurationMS, 2000u, 500u),
    FIELD(QVTNLowerThirdInitializationParams, m_titleLeftMarginPercentage, 10u, 11u),
    FIELD(QVTNLowerThirdInitializationParams, m_titleBottomMarginPercentage, 15u, 16u),
    FIELD(QVTNLowerThirdInitializationParams, m_titleColor, kWhite, kRed),
    FIELD(QVTNLowerThirdInitializationParams, m_subTitleLeftMarginPercentage, 10u, 12u),
    FIELD(QVTNLowerThirdInitializationParams, m_subTitleBottomMarginPercentage, 10u, 13u),
    FIELD(QVTNLowerThirdInitializationParams, m_subTitleColor, kWhite, kRed),
    FIELD(QVTNLowerThirdInitializationParams, m_titleHDFontSize, 26u, 30u),
    FIELD(QVTNLowerThirdInitializationParams, m_subTitleHDFontSize, 20u, 18u),
    FIELD(QVTNLowerThirdInitializationParams, m_titleFontName, QVString("Calibri"), QVString("Arial")),
    FIELD(QVTNLowerThirdInitializationParams, m_subTitleFontName, QVString("Calibri"),
          QVString("Arial")),
    FIELD(QVTNLowerThirdInitializationParams, m_fontBorderThickness, 5u, 2u),
    FIELD(QVTNLowerThirdInitializationParams, m_fontBorderColor, kBlack, kRed),
    FIELD(QVTNLowerThirdInitializationParams, m_backgroundColor, kBlack, kRed),
    FIELD(QVTNLowerThirdInitializationParams, m_backgroundCoord, kWhole, kInner),
    FIELD(QVTNLowerThirdInitializationParams, m_backgroundEdgeMaskEnable, false, true),
    FIELD(QVTNLowerThirdInitializationParams, m_backgroundEdgeMaskCoord, kWhole, kInner),
    FIELD(QVTNLowerThirdInitializationParams, m_forceWGLFonts, false, true),
};
RECORD_FIELD_TEST(LowerThirdParamsTest, QVTNLowerThirdInitializationParams, kLowerThirdFields);

// The four margins change to 1, 2, 3 and 4, none of which is a default. If a copy swapped left and
// right, the left row would set 1, find the right margin's default 15 in the copy, and fail.
const FieldCase<QVTNTitleTextInitializationParams> kTitleTextFields[] = {
    FIELD(QVTNTitleTextInitializationParams, m_fadeDurationMS, 0u, 300u),
    FIELD(QVTNTitleTextInitializationParams, m_leftMarginPercentage, 10u, 1u),
    FIELD(QVTNTitleTextInitializationParams, m_rightMarginPercentage, 15u, 2u),
    FIELD(QVTNTitleTextInitializationParams, m_topMarginPercentage, 10u, 3u),
    FIELD(QVTNTitleTextInitializationParams, m_bottomMarginPercentage, 15u, 4u),
    FIELD(QVTNTitleTextInitializationParams, m_textColor, kWhite, kRed),
    FIELD(QVTNTitleTextInitializationParams, m_hdFontSize, 26u, 40u),
    FIELD(QVTNTitleTextInitializationParams, m_fontName, QVString("Calibri"), QVString("Arial")),
    FIELD(QVTNTitleTextInitializationParams, m_fontBorderThickness, 5u, 1u),
    FIELD(QVTNTitleTextInitializationParams, m_fontBorderColor, kBlack, kRed),
    FIELD(QVTNTitleTextInitializationParams, m_forceWGLFonts, false, true),
    FIELD(QVTNTitleTextInitializationParams, m_backgroundEdgeMaskEnable, false, true),
    FIELD(QVTNTitleTextInitializationParams, m_backgroundColor, kBlack, kRed),
    FIELD(QVTNTitleTextInitializationParams, m_backgroundEdgeMaskCoord, kWhole, kInner),
};
RECORD_FIELD_TEST(TitleTextParamsTest, QVTNTitleTextInitializationParams, kTitleTextFields);

// Unlike the title and lower third text, m_fontColor starts black here, the same as the border
// colour, so its changed value is white. Do not align it with the other tables unless the record's
// default changes as well.
const FieldCase<QVTNClosedCaptionInitializationParams> kClosedCaptionFields[] = {
    FIELD(QVTNClosedCaptionInitializationParams, m_leftMarginPercentage, 10u, 20u),
    FIELD(QVTNClosedCaptionInitializationParams, m_bottomMarginPercentage, 15u, 5u),
    FIELD(QVTNClosedCaptionInitializationParams, m_fontBorderThickness, 5u, 3u),
    FIELD(QVTNClosedCaptionInitializationParams, m_fontBorderColor, kBlack, kRed),
    FIELD(QVTNClosedCaptionInitializationParams, m_fontColor, kBlack, kWhite),
    FIELD(QVTNClosedCaptionInitializationParams, m_fontName, QVString("Calibri"), QVString("Arial")),
    FIELD(QVTNClosedCaptionInitializationParams, m_fontSize, 26u, 22u),
    FIELD(QVTNClosedCaptionInitializationParams, m_backgroundColor, kBlack, kRed),
    FIELD(QVTNClosedCaptionInitializationParams, m_backgroundCoord, kWhole, kInner),
    FIELD(QVTNClosedCaptionInitializationParams, m_backgroundEdgeMaskEnable, false, true),
    FIELD(QVTNClosedCaptionInitializationParams, m_backgroundEdgeMaskCoord, kWhole, kInner),
    FIELD(QVTNClosedCaptionInitializationParams, m_forceWGLFonts, false, true),
};
RECORD_FIELD_TEST(ClosedCaptionParamsTest, QVTNClosedCaptionInitializationParams,
                  kClosedCaptionFields);

// The three light source rows can share (1, 2, 3) as their changed value because none of them has
// it as a default and each row is tested with its own records. The edge mask defaults are not
// symmetrical: it is on for the presenter and off for the presentation.
const FieldCase<QVTNRenderEffectInitializationParams> kRenderEffectFields[] = {
    FIELD(QVTNRenderEffectInitializationParams, m_presentationReflectionEnable, true, false),
    FIELD(QVTNRenderEffectInitializationParams, m_presenterReflectionEnable, true, false),
    FIELD(QVTNRenderEffectInitializationParams, m_reflectionColor, (QVColor4f(0, 0, 0, 0.18f)), kRed),
    FIELD(QVTNRenderEffectInitializationParams, m_reflectionPlaneYPercentage, -25, 10),
    FIELD(QVTNRenderEffectInitializationParams, m_reflectionLightSource, (QVVector3f(0, 100, -50)),
          (QVVector3f(1, 2, 3))),
    FIELD(QVTNRenderEffectInitializationParams, m_reflectionEdgeMaskEnable, true, false),
    FIELD(QVTNRenderEffectInitializationParams, m_reflectionEdgeMaskCoord, kWhole, kInner),
    FIELD(QVTNRenderEffectInitializationParams, m_presentationShadowEnable, true, false),
    FIELD(QVTNRenderEffectInitializationParams, m_presenterShadowEnable, true, false),
    FIELD(QVTNRenderEffectInitializationParams, m_shadowColor, (QVColor4f(0, 0, 0, 0.2f)), kRed),
    FIELD(QVTNRenderEffectInitializationParams, m_shadowPlaneZPercentage, 0, 4),
    FIELD(QVTNRenderEffectInitializationParams, m_shadowLightSourceStart, (QVVector3f(-5, -5, 100)),
          (QVVector3f(1, 2, 3))),
    FIELD(QVTNRenderEffectInitializationParams, m_shadowLightSourceEnd, (QVVector3f(5, 5, 100)),
          (QVVector3f(1, 2, 3))),
    FIELD(QVTNRenderEffectInitializationParams, m_shadowRenderPasses, 4u, 1u),
    FIELD(QVTNRenderEffectInitializationParams, m_presentationEdgeMaskEnable, false, true),
    FIELD(QVTNRenderEffectInitializationParams, m_presentationEdgeMaskCoord, kWhole, kInner),
    FIELD(QVTNRenderEffectInitializationParams, m_presenterEdgeMaskEnable, true, false),
    FIELD(QVTNRenderEffectInitializationParams, m_presenterEdgeMaskCoord, kWhole, kInner),
    FIELD(QVTNRenderEffectInitializationParams, m_presentationUnderlayColor, kBlack, kRed),
    FIELD(QVTNRenderEffectInitializationParams, m_presenterUnderlayColor, (QVColor4f(0, 0, 0, 0)),
          kRed),
    FIELD(QVTNRenderEffectInitializationParams, m_highlightColor, kWhite, kRed),
};
RECORD_FIELD_TEST(RenderEffectParamsTest, QVTNRenderEffectInitializationParams,
                  kRenderEffectFields);

// The fade modes do not share one default: audio branding and recording start as publish only,
// their video counterparts as always, and both trim cross fades as never. Each changed value
// therefore has to be picked against its own row's default.
const FieldCase<QVTNAVEffectInitializationParams> kAVEffectFields[] = {
    FIELD(QVTNAVEffectInitializationParams, m_audioBrandingFadeMode, kQVTNFadePublishOnly,
          kQVTNFadeNever),
    FIELD(QVTNAVEffectInitializationParams, m_audioRecordingFadeMode, kQVTNFadePublishOnly,
          kQVTNFadeAlways),
    FIELD(QVTNAVEffectInitializationParams, m_audioTrimCrossFadeMode, kQVTNFadeNever,
          kQVTNFadeStageOnly),
    FIELD(QVTNAVEffectInitializationParams, m_videoBrandingFadeMode, kQVTNFadeAlways,
          kQVTNFadeNever),
    FIELD(QVTNAVEffectInitializationParams, m_videoRecordingFadeMode, kQVTNFadeAlways,
          kQVTNFadePublishOnly),
    FIELD(QVTNAVEffectInitializationParams, m_videoTrimCrossFadeMode, kQVTNFadeNever,
          kQVTNFadeAlways),
    FIELD(QVTNAVEffectInitializationParams, m_normalFadeDurationMS, 1000u, 700u),
    FIELD(QVTNAVEffectInitializationParams, m_crossFadeDurationMS, 200u, 100u),
};
RECORD_FIELD_TEST(AVEffectParamsTest, QVTNAVEffectInitializationParams, kAVEffectFields);

// ---- Encoder and annotation settings ----------------------------------------------------

const FieldCase<QVEncoderParams> kEncoderFields[] = {
    FIELD(QVEncoderParams, m_keyFrameGap, 1, 5),
    FIELD(QVEncoderParams, m_complexity, 3, 1),
    FIELD(QVEncoderParams, m_quality, 100, 80),
    FIELD(QVEncoderParams, m_isIndexFile, true, false),
    FIELD(QVEncoderParams, m_frameDropFactor, 0.0f, 0.5f),
    FIELD(QVEncoderParams, m_isOverrideCameraTS, true, false),
};
// The frame drop factors 0.0f and 0.5f are exact in binary, so comparing them with == is reliable.
// A changed value written with a different precision from the member, such as 0.1 against a float,
// would not compare equal after being stored.
RECORD_FIELD_TEST(EncoderParamsTest, QVEncoderParams, kEncoderFields);

// Rows write the members directly and ignore how they relate. Setting m_maxDuration to 1 puts it
// below the default m_minDuration of 5000000, which does not matter because only copying is
// tested. m_lineAnnotationEnable is checked as the numbers 0 and 1, not as a bool.
const FieldCase<QVTNAnnotationParams> kAnnotationFields[] = {
    FIELD(QVTNAnnotationParams, m_maxDuration, 50000000u, 1u),
    FIELD(QVTNAnnotationParams, m_minDuration, 5000000u, 2u),
    FIELD(QVTNAnnotationParams, m_minSeparation, 10000000u, 3u),
    FIELD(QVTNAnnotationParams, m_maxWidthPercentage, 80.0, 70.0),
    FIELD(QVTNAnnotationParams, m_maxHeightPercentage, 80.0, 60.0),
    FIELD(QVTNAnnotationParams, m_minWidthPercentage, 5.0, 6.0),
    FIELD(QVTNAnnotationParams, m_minHeightPercentage, 5.0, 7.0),
    FIELD(QVTNAnnotationParams, m_extraScale, 1.0, 1.5),
    FIELD(QVTNAnnotationParams, m_lineCorrelationTolerancePercentage, 20.0, 10.0),
    FIELD(QVTNAnnotationParams, m_lineAngleToleranceDegrees, 0.0, 5.0),
    FIELD(QVTNAnnotationParams, m_lineAnnotationEnable, 0, 1),
};
RECORD_FIELD_TEST(AnnotationParamsTest, QVTNAnnotationParams, kAnnotationFields);

// ---- Preferences (the constructor needs the core strings and a documents folder) -------

class PreferencesFieldTest : public qvtest::TestHome,
                             public ::testing::WithParamInterface<FieldCase<QVTNApplicationPreferences>> {
 protected:
  // Runs before each test body, and so before CheckField constructs its first preferences object,
  // whose constructor needs the registered strings. The fixture adds WithParamInterface to
  // TestHome rather than deriving from TestWithParam, which would bring in a test base class of
  // its own.
  void SetUp() override {
    QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  }
};

// Builds the expected path of an entry directly under the documents folder. The folder is looked
// up on every call, so call this from inside a running test and not while a table is being
// initialized.
QVString DocumentsChild(const char* name) {
  QVPath path(qvtest::CurrentTestFolders().documents);
  path.Append(name);
  return path.GetPathAsQVString();
}

// Fixes the record type so that a row needs only the member and its two values. The arguments pass
// through a second macro, so a value with a comma outside parentheses would be split. The member
// is also macro-expanded before FIELD turns it into text.
#define PREF_FIELD(member, defaultValue, otherValue) \
  FIELD(QVTNApplicationPreferences, member, defaultValue, otherValue)

// The two base path rows are written out by hand in the field order of FieldCase: name, default
// check, change, changed check. Each help dialog entry has its own row, so a copy that lost a
// single index is reported by name, for example as m_showHelpDialog_3.
const FieldCase<QVTNApplicationPreferences> kPreferencesFields[] = {
    {"m_projectBasePath",
     [](const QVTNApplicationPreferences& p) {
       // The expected path is worked out inside the lambda because this table is initialized
       // before any fixture has run. The folder name must match the one the constructor uses
       // character for character.
       return p.m_projectBasePath == DocumentsChild("My Orvane Dolvera Video Projects");
     },
     [](QVTNApplicationPreferences& p) { p.m_projectBasePath = "/x/projects"; },
     [](const QVTNApplicationPreferences& p) { return p.m_projectBasePath == "/x/projects"; }},
    PREF_FIELD(m_captureResolution, kQVTNScreenHDCamHD, kQVTNScreenSDCamSD),
    PREF_FIELD(m_selectedCamera, QVString(), QVString("USB Camera")),
    PREF_FIELD(m_selectedMicrophone, QVString(), QVString("Microphone")),
    {"m_publishBasePath",
     [](const QVTNApplicationPreferences& p) {
       // The published folder is expected beside the projects folder, not inside it: both names
       // are appended to the same documents path.
       return p.m_publishBasePath == DocumentsChild("My Orvane Dolvera Video Projects Published");
     },
     [](QVTNApplicationPreferences& p) { p.m_publishBasePath = "/x/published"; },
     [](const QVTNApplicationPreferences& p) { return p.m_publishBasePath == "/x/published"; }},
    PREF_FIELD(m_switchResolution, true, false),
    PREF_FIELD(m_preferredAssemblonServer, QVString(), QVString("https://meet.example.invalid")),
    PREF_FIELD(m_assemblonUserName, QVString(), QVString("ann")),
    PREF_FIELD(m_assemblonPassword, QVString(), QVString("secret")),
    PREF_FIELD(m_assemblonRememberMe, false, true),
    PREF_FIELD(m_ytUserName, QVString(), QVString("bob")),
    PREF_FIELD(m_ytPassword, QVString(), QVString("hunter2")),
    PREF_FIELD(m_ytRememberMe, false, true),
    PREF_FIELD(m_oAuthToken, QVString(), QVString("token")),
    PREF_FIELD(m_oAuthTokenSecret, QVString(), QVString("token-secret")),
    PREF_FIELD(m_customBeginVideoON, false, true),
    PREF_FIELD(m_customEndVideoON, false, true),
    PREF_FIELD(m_customBeginVideoPathHD, QVPath(), QVPath("/v/begin-hd.mp4")),
    PREF_FIELD(m_customEndVideoPathHD, QVPath(), QVPath("/v/end-hd.mp4")),
    PREF_FIELD(m_customBeginVideoPathSD, QVPath(), QVPath("/v/begin-sd.mp4")),
    PREF_FIELD(m_customEndVideoPathSD, QVPath(), QVPath("/v/end-sd.mp4")),
    PREF_FIELD(m_customBackgroundON, false, true),
    PREF_FIELD(m_customBackgroundPathHD, QVPath(), QVPath("/b/hd.png")),
    PREF_FIELD(m_customBackgroundPathSD, QVPath(), QVPath("/b/sd.png")),
    PREF_FIELD(m_leftBrandIconON, false, true),
    PREF_FIELD(m_leftBrandIcon, QVPath(), QVPath("/i/left.png")),
    PREF_FIELD(m_rightBrandIconON, false, true),
    PREF_FIELD(m_rightBrandIcon, QVPath(), QVPath("/i/right.png")),
    // Every help dialog shows until the user turns it off.
    PREF_FIELD(m_showHelpDialog[0], true, false),
    PREF_FIELD(m_showHelpDialog[1], true, false),
    PREF_FIELD(m_showHelpDialog[2], true, false),
    PREF_FIELD(m_showHelpDialog[3], true, false),
    PREF_FIELD(m_showHelpDialog[4], true, false),
    PREF_FIELD(m_showHelpDialog[5], true, false),
    PREF_FIELD(m_showHelpDialog[6], true, false),
    PREF_FIELD(m_hardwareAcceleration, true, false),
};

// Written out because RECORD_FIELD_TEST would define its own plain fixture, and this record needs
// the SetUp above. All the preferences objects are created inside CheckField, so they exist only
// after that setup has finished.
TEST_P(PreferencesFieldTest, DefaultThenCopiedAndAssigned) { CheckField(GetParam()); }
// The name generator is a template, so its record type must be spelled out here, as
// RECORD_FIELD_TEST does for the other tables. The prefix Members can be reused because it only
// has to be unique within one fixture.
INSTANTIATE_TEST_SUITE_P(Members, PreferencesFieldTest, ::testing::ValuesIn(kPreferencesFields),
                         FieldName<QVTNApplicationPreferences>);

}  // namespace
