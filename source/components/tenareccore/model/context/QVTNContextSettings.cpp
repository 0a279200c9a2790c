// The part of the project context that applies the settings file and repairs settings
// that are out of range.
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/context/QVTNInstallationSettings.h"

#include "QVTNSettingsIni.h"

#include "QVFileUtil.h"
#include "QVPath.h"

#include <initializer_list>

namespace {

// One hexadecimal digit of a colour text: '0'..'9' and 'a'..'z' / 'A'..'Z' (10..35);
// anything else counts 0. Letters past 'f' give components above 1, which validation repairs.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 0;
}

// The four components of an 8-character colour or rectangle text, each (high x 16 + low)
// / 255; all 0 for a text of another length.
void ParseQuad(const QVString& text, float (&out)[4]) {
  // All four values are zeroed first because the length check below returns early, and the callers
  // build a colour or rectangle from the array either way.
  for (float& v : out) v = 0.0f;
  if (text.GetLength() != 8) return;
  for (int i = 0; i < 4; ++i) {
    // Character pairs 0-1, 2-3, 4-5 and 6-7 give one component each: "FF800000" becomes 1, 128 /
    // 255 = about 0.502, 0 and 0. A pair such as "GG" gives 16 x 16 + 16 = 272, or about 1.067,
    // which the unit range test recognises as out of range.
    out[i] = static_cast<float>(DigitValue(text[2 * i]) * 16 + DigitValue(text[2 * i + 1])) / 255.0f;
  }
}

// A missing key leaves the target with the value it had. A present key replaces all four
// components in text order, without a range check: RepairColor does that later, from the
// validation method of the settings group.
void ApplyColor(const QVTNSettingsIni& ini, const char* key, QVColor4f& target) {
  QVString text;
  if (!ini.Apply(key, text)) return;
  float c[4];
  ParseQuad(text, c);
  target = QVColor4f(c[0], c[1], c[2], c[3]);
}

// x, y, width and height, in that order, kept as the texture rectangle's corners
// {x, y, x + width, y + height}.
void ApplyRect(const QVTNSettingsIni& ini, const char* key, QVTextureCoord2D& target) {
  // Example: "40404080" reads as x, y and width of 64 / 255 = 0.251 and a height of 128 / 255 =
  // 0.502, so the corners are about {0.251, 0.251, 0.502, 0.753}. The sum can pass 1 even when the
  // four parts are in range, and RepairRect tests for that afterwards.
  QVString text;
  if (!ini.Apply(key, text)) return;
  float c[4];
  ParseQuad(text, c);
  target = QVTextureCoord2D::FromOriginAndSize(c[0], c[1], c[2], c[3]);
}

// Maps a text to a fade mode. A missing key keeps the current mode, while a present key always
// sets one.
void ApplyFadeMode(const QVTNSettingsIni& ini, const char* key, QVTNFadeMode& target) {
  QVString text;
  if (!ini.Apply(key, text)) return;
  if (text == "on") {
    target = kQVTNFadeAlways;
  } else if (text == "stage") {
    target = kQVTNFadeStageOnly;
  } else if (text == "publish") {
    target = kQVTNFadePublishOnly;
  } else {
    // Every text not matched above ends here, so "off" and a misspelt word both switch the fade
    // off rather than keeping the earlier mode.
    target = kQVTNFadeNever;
  }
}

