// The settings file "qvtn.ini" as a context applies it: one row per rule of a key (value,
// conversion, repair), plus the file check and the rules that need files of their own.
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/model/context/QVTNContext.h"

#include "ExpectKey.h"
#include "NamedCases.h"
#include "../QVTNContextFixture.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// One row of the table. The test body writes the lines, builds a context from the resulting file
// and hands it to the check, so a row can vary the file's text and the expectation, but not how
// the context is made.
struct IniCase {
  const char* name;
  // A row that names several keys ends each of them with a newline, because the text is appended
  // to the file as it stands.
  const char* lines;  // after "PRESENTATION_FPS=7"
  // The context arrives as const, so a check can read what construction produced but cannot repair
  // or change it.
  std::function<void(const QVTNContext&)> check;
};
QV_PRINT_CASE_NAME(IniCase)

void ExpectColor(const QVColor4f& c, float r, float g, float b, float a) {
  // EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place, so it does not matter
  // whether a component was divided by 255 or multiplied by its inverse.
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

// The hex pair 80 is 128 of 255, about 0.50196. Writing 0.5f here would fail the float
// comparisons.
const float kHalf = 128.0f / 255.0f;

// A single row can cover several keys where their rules differ or interact. Rows with empty lines
// show the defaults that apply when the file holds nothing but the frame rate.
const IniCase kIniCases[] = {
    // Capture
    {"fps_not_applied_without_capture_key", "",
     [](const QVTNContext& c) { EXPECT_EQ(c.GetPresentationVideoFPS(), 10u); }},
    {"fps_applied_with_capture_on", "PRESENTATION_CAPTURE=true\n",
     [](const QVTNContext& c) { EXPECT_EQ(c.GetPresentationVideoFPS(), 7u); }},
    {"capture_off_clears_tracking", "PRESENTATION_CAPTURE=false\nPRESENTATION_TRACK_PPT=true\n",
     [](const QVTNContext& c) {
       // The explicit PRESENTATION_TRACK_PPT=true loses to capture being off. The application
       // tracking flag is cleared too, although the row does not name its key.
       EXPECT_FALSE(c.HasPresentation());
       EXPECT_FALSE(c.GetRecordingParams().m_presentationTrackPPT);
       EXPECT_FALSE(c.GetRecordingParams().m_presentationTrackApp);
       // The file says 7, yet the rate stays at its default of 10, just as when the capture key is
       // absent.
       EXPECT_EQ(c.GetPresentationVideoFPS(), 10u);
     }},
    {"tracking_applied_with_capture_on",
     "PRESENTATION_CAPTURE=true\nPRESENTATION_TRACK_APP=false\n",
     [](const QVTNContext& c) {
       EXPECT_FALSE(c.GetRecordingParams().m_presentationTrackApp);
       // The slide tracking key is absent here and the flag is true, so true is its default. The
       // false values in the row above therefore come from capture being off.
       EXPECT_TRUE(c.GetRecordingParams().m_presentationTrackPPT);
     }},
    {"camera_frame_rates", "PRESENTER_MAX_FPS=30\nPRESENTER_MIN_FPS=5\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetPresenterVideoFPS(), 30u);
       EXPECT_EQ(c.GetRecordingParams().m_presenterMinFPS, 5u);
     }},
    {"capture_format_absent_gives_mp4", "",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetPresenterVideoCaptureFormat(), kQVVideoResourceTypeMP4);
     }},
    {"capture_format_wmv", "PRESENTER_VIDEO_CAPTURE_FORMAT=WMV\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetPresenterVideoCaptureFormat(), kQVVideoResourceTypeWMV);
     }},
    {"capture_format_lower_case_is_mp4", "PRESENTER_VIDEO_CAPTURE_FORMAT=wmv\n",
     [](const QVTNContext& c) {
       // The format text is matched by case: "wmv" is not "WMV" and ends as MP4, the same result
       // as an absent key.
       EXPECT_EQ(c.GetPresenterVideoCaptureFormat(), kQVVideoResourceTypeMP4);
     }},
    {"preferred_resolution_needs_both_keys", "PREFERRED_SYSTEM_REC_RESOLUTION_WIDTH=1920\n",
     [](const QVTNContext& c) {
       // A width without a height is dropped as a whole. The result is the default 1280 x 720, not
       // a mix such as 1920 x 720.
       EXPECT_EQ(c.GetRecordingParams().m_preferredSystemRecResolution, QVUINTSize(1280, 720));
     }},
    {"preferred_resolution_both_keys",
     "PREFERRED_SYSTEM_REC_RESOLUTION_WIDTH=1920\nPREFERRED_SYSTEM_REC_RESOLUTION_HEIGHT_WIN=1080\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetRecordingParams().m_preferredSystemRecResolution, QVUINTSize(1920, 1080));
     }},
    // Context switches and the cloud rule
    {"settings_file_alone_keeps_standalone", "",
     [](const QVTNContext& c) { EXPECT_EQ(c.GetAppType(), kQVTNAppTypeStandalone); }},
    {"switches", "BEACONRY_ENABLED=1\nKEYFRAME_GAP_IN_FRAMES=-2\nENABLE_AUTO_TONE=TRUE\n"
                 "ENABLE_AUTO_COLOR=false\nAUDIO_CAPTURE_IN_DIRECTSHOW=true\n",
     [](const QVTNContext& c) {
       // Switches take "1" as well as "true", and the upper-case "TRUE" below counts too. That is
       // looser than the format and fade texts, which must match exactly.
       EXPECT_TRUE(c.IsBeaconryEnabled());
       // The gap is a signed number, so -2 arrives unchanged instead of turning into a huge
       // unsigned value.
       EXPECT_EQ(c.GetKeyFrameGapInFrames(), -2);
       EXPECT_TRUE(c.GetAutoToneEnabled());
       EXPECT_FALSE(c.GetAutoColorEnabled());
       EXPECT_TRUE(c.IsAudioCaptureInDirectShow());
     }},
    {"log_on", "LOG=true\n", [](const QVTNContext& c) { EXPECT_TRUE(c.IsLogEnabled()); }},
    {"value_of_wrong_form_is_absent", "SWITCH_OVER_TIME_MS=fast\n",
     [](const QVTNContext& c) {
       // "fast" is not a number, so the key counts as not given and the time has its default of
       // 1000 ms.
       EXPECT_EQ(c.GetTransformInitializationParams().m_switchOverTimeMS, 1000u);
     }},
    // Renderer
    {"renderer_extension_texts", "OPENGL_NPOT=maybe\nOPENGL_MSAA=off\nOPENGL_FBO=on\n",
     [](const QVTNContext& c) {
       // "maybe" is none of the accepted texts and falls back to "auto", while "off" and "on" pass
       // through as written.
       EXPECT_EQ(c.GetRendererInitializationParams().m_npotTextures, QVString("auto"));
       EXPECT_EQ(c.GetRendererInitializationParams().m_multisampling, QVString("off"));
       EXPECT_EQ(c.GetRendererInitializationParams().m_frameBufferObjects, QVString("on"));
     }},
    {"renderer_background_out_of_range", "OPENGL_BACKGROUND_COLOR=ZZ000000\n",
     [](const QVTNContext& c) {
       // The text's alpha pair is 00 but the expected alpha is 1. One component out of range thus
       // replaces the whole colour with opaque black, not just the bad component.
       ExpectColor(c.GetRendererInitializationParams().m_backgroundColor, 0, 0, 0, 1);
     }},
    {"error_check_on", "OPENGL_ERROR_CHECK=on\n",
     [](const QVTNContext& c) { EXPECT_TRUE(c.GetRendererInitializationParams().m_errorCheck); }},
    {"error_check_diagnostic_outside_diagnostic_mode", "OPENGL_ERROR_CHECK=diagnostic\n",
     [](const QVTNContext& c) { EXPECT_FALSE(c.GetRendererInitializationParams().m_errorCheck); }},
    // Switch-over layouts
    {"switch_over_time_below_1000_repaired", "SWITCH_OVER_TIME_MS=500\n",
     [](const QVTNContext& c) {
       // 1000 ms is the lower limit, so 500 is raised to it. The next row shows that a value above
       // the limit is left alone.
       EXPECT_EQ(c.GetTransformInitializationParams().m_switchOverTimeMS, 1000u);
     }},
    {"switch_over_time_kept", "SWITCH_OVER_TIME_MS=1500\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetTransformInitializationParams().m_switchOverTimeMS, 1500u);
     }},
    {"pip_percentage_101_repaired", "SWITCH_OVER_PIP_PRESENTER_PERCENTAGE=101\n",
     [](const QVTNContext& c) {
       // A percentage above 100 goes back to the default of this key, 30, and is not clamped to
       // 100.
       EXPECT_EQ(c.GetTransformInitializationParams().m_pipPresenterPercentage, 30u);
     }},
    {"negative_percentage_counts_as_above_100", "SWITCH_OVER_SIDE_PRESENTATION_PERCENTAGE=-1\n",
     [](const QVTNContext& c) {
       // The percentage is unsigned, so -1 becomes 4294967295. That is above 100 and brings the
       // default 70, which is why no separate rule for negative values is needed.
       EXPECT_EQ(c.GetTransformInitializationParams().m_sidePresentationPercentage, 70u);
     }},
    {"rotation_361_repaired_360_kept",
     "SWITCH_OVER_PRESENTER_ROTATION_ANGLE_DEGREES=361\n"
     "SWITCH_OVER_PRESENTATION_ROTATION_ANGLE_DEGREES=360\n",
     [](const QVTNContext& c) {
       // The limit of 360 is inclusive: 361 becomes 0, while 360 on the other key stays 360 and is
       // not folded to 0.
       EXPECT_EQ(c.GetTransformInitializationParams().m_presenterRotationAngleDegrees, 0u);
       EXPECT_EQ(c.GetTransformInitializationParams().m_presentationRotationAngleDegrees, 360u);
     }},
    {"z_percentage_has_no_range", "SWITCH_OVER_PRESENTER_Z_PERCENTAGE=-300\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetTransformInitializationParams().m_presenterZPercentage, -300);
     }},
    {"crop_rectangle_text", "SWITCH_OVER_PRESENTER_CROP_COORD=00008080\n",
     [](const QVTNContext& c) {
       // Each pair of hex digits is one number out of 255. With the origin at 00 00, the size 80
       // 80 is also the high corner, so this row alone could not tell a size from a corner.
       const QVTextureCoord2D& r = c.GetTransformInitializationParams().m_presenterCropCoord;
       EXPECT_EQ(r, QVTextureCoord2D(0, 0, kHalf, kHalf));
     }},
    {"crop_rectangle_text_is_origin_and_size", "SWITCH_OVER_PRESENTER_CROP_COORD=20204040\n",
     [](const QVTNContext& c) {
       const QVTextureCoord2D& r = c.GetTransformInitializationParams().m_presenterCropCoord;
       // The pairs 20 20 40 40 are 32, 32, 64, 64. The high corner is origin plus size, 32 + 64 =
       // 96 of 255. If the last pairs were read as a corner, it would be 64 of 255.
       EXPECT_NEAR(r.lowU, 32.0 / 255, 1e-6);
       EXPECT_NEAR(r.lowV, 32.0 / 255, 1e-6);
       EXPECT_NEAR(r.highU, 96.0 / 255, 1e-6);
       EXPECT_NEAR(r.highV, 96.0 / 255, 1e-6);
     }},
    {"crop_rectangle_past_the_edge_repaired", "SWITCH_OVER_PRESENTER_CROP_COORD=8080A0A0\n",
     [](const QVTNContext& c) {
       // Origin 128 plus size 160 gives 288, past 255. The rectangle is replaced by the whole
       // picture, not cut at the edge.
       EXPECT_EQ(c.GetTransformInitializationParams().m_presenterCropCoord,
                 QVTextureCoord2D(0, 0, 1, 1));
     }},
    {"crop_rectangle_out_of_range_repaired", "SWITCH_OVER_PRESENTATION_CROP_COORD=0000zz80\n",
     [](const QVTNContext& c) {
       // Just the third pair is bad, but the valid pairs are given up with it and the whole
       // picture is used.
       EXPECT_EQ(c.GetTransformInitializationParams().m_presentationCropCoord, QVTextureCoord2D(0, 0, 1, 1));
     }},
    // Texts
    {"colour_with_half_alpha", "LOWER_THIRD_TITLE_COLOR=FFFFFF80\n",
     [](const QVTNContext& c) {
       ExpectColor(c.GetLowerThirdInitializationParams().m_titleColor, 1, 1, 1, kHalf);
     }},
    {"colour_lower_case_digits", "LOWER_THIRD_SUB_TITLE_COLOR=ff8000ff\n",
     [](const QVTNContext& c) {
       // The pairs ff 80 00 ff read the same as upper-case digits would: 1, 128/255, 0 and 1.
       ExpectColor(c.GetLowerThirdInitializationParams().m_subTitleColor, 1, kHalf, 0, 1);
     }},
    {"colour_of_six_characters_is_transparent_black", "TITLE_TEXT_COLOR=FFFFFF\n",
     [](const QVTNContext& c) {
       // A text without the alpha pair is not completed to an opaque colour. The result has alpha
       // 0, unlike the out-of-range case below, which ends opaque.
       ExpectColor(c.GetTitleTextInitializationParams().m_textColor, 0, 0, 0, 0);
     }},
    {"colour_out_of_range_gets_its_default", "TITLE_TEXT_FONT_BORDER_COLOR=zz0000FF\n",
     [](const QVTNContext& c) {
       ExpectColor(c.GetTitleTextInitializationParams().m_fontBorderColor, 0, 0, 0, 1);
     }},
    {"lower_third_margin_repaired", "LOWER_THIRD_SUB_TITLE_BOTTOM_MARGIN_PERCENTAGE=150\n",
     [](const QVTNContext& c) {
       // The sub-title margin falls back to 10 when it is above 100. The title text's right margin
       // further down has a default of its own, 15.
       EXPECT_EQ(c.GetLowerThirdInitializationParams().m_subTitleBottomMarginPercentage, 10u);
     }},
    {"lower_third_rectangle_repaired", "LOWER_THIRD_BACKGROUND_COORD=zz000000\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetLowerThirdInitializationParams().m_backgroundCoord, QVTextureCoord2D(0, 0, 1, 1));
     }},
    {"title_margin_repaired", "TITLE_TEXT_RIGHT_MARGIN_PERCENTAGE=200\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetTitleTextInitializationParams().m_rightMarginPercentage, 15u);
     }},
    {"caption_font_and_colour_without_range_rule",
     "CLOSED_CAPTION_FONT_NAME=Arial\nCLOSED_CAPTION_FONT_COLOR=zz0000FF\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetClosedCaptionInitializationParams().m_fontName, QVString("Arial"));
       // The digits zz convert to a red above 1, and no range rule replaces it for captions. This
       // also shows why the other colours need their check after the conversion.
       EXPECT_GT(c.GetClosedCaptionInitializationParams().m_fontColor.r, 1.0f);
     }},
    // Effects
    {"light_source_with_one_component", "EFFECT_REFLECTION_LIGHT_SOURCE_X_PERCENTAGE=30\n",
     [](const QVTNContext& c) {
       // One given component is enough to replace the default vector, and the two missing ones
       // become 0. The shadow light, with no key in the file, keeps its full default of (-5, -5,
       // 100).
       EXPECT_EQ(c.GetRenderEffectInitializationParams().m_reflectionLightSource,
                 QVVector3f(30, 0, 0));
       EXPECT_EQ(c.GetRenderEffectInitializationParams().m_shadowLightSourceStart,
                 QVVector3f(-5, -5, 100));
     }},
    {"shadow_passes_zero_repaired", "EFFECT_SHADOW_RENDER_PASSES=0\n",
     [](const QVTNContext& c) {
       // At least one pass is kept, so 0 is raised to 1.
       EXPECT_EQ(c.GetRenderEffectInitializationParams().m_shadowRenderPasses, 1u);
     }},
    {"effect_colour_out_of_range_gets_its_default", "EFFECT_REFLECTION_COLOR=0000zz00\n",
     [](const QVTNContext& c) {
       // The default reflection colour is black with an alpha of 0.18. It replaces the complete
       // text, whose own alpha pair was 00.
       ExpectColor(c.GetRenderEffectInitializationParams().m_reflectionColor, 0, 0, 0, 0.18f);
     }},
    // Fades
    {"fade_modes",
     "AUDIO_BRANDING_FADE_EFFECT=stage\nAUDIO_RECORDING_FADE_EFFECT=publish\n"
     "AUDIO_TRIM_CROSSFADE_EFFECT=on\nVIDEO_BRANDING_FADE_EFFECT=off\n"
     "VIDEO_RECORDING_FADE_EFFECT=ON\nAV_CROSS_FADE_DURATION_MS=300\n",
     [](const QVTNContext& c) {
       const QVTNAVEffectInitializationParams& p = c.GetAVEffectInitializationParams();
       // The texts map to numbers: on is 0, off is 1, stage is 2 and publish is 3. Because on is
       // 0, a mode must not be tested as if it were a boolean.
       EXPECT_EQ(p.m_audioBrandingFadeMode, 2);
       EXPECT_EQ(p.m_audioRecordingFadeMode, 3);
       EXPECT_EQ(p.m_audioTrimCrossFadeMode, 0);
       EXPECT_EQ(p.m_videoBrandingFadeMode, 1);
       EXPECT_EQ(p.m_videoRecordingFadeMode, 1);  // the texts are exact
       EXPECT_EQ(p.m_videoTrimCrossFadeMode, 1);  // absent: its default
       EXPECT_EQ(p.m_crossFadeDurationMS, 300u);
     }},
    // Camera encoder
    {"encoder", "WMV_FRAME_DROP_FACTOR=3\nWMV_ENCODER_QUALITY=80\nWMV_ENCODER_IS_INDEX_FILE=0\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetCameraEncoderParams().m_frameDropFactor, 3.0f);
       EXPECT_EQ(c.GetCameraEncoderParams().m_quality, 80);
       // The switch is given as 0, which counts as false in the same way that 1 counts as true for
       // BEACONRY_ENABLED.
       EXPECT_FALSE(c.GetCameraEncoderParams().m_isIndexFile);
     }},
    // Cloud
    {"cloud_defaults", "",
     [](const QVTNContext& c) {
       // With no installation file and no server type, the host is the built-in production one.
       EXPECT_EQ(c.GetCloudParams().m_serverHost,
                 QVString(QVTNCloudParams::kProductionServerHost));
       EXPECT_EQ(c.GetCloudParams().m_numUploadThreads, 17u);
     }},
    {"cloud_staging_host", "CLOUD_SERVER_TYPE=stage\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetCloudParams().m_serverHost, QVString(QVTNCloudParams::kStagingServerHost));
     }},
    {"cloud_other_server_type_changes_nothing", "CLOUD_SERVER_TYPE=production\n",
     [](const QVTNContext& c) {
       // The text "production" gives the same host as leaving the key out. It is "stage" that
       // selects the other one.
       EXPECT_EQ(c.GetCloudParams().m_serverHost,
                 QVString(QVTNCloudParams::kProductionServerHost));
     }},
    {"cloud_zero_upload_threads_become_one", "CLOUD_NUM_UPLOAD_THREADS=0\n",
     [](const QVTNContext& c) { EXPECT_EQ(c.GetCloudParams().m_numUploadThreads, 1u); }},
    {"cloud_zero_part_size_ignored",
     "CLOUD_MULTIPART_UPLOAD_PART_SIZE_BYTES=0\nCLOUD_MULTIPART_UPLOAD_THRESHOLD_BYTES=0\n",
     [](const QVTNContext& c) {
       // Zero is refused for the part size, which stays at 10485760 bytes (10 * 1024 * 1024), but
       // it is a valid threshold on the line below.
       EXPECT_EQ(c.GetCloudParams().m_multipartUploadPartSizeInBytes, 10485760u);
       EXPECT_EQ(c.GetCloudParams().m_multipartUploadThresholdInBytes, 0u);
     }},
    {"cloud_timings", "CLOUD_RESPONSE_TIMEOUT_MS=1234\nCLOUD_PUBLISH_QUALITY=70\n",
     [](const QVTNContext& c) {
       EXPECT_EQ(c.GetCloudParams().m_responseTimeoutMS, 1234u);
       EXPECT_EQ(c.GetCloudParams().m_publishQuality, 70u);
     }},
    // Annotations
    {"annotation_duration_in_ticks", "ANNOTATION_MAX_DURATION_MILLISEC=3000\n",
     [](const QVTNContext& c) { EXPECT_EQ(c.GetAnnotationParams().m_maxDuration, 30000000u); }},
    {"annotation_extra_scale_factor", "ANNOTATION_EXTRA_SCALE_PERCENTAGE=25\n",
     [](const QVTNContext& c) { EXPECT_DOUBLE_EQ(c.GetAnnotationParams().m_extraScale, 1.25); }},
    {"annotation_extra_scale_clamped", "ANNOTATION_EXTRA_SCALE_PERCENTAGE=2000\n",
     [](const QVTNContext& c) { EXPECT_EQ(c.GetAnnotationParams().m_extraScale, 10.0); }},
    {"annotation_limits_clamped",
     "ANNOTATION_MAX_WIDTH_PERCENTAGE=101\nLINE_ANNOTATION_ANGLE_TOLERANCE_DEGREES=50\n"
     "ANNOTATION_MIN_HEIGHT_PERCENTAGE=-1\n",
     [](const QVTNContext& c) {
       // These limits are clamped to the nearest bound, 101 to 100 and 50 to 45, where the
       // switch-over percentages would go back to a default.
       EXPECT_EQ(c.GetAnnotationParams().m_maxWidthPercentage, 100.0);
       EXPECT_EQ(c.GetAnnotationParams().m_lineAngleToleranceDegrees, 45.0);
       EXPECT_EQ(c.GetAnnotationParams().m_minHeightPercentage, 100.0);  // read as 2^32 - 1
     }},
    {"line_annotation_switch", "ENABLE_LINE_ANNOTATION=true\n",
     [](const QVTNContext& c) {
       EXPECT_TRUE(c.IsLineAnnotationEnabled());
       // One key feeds two places, the context's own switch and the integer in the annotation
       // parameters, and both have to agree.
       EXPECT_EQ(c.GetAnnotationParams().m_lineAnnotationEnable, 1);
     }},
};

