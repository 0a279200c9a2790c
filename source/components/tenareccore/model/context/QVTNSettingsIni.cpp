/*
 * Loads the settings file into a typed store and hands single values out on request. Read walks a
 * fixed table of keys, reads each with the getter for its type and stores what it finds in
 * m_present. The Apply overloads then copy a stored value into the caller's variable and report
 * whether they did, so a missing key leaves the caller's default in place. Read has to come before
 * Apply. A key must have the same type in the table and at the place that applies it, because
 * stored values are not converted.
 */
#include "QVTNSettingsIni.h"

#include "tenareccore/base/QVSimpleIniFileReader.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVTNException.h"

#include <cstring>

namespace {

// Chooses the reader's getter for a key and, with it, the type of the stored value. The four kinds
// correspond to bool, int, unsigned and QVString, the target types of the Apply overloads below.
enum class KeyType { kBool, kInt, kUInt, kText };

// One line of the key table. A key that has no line here is never read, so applying it returns
// false just as if the file did not contain it.
struct KeyInfo {
  // Used both to look the value up in the file and as the key in m_present, so callers of Apply
  // must spell it the same way.
  const char* name;
  // Must fit the variable the key is applied to: a kUInt key applied to an int is refused by
  // ApplyValue, even if the number would fit.
  KeyType type;
};

// Every key of the settings file in reading order. PRESENTATION_FPS is also read first,
// on its own, as the check that the file is a settings file.
const KeyInfo kKeys[] = {
    {"PRESENTATION_CAPTURE", KeyType::kBool},
    {"PRESENTATION_TRACK_PPT", KeyType::kBool},
    {"PRESENTATION_TRACK_APP", KeyType::kBool},
    {"PRESENTATION_FPS", KeyType::kUInt},
    {"PRESENTATION_AUDIO", KeyType::kBool},
    {"PRESENTER_MAX_FPS", KeyType::kUInt},
    {"PRESENTER_MIN_FPS", KeyType::kUInt},
    {"PRESENTER_VIDEO_CAPTURE_FORMAT", KeyType::kText},
    {"SWITCH_RESOLUTION", KeyType::kBool},
    {"PREFERRED_SYSTEM_REC_RESOLUTION_HEIGHT_WIN", KeyType::kUInt},
    {"PREFERRED_SYSTEM_REC_RESOLUTION_WIDTH", KeyType::kUInt},
    {"LOG", KeyType::kBool},
    {"BEACONRY_ENABLED", KeyType::kBool},
    {"KEYFRAME_GAP_IN_FRAMES", KeyType::kInt},
    {"EXTENDED_DEBUGGING", KeyType::kBool},
    {"OPENGL_NPOT", KeyType::kText},
    {"OPENGL_MSAA", KeyType::kText},
    {"OPENGL_AF", KeyType::kText},
    {"OPENGL_PBO", KeyType::kText},
    {"OPENGL_FBO", KeyType::kText},
    {"OPENGL_MULTITEXTURE", KeyType::kText},
    {"OPENGL_FORCE_DISABLE_EXTENSIONS", KeyType::kBool},
    {"OPENGL_TEXTURE_BORDERS_ENABLE", KeyType::kBool},
    {"OPENGL_STAGE_MIPMAP_ENABLE", KeyType::kBool},
    {"OPENGL_PUBLISH_MIPMAP_ENABLE", KeyType::kBool},
    {"OPENGL_BACKGROUND_COLOR", KeyType::kText},
    {"OPENGL_ERROR_CHECK", KeyType::kText},
    {"SWITCH_OVER_TIME_MS", KeyType::kUInt},
    {"SWITCH_OVER_PRESENTER_Z_PERCENTAGE", KeyType::kInt},
    {"SWITCH_OVER_SIDE_PRESENTER_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_SIDE_PRESENTER_HORIZONTAL_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_PIP_PRESENTER_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_PIP_PRESENTER_HORIZONTAL_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_PIP_PRESENTER_TOP_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_PRESENTER_ROTATION_ANGLE_DEGREES", KeyType::kUInt},
    {"SWITCH_OVER_PRESENTER_CROP_COORD", KeyType::kText},
    {"SWITCH_OVER_PRESENTATION_Z_PERCENTAGE", KeyType::kInt},
    {"SWITCH_OVER_SIDE_PRESENTATION_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_SIDE_PRESENTATION_HORIZONTAL_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_PRESENTATION_MIN_ALPHA_PERCENTAGE", KeyType::kUInt},
    {"SWITCH_OVER_PRESENTATION_ROTATION_ANGLE_DEGREES", KeyType::kUInt},
    {"SWITCH_OVER_PRESENTATION_CROP_COORD", KeyType::kText},
    {"LOWER_THIRD_FADE_DURATION_MS", KeyType::kUInt},
    {"LOWER_THIRD_TITLE_LEFT_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"LOWER_THIRD_TITLE_BOTTOM_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"LOWER_THIRD_SUB_TITLE_LEFT_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"LOWER_THIRD_SUB_TITLE_BOTTOM_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"LOWER_THIRD_TITLE_COLOR", KeyType::kText},
    {"LOWER_THIRD_SUB_TITLE_COLOR", KeyType::kText},
    {"LOWER_THIRD_TITLE_HD_FONT_SIZE", KeyType::kUInt},
    {"LOWER_THIRD_SUB_TITLE_HD_FONT_SIZE", KeyType::kUInt},
    {"LOWER_THIRD_TITLE_FONT_NAME", KeyType::kText},
    {"LOWER_THIRD_SUB_TITLE_FONT_NAME", KeyType::kText},
    {"LOWER_THIRD_FONT_BORDER_THICKNESS", KeyType::kUInt},
    {"LOWER_THIRD_FONT_BORDER_COLOR", KeyType::kText},
    {"LOWER_THIRD_BACKGROUND_COLOR", KeyType::kText},
    {"LOWER_THIRD_BACKGROUND_COORD", KeyType::kText},
    {"LOWER_THIRD_BACKGROUND_EDGE_MASK_ENABLE", KeyType::kBool},
    {"LOWER_THIRD_BACKGROUND_EDGE_MASK_COORD", KeyType::kText},
    {"LOWER_THIRD_FORCE_WGL_FONTS", KeyType::kBool},
    {"CLOSED_CAPTION_LEFT_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"CLOSED_CAPTION_BOTTOM_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"CLOSED_CAPTION_FONT_BORDER_THICKNESS", KeyType::kUInt},
    {"CLOSED_CAPTION_FONT_BORDER_COLOR", KeyType::kText},
    {"CLOSED_CAPTION_FONT_COLOR", KeyType::kText},
    {"CLOSED_CAPTION_FONT_NAME", KeyType::kText},
    {"CLOSED_CAPTION_FONT_SIZE", KeyType::kUInt},
    {"CLOSED_CAPTION_FORCE_WGL_FONTS", KeyType::kBool},
    {"CLOSED_CAPTION_BACKGROUND_COLOR", KeyType::kText},
    {"CLOSED_CAPTION_BACKGROUND_COORD", KeyType::kText},
    {"CLOSED_CAPTION_BACKGROUND_EDGE_MASK_ENABLE", KeyType::kBool},
    {"CLOSED_CAPTION_BACKGROUND_EDGE_MASK_COORD", KeyType::kText},
    {"TITLE_TEXT_FADE_DURATION_MS", KeyType::kUInt},
    {"TITLE_TEXT_LEFT_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"TITLE_TEXT_RIGHT_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"TITLE_TEXT_TOP_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"TITLE_TEXT_BOTTOM_MARGIN_PERCENTAGE", KeyType::kUInt},
    {"TITLE_TEXT_COLOR", KeyType::kText},
    {"TITLE_TEXT_HD_FONT_SIZE", KeyType::kUInt},
    {"TITLE_TEXT_FONT_NAME", KeyType::kText},
    {"TITLE_TEXT_FONT_BORDER_THICKNESS", KeyType::kUInt},
    {"TITLE_TEXT_FONT_BORDER_COLOR", KeyType::kText},
    {"TITLE_TEXT_FORCE_WGL_FONTS", KeyType::kBool},
    {"TITLE_TEXT_BACKGROUND_COLOR", KeyType::kText},
    {"TITLE_TEXT_BACKGROUND_EDGE_MASK_ENABLE", KeyType::kBool},
    {"TITLE_TEXT_BACKGROUND_EDGE_MASK_COORD", KeyType::kText},
    {"EFFECT_PRESENTER_REFLECTIONS_ENABLE", KeyType::kBool},
    {"EFFECT_PRESENTATION_REFLECTIONS_ENABLE", KeyType::kBool},
    {"EFFECT_REFLECTION_COLOR", KeyType::kText},
    {"EFFECT_REFLECTION_PLANE_Y_PERCENTAGE", KeyType::kInt},
    {"EFFECT_REFLECTION_LIGHT_SOURCE_X_PERCENTAGE", KeyType::kInt},
    {"EFFECT_REFLECTION_LIGHT_SOURCE_Y_PERCENTAGE", KeyType::kInt},
    {"EFFECT_REFLECTION_LIGHT_SOURCE_Z_PERCENTAGE", KeyType::kInt},
    {"EFFECT_REFLECTION_EDGE_MASK_ENABLE", KeyType::kBool},
    {"EFFECT_REFLECTION_EDGE_MASK_COORD", KeyType::kText},
    {"EFFECT_PRESENTATION_SHADOWS_ENABLE", KeyType::kBool},
    {"EFFECT_PRESENTER_SHADOWS_ENABLE", KeyType::kBool},
    {"EFFECT_SHADOW_COLOR", KeyType::kText},
    {"EFFECT_SHADOW_PLANE_Z_PERCENTAGE", KeyType::kInt},
    {"EFFECT_SHADOW_LIGHT_SOURCE_START_X_PERCENTAGE", KeyType::kInt},
    {"EFFECT_SHADOW_LIGHT_SOURCE_START_Y_PERCENTAGE", KeyType::kInt},
    {"EFFECT_SHADOW_LIGHT_SOURCE_START_Z_PERCENTAGE", KeyType::kInt},
    {"EFFECT_SHADOW_LIGHT_SOURCE_END_X_PERCENTAGE", KeyType::kInt},
    {"EFFECT_SHADOW_LIGHT_SOURCE_END_Y_PERCENTAGE", KeyType::kInt},
    {"EFFECT_SHADOW_LIGHT_SOURCE_END_Z_PERCENTAGE", KeyType::kInt},
    {"EFFECT_SHADOW_RENDER_PASSES", KeyType::kUInt},
    {"EFFECT_PRESENTATION_EDGE_MASK_ENABLE", KeyType::kBool},
    {"EFFECT_PRESENTATION_EDGE_MASK_COORD", KeyType::kText},
    {"EFFECT_PRESENTER_EDGE_MASK_ENABLE", KeyType::kBool},
    {"EFFECT_PRESENTER_EDGE_MASK_COORD", KeyType::kText},
    {"EFFECT_PRESENTATION_UNDERLAY_COLOR", KeyType::kText},
    {"EFFECT_PRESENTER_UNDERLAY_COLOR", KeyType::kText},
    {"EFFECT_HIGHLIGHT_COLOR", KeyType::kText},
    {"AUDIO_BRANDING_FADE_EFFECT", KeyType::kText},
    {"AUDIO_RECORDING_FADE_EFFECT", KeyType::kText},
    {"AUDIO_TRIM_CROSSFADE_EFFECT", KeyType::kText},
    {"VIDEO_BRANDING_FADE_EFFECT", KeyType::kText},
    {"VIDEO_RECORDING_FADE_EFFECT", KeyType::kText},
    {"VIDEO_TRIM_CROSSFADE_EFFECT", KeyType::kText},
    {"AV_NORMAL_FADE_DURATION_MS", KeyType::kUInt},
    {"AV_CROSS_FADE_DURATION_MS", KeyType::kUInt},
    {"WMV_ENCODER_KEY_FRAME_GAP", KeyType::kInt},
    {"WMV_ENCODER_COMPLEXITY", KeyType::kInt},
    {"WMV_ENCODER_QUALITY", KeyType::kInt},
    {"WMV_ENCODER_IS_INDEX_FILE", KeyType::kBool},
    {"WMV_FRAME_DROP_FACTOR", KeyType::kUInt},
    {"WMV_IS_OVERRIDE_CAMERA_TS", KeyType::kBool},
    {"ENABLE_AUTO_COLOR", KeyType::kBool},
    {"ENABLE_AUTO_CONTRAST", KeyType::kBool},
    {"ENABLE_AUTO_TONE", KeyType::kBool},
    {"ENABLE_ADDITIONAL_RECORDING", KeyType::kBool},
    {"AUTO_GENERATE_SWITCHOVER", KeyType::kBool},
    {"AUDIO_CAPTURE_IN_DIRECTSHOW", KeyType::kBool},
    {"DEBUG_ASSEMBLON_UPLOAD", KeyType::kBool},
    {"CLOUD_SERVER_TYPE", KeyType::kText},
    {"CLOUD_CONNECTION_TIMEOUT_MS", KeyType::kUInt},
    {"CLOUD_RESPONSE_TIMEOUT_MS", KeyType::kUInt},
    {"CLOUD_WAIT_FOR_RESUME_TIME_MS", KeyType::kUInt},
    {"CLOUD_JOB_REQUEST_QUEUE_SLEEP_TIME_MS", KeyType::kUInt},
    {"CLOUD_JOB_STATUS_POLL_TIME_MS", KeyType::kUInt},
    {"CLOUD_PUBLISH_REQUEST_RETRY_TIME_MS", KeyType::kUInt},
    {"CLOUD_PUBLISH_REQUEST_TIMEOUT_MS", KeyType::kUInt},
    {"CLOUD_UPLOAD_REQUEST_RETRY_TIME_MS", KeyType::kUInt},
    {"CLOUD_UPLOAD_REQUEST_TIMEOUT_MS", KeyType::kUInt},
    {"CLOUD_STT_REQUEST_RETRY_TIME_MS", KeyType::kUInt},
    {"CLOUD_STT_REQUEST_TIMEOUT_MS", KeyType::kUInt},
    {"CLOUD_MULTIPART_UPLOAD_PART_SIZE_BYTES", KeyType::kUInt},
    {"CLOUD_MULTIPART_UPLOAD_THRESHOLD_BYTES", KeyType::kUInt},
    {"CLOUD_NUM_UPLOAD_THREADS", KeyType::kUInt},
    {"CLOUD_PUBLISH_QUALITY", KeyType::kUInt},
    {"ANNOTATION_MAX_DURATION_MILLISEC", KeyType::kUInt},
    {"ANNOTATION_MIN_DURATION_MILLISEC", KeyType::kUInt},
    {"ANNOTATION_MIN_SEPARATION_MILLISEC", KeyType::kUInt},
    {"ANNOTATION_MAX_WIDTH_PERCENTAGE", KeyType::kUInt},
    {"ANNOTATION_MIN_WIDTH_PERCENTAGE", KeyType::kUInt},
    {"ANNOTATION_MIN_HEIGHT_PERCENTAGE", KeyType::kUInt},
    {"ANNOTATION_MAX_HEIGHT_PERCENTAGE", KeyType::kUInt},
    {"ANNOTATION_EXTRA_SCALE_PERCENTAGE", KeyType::kUInt},
    {"LINE_ANNOTATION_CORRELATION_TOLERANCE_PERCENTAGE", KeyType::kUInt},
    {"LINE_ANNOTATION_ANGLE_TOLERANCE_DEGREES", KeyType::kUInt},
    {"ENABLE_LINE_ANNOTATION", KeyType::kBool},
};

// The key for the check at the start of Read. It is in the table as well, because the check throws
// its value away and the loop is what stores it.
const char kPresentationFPS[] = "PRESENTATION_FPS";

}  // namespace

QVTNSettingsIni::QVTNSettingsIni() = default;
QVTNSettingsIni::~QVTNSettingsIni() = default;

// The length is worked out from the table itself, so it follows when a key is added. It counts the
// keys that are known, not those found in a file.
size_t QVTNSettingsIni::KeyCount() { return sizeof(kKeys) / sizeof(kKeys[0]); }

// Returns false when the file does not exist and true once the table has been read, even if most
// keys were missing. Values are added to m_present without clearing it first; SetupFromINI uses a
// new object for its single read.
bool QVTNSettingsIni::Read() {
  QVPath path = QVFileUtil::GetResourcesFolderPath();
  path.Append("qvtn.ini");
  // A missing file is an ordinary case and not an error: the caller carries on with its defaults.
  if (!QVFileUtil::Exists(path)) return false;

  const QVSimpleIniFileReader reader(path);
  const QVString section;
  unsigned presentationFPS = 0;
  // Done before anything is stored. A file that exists but gives no unsigned value for this key is
  // reported as an error, in contrast to a file that is absent. The number itself is not used
  // here.
  if (!reader.GetUIntValForVariable(section, kPresentationFPS, presentationFPS)) {
    QVTN_THROW("kQVTNExceptionIniFileError");
  }
  // A key whose lookup fails gets no entry at all. That is how Apply can tell a missing key from
  // one set to 0 or false.
  for (const KeyInfo& key : kKeys) {
    switch (key.type) {
      case KeyType::kBool: {
        bool value = false;
        // The static type of the local decides which alternative the stored variant holds, so each
        // case declares exactly the type that Apply will ask for later.
        if (reader.GetBoolValForVariable(section, key.name, value)) m_present[key.name] = value;
        break;
      }
      case KeyType::kInt: {
        int value = 0;
        // Stored as int, so negative numbers are kept, as the Z percentages and light source
        // positions need. It is a different alternative from unsigned, even for the same number.
        if (reader.GetIntValForVariable(section, key.name, value)) m_present[key.name] = value;
        break;
      }
      case KeyType::kUInt: {
        unsigned value = 0;
        // Stored without a range check. Limits such as 100 for a percentage are enforced after the
        // value has been applied, by the validation methods of the project context.
        if (reader.GetUIntValForVariable(section, key.name, value)) m_present[key.name] = value;
        break;
      }
      case KeyType::kText: {
        QVString value;
        // Text is kept as it was read. Colours, rectangles and mode words are interpreted by the
        // code that applies them, so a malformed one is not noticed here.
        if (reader.GetStringValForVariable(section, key.name, value)) m_present[key.name] = value;
        break;
      }
    }
  }
  return true;
}

// Shared body of the Apply overloads. It returns true exactly when the target was written; in the
// other two cases, a missing key and a wrong type, the target keeps its value. Callers rely on
// this by passing fields that already hold their defaults.
template <class T>
bool QVTNSettingsIni::ApplyValue(const char* key, T& target) const {
  const auto found = m_present.find(key);
  // A normal result, without an assertion: the key was not in the file, or Read has not stored
  // anything yet.
  if (found == m_present.end()) return false;
  // std::get_if gives a null pointer when the variant holds another type, where std::get would
  // throw. For example, SWITCH_OVER_TIME_MS is stored as unsigned, so asking for it as an int ends
  // in the assertion below.
  const T* value = std::get_if<T>(&found->second);
  if (value == nullptr) {
    // A key applied with another type than it is read with: a fault of this library.
    QV_ASSERT_FAILED("QVTNSettingsIni::Apply, key applied with the wrong type");
    return false;
  }
  // A copy, so the caller's variable does not depend on this object afterwards.
  target = *value;
  return true;
}

// The type of the caller's variable picks the overload at compile time. Because the parameters are
// non-const references, a float, double or 64-bit variable does not convert to fit; such callers
// read into a local first. The template's body is in this source file, so other files reach it
// through these overloads.
bool QVTNSettingsIni::Apply(const char* key, bool& target) const { return ApplyValue(key, target); }
bool QVTNSettingsIni::Apply(const char* key, int& target) const { return ApplyValue(key, target); }
bool QVTNSettingsIni::Apply(const char* key, unsigned& target) const {
  return ApplyValue(key, target);
}
// For text keys. An enumeration or colour cannot be a target, so its text is fetched here and
// translated by the caller.
bool QVTNSettingsIni::Apply(const char* key, QVString& target) const {
  return ApplyValue(key, target);
}

// Tells whether the key was found, not what it holds: a key set to false or 0 counts as present.
// The stored type is not checked, so true here does not promise that Apply will succeed with a
// given variable.
bool QVTNSettingsIni::IsPresent(const char* key) const { return m_present.count(key) != 0; }