// A light source is stored whole when any of its three keys is present; a missing
// component then counts 0.
void ApplyLightSource(const QVTNSettingsIni& ini, const char* keyX, const char* keyY,
                      const char* keyZ, QVVector3f& target) {
  // The locals are int because the key table reads the light source keys as kInt; another type
  // would not match the stored value. They start at 0 so that a missing component has a defined
  // value.
  int x = 0;
  int y = 0;
  int z = 0;
  // The three lookups are made as separate statements, since joining them with || would stop at
  // the first key found and leave the later components at 0.
  const bool hasX = ini.Apply(keyX, x);
  const bool hasY = ini.Apply(keyY, y);
  const bool hasZ = ini.Apply(keyZ, z);
  // With only the Y key present and set to 50, the target becomes (0, 50, 0); its earlier X and Z
  // are not kept.
  if (hasX || hasY || hasZ) target = QVVector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// QVTNSettingsIni::Apply takes its target by non-const reference, so a double cannot be passed to
// it directly. This helper reads the stored unsigned value and widens it, which also means that a
// fraction cannot come from the file through here.
void ApplyDouble(const QVTNSettingsIni& ini, const char* key, double& target) {
  unsigned value = 0;
  if (ini.Apply(key, value)) target = value;
}

// Converts milliseconds to units of 100 nanoseconds, 10000 to the millisecond: 1500 ms becomes
// 15,000,000.
void ApplyMilliseconds(const QVTNSettingsIni& ini, const char* key, uint64_t& targetNS100) {
  unsigned ms = 0;
  // The cast comes before the multiplication so that the product is computed in 64 bits. 500,000
  // ms gives 5,000,000,000, which would wrap in 32 bits.
  if (ini.Apply(key, ms)) targetNS100 = static_cast<uint64_t>(ms) * 10000;
}

// For 64-bit targets whose key is stored as unsigned. The file value is therefore limited to the
// range of unsigned, although the field could hold more.
void ApplyUInt64(const QVTNSettingsIni& ini, const char* key, uint64_t& target) {
  unsigned value = 0;
  if (ini.Apply(key, value)) target = value;
}

// Reads through an unsigned local, the type the key table stores, and changes the target when the
// key is present. No range check is made here.
void ApplyUInt32(const QVTNSettingsIni& ini, const char* key, uint32_t& target) {
  unsigned value = 0;
  if (ini.Apply(key, value)) target = value;
}

// Both ends count as inside. A NaN fails both comparisons and so counts as outside, which makes
// the repair functions replace it.
bool InUnitRange(double v) { return v >= 0.0 && v <= 1.0; }

// One component out of range replaces the whole colour, so a repaired colour is never a mix of
// file values and fallback values.
void RepairColor(QVColor4f& color, const QVColor4f& fallback) {
  if (!InUnitRange(color.r) || !InUnitRange(color.g) || !InUnitRange(color.b) ||
      !InUnitRange(color.a)) {
    color = fallback;
  }
}

// Also a rectangle whose far corner lies past the picture's edge.
void RepairRect(QVTextureCoord2D& rect) {
  // The fields are corners, not a size, so testing highU and highV covers origin plus size. With x
  // and width both at 128 / 255, highU is 256 / 255, just above 1, and the whole rectangle is
  // reset to the full picture instead of being cut at the edge.
  if (!InUnitRange(rect.lowU) || !InUnitRange(rect.lowV) || !InUnitRange(rect.highU) ||
      !InUnitRange(rect.highV)) {
    rect = QVTextureCoord2D(0, 0, 1, 1);
  }
}

// Percentages are unsigned, so a negative value read from the file counts as above 100.
void RepairPercentage(unsigned& value, unsigned fallback) {
  // A bad value goes back to the fallback and is not cut to the limit: 150 becomes the default,
  // not 100. The value 100 itself is accepted.
  if (value > 100) value = fallback;
}

// Limits a value to 0..high. The margin of 0.00001 leaves tiny rounding differences alone: with a
// high of 100, 100.000005 stays as it is while 100.5 becomes 100. Unlike RepairPercentage, this
// moves a value to the nearest limit and needs no default.
void Clamp(double& value, double high) {
  if (value > high + 0.00001) {
    value = high;
  } else if (value < -0.00001) {
    value = 0.0;
  }
}

}  // namespace