class SettingsIniTest : public qvtest::ContextTest, public ::testing::WithParamInterface<IniCase> {
};

TEST_P(SettingsIniTest, KeyIsAppliedByItsRule) {
  // The frame rate comes first because a settings file without a valid one ends construction, and
  // then no row could be checked. The file has to exist before MakeContext, which reads it while
  // the context is built.
  WriteIni(std::string("PRESENTATION_FPS=7\n") + GetParam().lines);
  const auto context = MakeContext();
  GetParam().check(*context);
}

INSTANTIATE_TEST_SUITE_P(Keys, SettingsIniTest, ::testing::ValuesIn(kIniCases), qvtest::CaseName());

class SettingsFileTest : public qvtest::ContextTest {};

TEST_F(SettingsFileTest, SettingsFileWithoutPresentationFPSEndsConstruction) {
  // "ten" is not a number, so the key counts as missing. The valid LOG line does not save the
  // file.
  WriteIni("LOG=true\nPRESENTATION_FPS=ten\n");
  QV_EXPECT_KEY(MakeContext(), "kQVTNExceptionIniFileError");
}

TEST_F(SettingsFileTest, DebugMarkerFileSwitchesLoggingOnOverLogFalse) {
  WriteIni("PRESENTATION_FPS=10\nLOG=false\n");
  EXPECT_FALSE(MakeContext()->IsLogEnabled());
  // The marker is empty, so its presence is what counts. The settings file stays the same, and the
  // context built afterwards has logging on in spite of LOG=false.
  qvtest::WriteFileBytes(SystemRoot() / "C" / "tndebughacks.txt", "");
  EXPECT_TRUE(MakeContext()->IsLogEnabled());
}

TEST_F(SettingsFileTest, CloudWorkerStaysCloudWorker) {
  WriteIni("PRESENTATION_FPS=10\n");
  // The type passed in survives construction from a settings file; it is not replaced by the
  // standalone type that other contexts here end up with.
  EXPECT_EQ(MakeContext(kQVTNAppTypeCloudWorker)->GetAppType(), kQVTNAppTypeCloudWorker);
}

// An installation names its own cloud hosts and their port beside the settings file; keys
// it leaves out keep the built-in ones.
TEST_F(SettingsFileTest, TheInstallationNamesTheCloudHosts) {
  // The text also covers the form of the file: a comment line starting with a semicolon, and
  // spaces around the equals sign that must not become part of the host.
  qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                         "; this installation's services\nCLOUD_PRODUCTION_HOST = cloud.example.test\n");
  WriteIni("PRESENTATION_FPS=10\n");
  EXPECT_EQ(MakeContext()->GetCloudParams().m_serverHost, QVString("cloud.example.test"));
  // The port is not named, so it keeps its built-in value, 443.
  EXPECT_EQ(MakeContext()->GetCloudParams().m_serverPort, QVString("443"));
  qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                         "CLOUD_PRODUCTION_HOST = 127.0.0.1\nCLOUD_SERVER_PORT = 8443\n");
  EXPECT_EQ(MakeContext()->GetCloudParams().m_serverPort, QVString("8443"));
  // The installation file still names just the production host, so choosing the staging service
  // brings the built-in staging host and not the installation's address.
  WriteIni("PRESENTATION_FPS=10\nCLOUD_SERVER_TYPE=stage\n");
  EXPECT_EQ(MakeContext()->GetCloudParams().m_serverHost,
            QVString(QVTNCloudParams::kStagingServerHost));
  // The settings file keeps CLOUD_SERVER_TYPE=stage from the step before, which is why the new
  // staging host takes effect without writing it again.
  qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                         "CLOUD_STAGING_HOST=stage.example.test\n");
  EXPECT_EQ(MakeContext()->GetCloudParams().m_serverHost, QVString("stage.example.test"));
}