// Reads the settings file once and copies its values over the defaults group by group. A missing
// key leaves its field alone unless a step below says otherwise. Validation methods run after the
// groups they check, because the values are copied in unchecked. The key type in the table of
// QVTNSettingsIni.cpp has to match the type of the variable passed to Apply, or the value is not
// applied.
void QVTNContext::SetupFromINI() {
  QVTNSettingsIni ini;
  // Without a settings file the method ends here, so the validation calls and the switch to a
  // cloud client further down are skipped as well.
  if (!ini.Read()) return;

  bool log = false;
  if (ini.Apply("LOG", log)) {
    // When the LOG key is present, the marker file turns logging on even if the key says false.
    // Without the key, neither is looked at and m_logEnabled keeps its value.
    m_logEnabled = log || QVFileUtil::Exists(QVPath("C:\\tndebughacks.txt"));
  }
  ini.Apply("BEACONRY_ENABLED", m_beaconryEnabled);
  ini.Apply("KEYFRAME_GAP_IN_FRAMES", m_keyFrameGapInFrames);
  ini.Apply("EXTENDED_DEBUGGING", m_extendedDebugging);

  QVTNRecordingParams& rec = m_recordingParams;
  ini.Apply("PRESENTER_MAX_FPS", rec.m_presenterMaxFPS);
  ini.Apply("PRESENTER_MIN_FPS", rec.m_presenterMinFPS);
  QVString captureFormat;
  ini.Apply("PRESENTER_VIDEO_CAPTURE_FORMAT", captureFormat);
  // This assignment does not depend on the key being found: a missing key, like any text other
  // than "WMV", selects MP4.
  m_presenterCaptureFormat =
      captureFormat == "WMV" ? kQVVideoResourceTypeWMV : kQVVideoResourceTypeMP4;

  // The frame rate and tracking keys depend on this one. They are read when capture is switched on
  // by the file, and ignored when the key is missing.
  if (ini.Apply("PRESENTATION_CAPTURE", rec.m_presentationCapture)) {
    if (rec.m_presentationCapture) {
      ini.Apply("PRESENTATION_FPS", rec.m_presentationFPS);
      ini.Apply("PRESENTATION_TRACK_APP", rec.m_presentationTrackApp);
      ini.Apply("PRESENTATION_TRACK_PPT", rec.m_presentationTrackPPT);
    } else {
      // With capture off there is nothing to track, so both flags are cleared whatever their own
      // keys in the file say.
      rec.m_presentationTrackApp = false;
      rec.m_presentationTrackPPT = false;
    }
  }
  ini.Apply("PRESENTATION_AUDIO", rec.m_presentationAudio);
  ini.Apply("SWITCH_RESOLUTION", rec.m_switchResolution);
  // Width and height go through locals so that the preferred size changes as a pair. A file with
  // just one of the two keys leaves the earlier size whole, instead of mixing a new width with an
  // old height.
  unsigned width = 0;
  unsigned height = 0;
  const bool hasWidth = ini.Apply("PREFERRED_SYSTEM_REC_RESOLUTION_WIDTH", width);
  const bool hasHeight = ini.Apply("PREFERRED_SYSTEM_REC_RESOLUTION_HEIGHT_WIN", height);
  if (hasWidth && hasHeight) {
    rec.m_preferredSystemRecResolution = QVUINTSize(width, height);
  }

  QVRendererInitializationParams& renderer = m_rendererParams;
  // These six texts are copied as written. ValidateRendererInitializationParams below then turns
  // anything other than "auto", "on" or "off" into "auto".
  ini.Apply("OPENGL_NPOT", renderer.m_npotTextures);
  ini.Apply("OPENGL_MSAA", renderer.m_multisampling);
  ini.Apply("OPENGL_AF", renderer.m_anisotropicFiltering);
  ini.Apply("OPENGL_PBO", renderer.m_pixelBufferObjects);
  ini.Apply("OPENGL_FBO", renderer.m_frameBufferObjects);
  ini.Apply("OPENGL_MULTITEXTURE", renderer.m_multitexturing);
  ini.Apply("OPENGL_FORCE_DISABLE_EXTENSIONS", renderer.m_forceDisableExtensions);
  ini.Apply("OPENGL_TEXTURE_BORDERS_ENABLE", renderer.m_textureBordersEnabled);
  ini.Apply("OPENGL_STAGE_MIPMAP_ENABLE", renderer.m_stageMipmapEnabled);
  ini.Apply("OPENGL_PUBLISH_MIPMAP_ENABLE", renderer.m_publishMipmapEnabled);
  ApplyColor(ini, "OPENGL_BACKGROUND_COLOR", renderer.m_backgroundColor);
  // Read into a local text because the field is a flag: "on" sets it, "diagnostic" sets it when
  // IsDiagnosticMode() is true, and every other text clears it. A missing key leaves it unchanged.
  QVString errorCheck;
  if (ini.Apply("OPENGL_ERROR_CHECK", errorCheck)) {
    renderer.m_errorCheck =
        errorCheck == "on" || (errorCheck == "diagnostic" && IsDiagnosticMode());
  }
  // Has to follow the OPENGL keys above, since it repairs what they have just stored in
  // m_rendererParams.
  ValidateRendererInitializationParams();

  QVTNTransformInitializationParams& transform = m_transformParams;
  ini.Apply("SWITCH_OVER_TIME_MS", transform.m_switchOverTimeMS);
  // The two Z percentages of this group are signed, unlike its other numbers, and the validation
  // below sets no limits for them. A negative Z value is therefore kept.
  ini.Apply("SWITCH_OVER_PRESENTER_Z_PERCENTAGE", transform.m_presenterZPercentage);
  ini.Apply("SWITCH_OVER_SIDE_PRESENTER_PERCENTAGE", transform.m_sidePresenterPercentage);
  ini.Apply("SWITCH_OVER_SIDE_PRESENTER_HORIZONTAL_MARGIN_PERCENTAGE",
            transform.m_sidePresenterHorizontalMarginPercentage);
  ini.Apply("SWITCH_OVER_PIP_PRESENTER_PERCENTAGE", transform.m_pipPresenterPercentage);
  ini.Apply("SWITCH_OVER_PIP_PRESENTER_HORIZONTAL_MARGIN_PERCENTAGE",
            transform.m_pipPresenterHorizontalMarginPercentage);
  ini.Apply("SWITCH_OVER_PIP_PRESENTER_TOP_MARGIN_PERCENTAGE",
            transform.m_pipPresenterTopMarginPercentage);
  ini.Apply("SWITCH_OVER_PRESENTER_ROTATION_ANGLE_DEGREES",
            transform.m_presenterRotationAngleDegrees);
  // An out-of-range crop rectangle stays in the field until the validation call at the end of this
  // group resets it to the full picture.
  ApplyRect(ini, "SWITCH_OVER_PRESENTER_CROP_COORD", transform.m_presenterCropCoord);
  ini.Apply("SWITCH_OVER_PRESENTATION_Z_PERCENTAGE", transform.m_presentationZPercentage);
  ini.Apply("SWITCH_OVER_SIDE_PRESENTATION_PERCENTAGE", transform.m_sidePresentationPercentage);
  ini.Apply("SWITCH_OVER_SIDE_PRESENTATION_HORIZONTAL_MARGIN_PERCENTAGE",
            transform.m_sidePresentationHorizontalMarginPercentage);
  ini.Apply("SWITCH_OVER_PRESENTATION_MIN_ALPHA_PERCENTAGE",
            transform.m_presentationMinAlphaPercentage);
  ini.Apply("SWITCH_OVER_PRESENTATION_ROTATION_ANGLE_DEGREES",
            transform.m_presentationRotationAngleDegrees);
  ApplyRect(ini, "SWITCH_OVER_PRESENTATION_CROP_COORD", transform.m_presentationCropCoord);
  ValidateTransformInitializationParams();

  QVTNLowerThirdInitializationParams& lowerThird = m_lowerThirdParams;
  // The lower third, closed caption and title text groups share one validation method, so no check
  // runs until all three have been read.
  ini.Apply("LOWER_THIRD_FADE_DURATION_MS", lowerThird.m_fadeDurationMS);
  ini.Apply("LOWER_THIRD_TITLE_LEFT_MARGIN_PERCENTAGE", lowerThird.m_titleLeftMarginPercentage);
  ini.Apply("LOWER_THIRD_TITLE_BOTTOM_MARGIN_PERCENTAGE",
            lowerThird.m_titleBottomMarginPercentage);
  ini.Apply("LOWER_THIRD_SUB_TITLE_LEFT_MARGIN_PERCENTAGE",
            lowerThird.m_subTitleLeftMarginPercentage);
  ini.Apply("LOWER_THIRD_SUB_TITLE_BOTTOM_MARGIN_PERCENTAGE",
            lowerThird.m_subTitleBottomMarginPercentage);
  ApplyColor(ini, "LOWER_THIRD_TITLE_COLOR", lowerThird.m_titleColor);
  ApplyColor(ini, "LOWER_THIRD_SUB_TITLE_COLOR", lowerThird.m_subTitleColor);
  ini.Apply("LOWER_THIRD_TITLE_HD_FONT_SIZE", lowerThird.m_titleHDFontSize);
  ini.Apply("LOWER_THIRD_SUB_TITLE_HD_FONT_SIZE", lowerThird.m_subTitleHDFontSize);
  ini.Apply("LOWER_THIRD_TITLE_FONT_NAME", lowerThird.m_titleFontName);
  ini.Apply("LOWER_THIRD_SUB_TITLE_FONT_NAME", lowerThird.m_subTitleFontName);
  ini.Apply("LOWER_THIRD_FONT_BORDER_THICKNESS", lowerThird.m_fontBorderThickness);
  ApplyColor(ini, "LOWER_THIRD_FONT_BORDER_COLOR", lowerThird.m_fontBorderColor);
  ApplyColor(ini, "LOWER_THIRD_BACKGROUND_COLOR", lowerThird.m_backgroundColor);
  ApplyRect(ini, "LOWER_THIRD_BACKGROUND_COORD", lowerThird.m_backgroundCoord);
  ini.Apply("LOWER_THIRD_BACKGROUND_EDGE_MASK_ENABLE", lowerThird.m_backgroundEdgeMaskEnable);
  ApplyRect(ini, "LOWER_THIRD_BACKGROUND_EDGE_MASK_COORD", lowerThird.m_backgroundEdgeMaskCoord);
  ini.Apply("LOWER_THIRD_FORCE_WGL_FONTS", lowerThird.m_forceWGLFonts);

  QVTNClosedCaptionInitializationParams& caption = m_closedCaptionParams;
  ini.Apply("CLOSED_CAPTION_LEFT_MARGIN_PERCENTAGE", caption.m_leftMarginPercentage);
  ini.Apply("CLOSED_CAPTION_BOTTOM_MARGIN_PERCENTAGE", caption.m_bottomMarginPercentage);
  ini.Apply("CLOSED_CAPTION_FONT_BORDER_THICKNESS", caption.m_fontBorderThickness);
  ApplyColor(ini, "CLOSED_CAPTION_FONT_BORDER_COLOR", caption.m_fontBorderColor);
  ApplyColor(ini, "CLOSED_CAPTION_FONT_COLOR", caption.m_fontColor);
  ini.Apply("CLOSED_CAPTION_FONT_NAME", caption.m_fontName);
  ini.Apply("CLOSED_CAPTION_FONT_SIZE", caption.m_fontSize);
  ini.Apply("CLOSED_CAPTION_FORCE_WGL_FONTS", caption.m_forceWGLFonts);
  ApplyColor(ini, "CLOSED_CAPTION_BACKGROUND_COLOR", caption.m_backgroundColor);
  ApplyRect(ini, "CLOSED_CAPTION_BACKGROUND_COORD", caption.m_backgroundCoord);
  ini.Apply("CLOSED_CAPTION_BACKGROUND_EDGE_MASK_ENABLE", caption.m_backgroundEdgeMaskEnable);
  ApplyRect(ini, "CLOSED_CAPTION_BACKGROUND_EDGE_MASK_COORD", caption.m_backgroundEdgeMaskCoord);

  QVTNTitleTextInitializationParams& title = m_titleTextParams;
  ini.Apply("TITLE_TEXT_FADE_DURATION_MS", title.m_fadeDurationMS);
  ini.Apply("TITLE_TEXT_LEFT_MARGIN_PERCENTAGE", title.m_leftMarginPercentage);
  ini.Apply("TITLE_TEXT_RIGHT_MARGIN_PERCENTAGE", title.m_rightMarginPercentage);
  ini.Apply("TITLE_TEXT_TOP_MARGIN_PERCENTAGE", title.m_topMarginPercentage);
  ini.Apply("TITLE_TEXT_BOTTOM_MARGIN_PERCENTAGE", title.m_bottomMarginPercentage);
  ApplyColor(ini, "TITLE_TEXT_COLOR", title.m_textColor);
  ini.Apply("TITLE_TEXT_HD_FONT_SIZE", title.m_hdFontSize);
  ini.Apply("TITLE_TEXT_FONT_NAME", title.m_fontName);
  ini.Apply("TITLE_TEXT_FONT_BORDER_THICKNESS", title.m_fontBorderThickness);
  ApplyColor(ini, "TITLE_TEXT_FONT_BORDER_COLOR", title.m_fontBorderColor);
  ini.Apply("TITLE_TEXT_FORCE_WGL_FONTS", title.m_forceWGLFonts);
  ApplyColor(ini, "TITLE_TEXT_BACKGROUND_COLOR", title.m_backgroundColor);
  ini.Apply("TITLE_TEXT_BACKGROUND_EDGE_MASK_ENABLE", title.m_backgroundEdgeMaskEnable);
  ApplyRect(ini, "TITLE_TEXT_BACKGROUND_EDGE_MASK_COORD", title.m_backgroundEdgeMaskCoord);
  // Placed after the third text group on purpose: called earlier, it would miss the title text
  // values read after it.
  ValidateGenericTextInitializationParams();

  QVTNRenderEffectInitializationParams& effect = m_renderEffectParams;
  ini.Apply("EFFECT_PRESENTER_REFLECTIONS_ENABLE", effect.m_presenterReflectionEnable);
  ini.Apply("EFFECT_PRESENTATION_REFLECTIONS_ENABLE", effect.m_presentationReflectionEnable);
  ApplyColor(ini, "EFFECT_REFLECTION_COLOR", effect.m_reflectionColor);
  ini.Apply("EFFECT_REFLECTION_PLANE_Y_PERCENTAGE", effect.m_reflectionPlaneYPercentage);
  // The three keys of a light source are handled together, so a file that gives one of them
  // replaces the whole vector. The same holds for the two shadow light sources below.
  ApplyLightSource(ini, "EFFECT_REFLECTION_LIGHT_SOURCE_X_PERCENTAGE",
                   "EFFECT_REFLECTION_LIGHT_SOURCE_Y_PERCENTAGE",
                   "EFFECT_REFLECTION_LIGHT_SOURCE_Z_PERCENTAGE", effect.m_reflectionLightSource);
  ini.Apply("EFFECT_REFLECTION_EDGE_MASK_ENABLE", effect.m_reflectionEdgeMaskEnable);
  ApplyRect(ini, "EFFECT_REFLECTION_EDGE_MASK_COORD", effect.m_reflectionEdgeMaskCoord);
  ini.Apply("EFFECT_PRESENTATION_SHADOWS_ENABLE", effect.m_presentationShadowEnable);
  ini.Apply("EFFECT_PRESENTER_SHADOWS_ENABLE", effect.m_presenterShadowEnable);
  ApplyColor(ini, "EFFECT_SHADOW_COLOR", effect.m_shadowColor);
  ini.Apply("EFFECT_SHADOW_PLANE_Z_PERCENTAGE", effect.m_shadowPlaneZPercentage);
  ApplyLightSource(ini, "EFFECT_SHADOW_LIGHT_SOURCE_START_X_PERCENTAGE",
                   "EFFECT_SHADOW_LIGHT_SOURCE_START_Y_PERCENTAGE",
                   "EFFECT_SHADOW_LIGHT_SOURCE_START_Z_PERCENTAGE",
                   effect.m_shadowLightSourceStart);
  ApplyLightSource(ini, "EFFECT_SHADOW_LIGHT_SOURCE_END_X_PERCENTAGE",
                   "EFFECT_SHADOW_LIGHT_SOURCE_END_Y_PERCENTAGE",
                   "EFFECT_SHADOW_LIGHT_SOURCE_END_Z_PERCENTAGE", effect.m_shadowLightSourceEnd);
  // A count of 0 can be stored here for a moment; the validation call at the end of the group
  // raises it to 1.
  ini.Apply("EFFECT_SHADOW_RENDER_PASSES", effect.m_shadowRenderPasses);
  ini.Apply("EFFECT_PRESENTATION_EDGE_MASK_ENABLE", effect.m_presentationEdgeMaskEnable);
  ApplyRect(ini, "EFFECT_PRESENTATION_EDGE_MASK_COORD", effect.m_presentationEdgeMaskCoord);
  ini.Apply("EFFECT_PRESENTER_EDGE_MASK_ENABLE", effect.m_presenterEdgeMaskEnable);
  ApplyRect(ini, "EFFECT_PRESENTER_EDGE_MASK_COORD", effect.m_presenterEdgeMaskCoord);
  ApplyColor(ini, "EFFECT_PRESENTATION_UNDERLAY_COLOR", effect.m_presentationUnderlayColor);
  ApplyColor(ini, "EFFECT_PRESENTER_UNDERLAY_COLOR", effect.m_presenterUnderlayColor);
  ApplyColor(ini, "EFFECT_HIGHLIGHT_COLOR", effect.m_highlightColor);
  ValidateRenderEffectInitializationParams();

  QVTNAVEffectInitializationParams& av = m_avEffectParams;
  // The six fade keys accept "on", "stage" and "publish"; any other text means no fade. Their
  // modes are fully decided in ApplyFadeMode, so this group has no validation call.
  ApplyFadeMode(ini, "AUDIO_BRANDING_FADE_EFFECT", av.m_audioBrandingFadeMode);
  ApplyFadeMode(ini, "AUDIO_RECORDING_FADE_EFFECT", av.m_audioRecordingFadeMode);
  ApplyFadeMode(ini, "AUDIO_TRIM_CROSSFADE_EFFECT", av.m_audioTrimCrossFadeMode);
  ApplyFadeMode(ini, "VIDEO_BRANDING_FADE_EFFECT", av.m_videoBrandingFadeMode);
  ApplyFadeMode(ini, "VIDEO_RECORDING_FADE_EFFECT", av.m_videoRecordingFadeMode);
  ApplyFadeMode(ini, "VIDEO_TRIM_CROSSFADE_EFFECT", av.m_videoTrimCrossFadeMode);
  ini.Apply("AV_NORMAL_FADE_DURATION_MS", av.m_normalFadeDurationMS);
  ini.Apply("AV_CROSS_FADE_DURATION_MS", av.m_crossFadeDurationMS);

  QVEncoderParams& encoder = m_encoderParams;
  ini.Apply("WMV_ENCODER_KEY_FRAME_GAP", encoder.m_keyFrameGap);
  ini.Apply("WMV_ENCODER_COMPLEXITY", encoder.m_complexity);
  ini.Apply("WMV_ENCODER_QUALITY", encoder.m_quality);
  ini.Apply("WMV_ENCODER_IS_INDEX_FILE", encoder.m_isIndexFile);
  // The key is stored as unsigned and the field is a float, so the value passes through a local of
  // the stored type. It is converted without scaling: 3 becomes 3.0.
  unsigned frameDropFactor = 0;
  if (ini.Apply("WMV_FRAME_DROP_FACTOR", frameDropFactor)) {
    encoder.m_frameDropFactor = static_cast<float>(frameDropFactor);
  }
  ini.Apply("WMV_IS_OVERRIDE_CAMERA_TS", encoder.m_isOverrideCameraTS);

  ini.Apply("ENABLE_AUTO_COLOR", m_autoColor);
  ini.Apply("ENABLE_AUTO_CONTRAST", m_autoContrast);
  ini.Apply("ENABLE_AUTO_TONE", m_autoTone);
  ini.Apply("ENABLE_ADDITIONAL_RECORDING", m_additionalRecording);
  ini.Apply("AUTO_GENERATE_SWITCHOVER", m_autoGenerateSwitchover);
  ini.Apply("AUDIO_CAPTURE_IN_DIRECTSHOW", m_audioCaptureInDirectShow);
  ini.Apply("DEBUG_ASSEMBLON_UPLOAD", m_debugAssemblonUpload);

  QVTNCloudParams& cloud = m_cloudParams;
  QVString serverType;
  // Apply has to come first in the condition, because it fills serverType for the comparison. A
  // missing key or any text other than "stage" means production, and the flag also decides below
  // which host the installation must name.
  const bool staging = ini.Apply("CLOUD_SERVER_TYPE", serverType) && serverType == "stage";
  if (staging) {
    // The host named by the installation wins; the built-in staging host is used when the
    // installation gives none. In the production case m_serverHost is not touched here.
    cloud.m_serverHost = QVTNInstallationSettings::GetText(
        QVTNInstallationSettings::kCloudStagingHost, QVString(QVTNCloudParams::kStagingServerHost));
  }
  // A standalone run becomes a cloud client only when the installation names the cloud
  // service it would use: without one every cloud host is a placeholder that no request can
  // reach, and a cloud client that can never register is of no use to anyone.
  if (cloud.m_isCloudEnabled && m_appType == kQVTNAppTypeStandalone &&
      QVTNInstallationSettings::NamesCloudService(staging)) {
    // The condition uses the application type and the cloud flag as they were before this method,
    // since no key of the file sets either. Other application types are left as they are.
    m_appType = kQVTNAppTypeCloudClient;
  }
  // The cloud times stay in milliseconds, as their names say, in contrast to the annotation
  // durations further down, which are converted.
  ApplyUInt32(ini, "CLOUD_CONNECTION_TIMEOUT_MS", cloud.m_connectionTimeoutMS);
  ApplyUInt32(ini, "CLOUD_RESPONSE_TIMEOUT_MS", cloud.m_responseTimeoutMS);
  ApplyUInt32(ini, "CLOUD_WAIT_FOR_RESUME_TIME_MS", cloud.m_waitForResumeTimeMS);
  ApplyUInt32(ini, "CLOUD_JOB_REQUEST_QUEUE_SLEEP_TIME_MS", cloud.m_jobRequestQueueSleepTimeMS);
  ApplyUInt32(ini, "CLOUD_JOB_STATUS_POLL_TIME_MS", cloud.m_jobStatusPollTimeMS);
  ApplyUInt32(ini, "CLOUD_PUBLISH_REQUEST_RETRY_TIME_MS", cloud.m_publishRequestRetryTimeMS);
  ApplyUInt32(ini, "CLOUD_PUBLISH_REQUEST_TIMEOUT_MS", cloud.m_publishRequestTimeoutMS);
  ApplyUInt32(ini, "CLOUD_UPLOAD_REQUEST_RETRY_TIME_MS", cloud.m_uploadRequestRetryTimeMS);
  ApplyUInt32(ini, "CLOUD_UPLOAD_REQUEST_TIMEOUT_MS", cloud.m_uploadRequestTimeoutMS);
  ApplyUInt32(ini, "CLOUD_STT_REQUEST_RETRY_TIME_MS", cloud.m_sttRequestRetryTimeMS);
  ApplyUInt32(ini, "CLOUD_STT_REQUEST_TIMEOUT_MS", cloud.m_sttRequestTimeoutMS);
  // A part size of 0 would give an upload no way to advance, so it is ignored and the earlier size
  // stays.
  unsigned partSize = 0;
  if (ini.Apply("CLOUD_MULTIPART_UPLOAD_PART_SIZE_BYTES", partSize) && partSize != 0) {
    cloud.m_multipartUploadPartSizeInBytes = partSize;
  }
  ApplyUInt64(ini, "CLOUD_MULTIPART_UPLOAD_THRESHOLD_BYTES",
              cloud.m_multipartUploadThresholdInBytes);
  // Here 0 is handled differently from the part size: it becomes 1 instead of leaving the earlier
  // number, so a present key always yields at least one thread.
  unsigned threads = 0;
  if (ini.Apply("CLOUD_NUM_UPLOAD_THREADS", threads)) {
    cloud.m_numUploadThreads = threads == 0 ? 1 : threads;
  }
  ApplyUInt32(ini, "CLOUD_PUBLISH_QUALITY", cloud.m_publishQuality);

  QVTNAnnotationParams& annotation = m_annotationParams;
  // The file gives milliseconds, but the three fields hold units of 100 nanoseconds. Code that
  // compares them with timeline times in milliseconds has to convert first.
  ApplyMilliseconds(ini, "ANNOTATION_MAX_DURATION_MILLISEC", annotation.m_maxDuration);
  ApplyMilliseconds(ini, "ANNOTATION_MIN_DURATION_MILLISEC", annotation.m_minDuration);
  ApplyMilliseconds(ini, "ANNOTATION_MIN_SEPARATION_MILLISEC", annotation.m_minSeparation);
  ApplyDouble(ini, "ANNOTATION_MAX_WIDTH_PERCENTAGE", annotation.m_maxWidthPercentage);
  ApplyDouble(ini, "ANNOTATION_MIN_WIDTH_PERCENTAGE", annotation.m_minWidthPercentage);
  ApplyDouble(ini, "ANNOTATION_MIN_HEIGHT_PERCENTAGE", annotation.m_minHeightPercentage);
  ApplyDouble(ini, "ANNOTATION_MAX_HEIGHT_PERCENTAGE", annotation.m_maxHeightPercentage);
  // The key is the extra part on top of full size: 25 gives 1.25 and 0 gives 1.0.
  // ValidateAnnotationParams limits the result to 10, which is reached at 900.
  unsigned extraScale = 0;
  if (ini.Apply("ANNOTATION_EXTRA_SCALE_PERCENTAGE", extraScale)) {
    annotation.m_extraScale = 1.0f + static_cast<float>(extraScale) / 100.0f;
  }
  ApplyDouble(ini, "LINE_ANNOTATION_CORRELATION_TOLERANCE_PERCENTAGE",
              annotation.m_lineCorrelationTolerancePercentage);
  ApplyDouble(ini, "LINE_ANNOTATION_ANGLE_TOLERANCE_DEGREES",
              annotation.m_lineAngleToleranceDegrees);
  // The file holds a boolean and the field takes 1 or 0, so a local of the stored type is needed.
  bool lineAnnotation = false;
  if (ini.Apply("ENABLE_LINE_ANNOTATION", lineAnnotation)) {
    annotation.m_lineAnnotationEnable = lineAnnotation ? 1 : 0;
  }
  ValidateAnnotationParams();
}