// A run is a cloud client only when the installation names the cloud service it would use;
// the settings file alone, or a host named for the other service, leaves it standalone.
TEST_F(SettingsFileTest, OnlyANamedCloudServiceMakesACloudClient) {
  struct Row {
    const char* installation;  // nullptr: no installation file
    const char* settings;
    QVTNAppType expected;
  };
  // The rows pair the named host with the selected service. Production is the service when no type
  // is given, so a staging host alone leaves the run standalone, and so does an installation file
  // that names no host.
  const Row rows[] = {
      {nullptr, "PRESENTATION_FPS=10\n", kQVTNAppTypeStandalone},
      {"SHARE_RESPONSE_TIMEOUT_MS = 1000\n", "PRESENTATION_FPS=10\n", kQVTNAppTypeStandalone},
      {"CLOUD_PRODUCTION_HOST=127.0.0.1\n", "PRESENTATION_FPS=10\n", kQVTNAppTypeCloudClient},
      {"CLOUD_PRODUCTION_HOST=127.0.0.1\n", "PRESENTATION_FPS=10\nCLOUD_SERVER_TYPE=stage\n",
       kQVTNAppTypeStandalone},
      {"CLOUD_STAGING_HOST=127.0.0.1\n", "PRESENTATION_FPS=10\nCLOUD_SERVER_TYPE=stage\n",
       kQVTNAppTypeCloudClient},
      {"CLOUD_STAGING_HOST=127.0.0.1\n", "PRESENTATION_FPS=10\n", kQVTNAppTypeStandalone},
  };
  for (const Row& row : rows) {
    // A file left by the previous row would give the first and later rows a host they do not name.
    // Removing a file that does not exist is no error for std::filesystem::remove, so the first
    // pass is fine.
    std::filesystem::remove(ResourcesDir() / "installation.ini");
    if (row.installation) qvtest::WriteFileBytes(ResourcesDir() / "installation.ini", row.installation);
    WriteIni(row.settings);
    EXPECT_EQ(MakeContext()->GetAppType(), row.expected)
        << (row.installation ? row.installation : "(no installation file)") << row.settings;
  }
}