// Repairs the renderer settings in place. Flags need no check, as both of their values are valid.
void QVTNContext::ValidateRendererInitializationParams() {
  QVRendererInitializationParams& p = m_rendererParams;
  // The loop runs over pointers so that a repair changes the fields themselves; a list of QVString
  // values would hold copies.
  for (QVString* text : {&p.m_npotTextures, &p.m_multisampling, &p.m_anisotropicFiltering,
                         &p.m_pixelBufferObjects, &p.m_frameBufferObjects, &p.m_multitexturing}) {
    if (*text != "auto" && *text != "on" && *text != "off") *text = "auto";
  }
  // The fallback is written out as black with a last component of 1, while the other groups take
  // theirs from a default-constructed parameter object.
  RepairColor(p.m_backgroundColor, QVColor4f(0, 0, 0, 1));
}

// Repairs the switch-over settings. The default-constructed d supplies the fallback for each
// percentage, so a changed default in the parameter type is picked up here without an edit.
void QVTNContext::ValidateTransformInitializationParams() {
  QVTNTransformInitializationParams& p = m_transformParams;
  const QVTNTransformInitializationParams d;
  // A short time is raised to the minimum rather than reset to the default: 200 becomes 1000.
  // There is no upper limit.
  if (p.m_switchOverTimeMS < 1000) p.m_switchOverTimeMS = 1000;
  RepairPercentage(p.m_sidePresenterPercentage, d.m_sidePresenterPercentage);
  RepairPercentage(p.m_sidePresenterHorizontalMarginPercentage,
                   d.m_sidePresenterHorizontalMarginPercentage);
  RepairPercentage(p.m_pipPresenterPercentage, d.m_pipPresenterPercentage);
  RepairPercentage(p.m_pipPresenterHorizontalMarginPercentage,
                   d.m_pipPresenterHorizontalMarginPercentage);
  RepairPercentage(p.m_pipPresenterTopMarginPercentage, d.m_pipPresenterTopMarginPercentage);
  RepairPercentage(p.m_sidePresentationPercentage, d.m_sidePresentationPercentage);
  RepairPercentage(p.m_sidePresentationHorizontalMarginPercentage,
                   d.m_sidePresentationHorizontalMarginPercentage);
  RepairPercentage(p.m_presentationMinAlphaPercentage, d.m_presentationMinAlphaPercentage);
  // Angles are not wrapped: 360 is kept, but 450 becomes 0 and not 90.
  if (p.m_presenterRotationAngleDegrees > 360) p.m_presenterRotationAngleDegrees = 0;
  if (p.m_presentationRotationAngleDegrees > 360) p.m_presentationRotationAngleDegrees = 0;
  RepairRect(p.m_presenterCropCoord);
  RepairRect(p.m_presentationCropCoord);
}

// Repairs the three text groups together, each against a default-constructed object of its own
// type. It expects SetupFromINI to have read all three.
void QVTNContext::ValidateGenericTextInitializationParams() {
  QVTNLowerThirdInitializationParams& l = m_lowerThirdParams;
  const QVTNLowerThirdInitializationParams ld;
  RepairPercentage(l.m_titleLeftMarginPercentage, ld.m_titleLeftMarginPercentage);
  RepairPercentage(l.m_titleBottomMarginPercentage, ld.m_titleBottomMarginPercentage);
  RepairPercentage(l.m_subTitleLeftMarginPercentage, ld.m_subTitleLeftMarginPercentage);
  RepairPercentage(l.m_subTitleBottomMarginPercentage, ld.m_subTitleBottomMarginPercentage);
  RepairColor(l.m_titleColor, ld.m_titleColor);
  RepairColor(l.m_subTitleColor, ld.m_subTitleColor);
  RepairColor(l.m_fontBorderColor, ld.m_fontBorderColor);
  RepairColor(l.m_backgroundColor, ld.m_backgroundColor);
  RepairRect(l.m_backgroundCoord);
  RepairRect(l.m_backgroundEdgeMaskCoord);

  QVTNClosedCaptionInitializationParams& c = m_closedCaptionParams;
  const QVTNClosedCaptionInitializationParams cd;
  RepairPercentage(c.m_leftMarginPercentage, cd.m_leftMarginPercentage);
  RepairPercentage(c.m_bottomMarginPercentage, cd.m_bottomMarginPercentage);

  QVTNTitleTextInitializationParams& t = m_titleTextParams;
  const QVTNTitleTextInitializationParams td;
  RepairPercentage(t.m_leftMarginPercentage, td.m_leftMarginPercentage);
  RepairPercentage(t.m_rightMarginPercentage, td.m_rightMarginPercentage);
  RepairPercentage(t.m_topMarginPercentage, td.m_topMarginPercentage);
  RepairPercentage(t.m_bottomMarginPercentage, td.m_bottomMarginPercentage);
  RepairColor(t.m_textColor, td.m_textColor);
  RepairColor(t.m_fontBorderColor, td.m_fontBorderColor);
  RepairColor(t.m_backgroundColor, td.m_backgroundColor);
}