// The installation's own settings file: readable, a standalone application without a named
// cloud service, the camera capture in WMV, and the texts' bands where the texts are.
TEST_F(SettingsFileTest, TheShippedSettingsFileGivesReadableTexts) {
  // The real file is copied over the fixture's settings, so a changed value in it can fail this
  // test although no code changed.
  qvtest::WriteFileBytes(ResourcesDir() / "qvtn.ini", qvtest::ReadFileBytes(QV_SETTINGS_FILE));
  const auto context = MakeContext();
  EXPECT_EQ(context->GetAppType(), kQVTNAppTypeStandalone);
  EXPECT_EQ(context->GetPresenterVideoCaptureFormat(), kQVVideoResourceTypeWMV);
  EXPECT_EQ(context->GetPresentationVideoFPS(), 10u);
  const QVTextureCoord2D band = context->GetLowerThirdInitializationParams().m_backgroundCoord;
  // Behind the title (baseline at 15 %) and sub-title (10 %) only, not the whole picture.
  EXPECT_GT(band.lowV, 0.05);
  // The band has to start below the sub-title's baseline at 0.10, with room for the parts of
  // letters that hang under it, and end above the title's baseline at 0.15.
  EXPECT_LT(band.lowV, 0.09);
  EXPECT_GT(band.highV, 0.19);
  EXPECT_LT(band.highV, 0.25);
  const QVTextureCoord2D captionBand =
      context->GetClosedCaptionInitializationParams().m_backgroundCoord;
  EXPECT_GT(captionBand.lowV, 0.10);
  EXPECT_LT(captionBand.lowV, 0.14);
  EXPECT_GT(captionBand.highV, 0.18);
  EXPECT_LT(captionBand.highV, 0.25);
  ExpectColor(context->GetClosedCaptionInitializationParams().m_fontColor, 1, 1, 1, 1);
  // The thickness is checked along with the colour, since an opaque border colour has no effect at
  // thickness 0.
  EXPECT_GT(context->GetTitleTextInitializationParams().m_fontBorderThickness, 0u);
  ExpectColor(context->GetTitleTextInitializationParams().m_fontBorderColor, 0, 0, 0, 1);
}

}  // namespace