// Repairs the effect settings: a bad colour goes back to its own default and a bad mask rectangle
// to the full picture.
void QVTNContext::ValidateRenderEffectInitializationParams() {
  QVTNRenderEffectInitializationParams& p = m_renderEffectParams;
  const QVTNRenderEffectInitializationParams d;
  RepairColor(p.m_reflectionColor, d.m_reflectionColor);
  RepairColor(p.m_shadowColor, d.m_shadowColor);
  RepairColor(p.m_presentationUnderlayColor, d.m_presentationUnderlayColor);
  RepairColor(p.m_presenterUnderlayColor, d.m_presenterUnderlayColor);
  RepairColor(p.m_highlightColor, d.m_highlightColor);
  RepairRect(p.m_reflectionEdgeMaskCoord);
  RepairRect(p.m_presentationEdgeMaskCoord);
  RepairRect(p.m_presenterEdgeMaskCoord);
  // Keeps the number of shadow passes at 1 or more. Shadows are turned off with their enable
  // flags, not with a count of 0.
  if (p.m_shadowRenderPasses == 0) p.m_shadowRenderPasses = 1;
}

// Limits the annotation settings with Clamp, so a value that is too large ends at the limit and
// not at its default.
void QVTNContext::ValidateAnnotationParams() {
  QVTNAnnotationParams& p = m_annotationParams;
  // Pointers let the one loop change the five fields in place. A width of 130 becomes 100.
  for (double* percentage : {&p.m_maxWidthPercentage, &p.m_minWidthPercentage,
                             &p.m_maxHeightPercentage, &p.m_minHeightPercentage,
                             &p.m_lineCorrelationTolerancePercentage}) {
    Clamp(*percentage, 100.0);
  }
  // The scale is a factor and not a percentage, so its limit is 10 times: a key value of 1200
  // gives 13.0, which is cut to 10.0.
  Clamp(p.m_extraScale, 10.0);
  // Degrees, with a limit of 45: a file value of 60 becomes 45.
  Clamp(p.m_lineAngleToleranceDegrees, 45.0);
}
