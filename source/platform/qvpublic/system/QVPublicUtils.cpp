/*
 * Collects stateless helpers that compare project sizes, name media and camera formats, find the
 * assets folder and print the time for HTTP. They are independent of each other, except that the
 * camera log line takes its format name from FormatName. Values without a name give a neutral text
 * instead of an error.
 */
#include "QVPublicUtils.h"

#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVTime.h"

#include <cstdio>
#include <ctime>

namespace {

const char* FormatName(QVCameraDeviceCapability::VideoFormat format) {
  switch (format) {
    case QVCameraDeviceCapability::kRGB8: return "RGB8";
    case QVCameraDeviceCapability::kRGB555: return "RGB555";
    case QVCameraDeviceCapability::kRGB565: return "RGB565";
    case QVCameraDeviceCapability::kRGB24: return "RGB24";
    case QVCameraDeviceCapability::kRGB32: return "RGB32";
    case QVCameraDeviceCapability::kIYUV: return "IYUV";
    case QVCameraDeviceCapability::kI420: return "I420";
    case QVCameraDeviceCapability::kYV12: return "YV12";
    case QVCameraDeviceCapability::kNV11: return "NV11";
    case QVCameraDeviceCapability::kNV12: return "NV12";
    case QVCameraDeviceCapability::kYUY2: return "YUY2";
    case QVCameraDeviceCapability::kUYVY: return "UYVY";
    case QVCameraDeviceCapability::kYVYU: return "YVYU";
    case QVCameraDeviceCapability::kMJPG: return "MJPG";
    // Leaves the switch for the common return, which also catches numbers outside the enumeration,
    // so the %s in the log line gets a real string for every format.
    case QVCameraDeviceCapability::kUnknown: break;
  }
  return "unknown";
}

}  // namespace

QVUINTSize QVPublicUtils::GetNewProjectSize(bool hd) {
  return hd ? QVUINTSize(1280, 720) : QVUINTSize(640, 360);
}

bool QVPublicUtils::IsExactHDProject(const QVUINTSize& size) {
  // Width and height must both match, so 720 x 1280 is not an HD project here.
  return size == QVUINTSize(1280, 720);
}

bool QVPublicUtils::IsMacHDProject(const QVUINTSize& size) {
  return size == QVUINTSize(1280, 800);
}

QVString QVPublicUtils::TypeToExtension(int type) {
  switch (type) {
    case kQVVideoResourceTypeMP4: return QVString("mp4");
    case kQVVideoResourceTypeRDMP4: return QVString("rdmp4");
    case kQVVideoResourceTypeWMV: return QVString("wmv");
    // An unlisted type gives an empty string, which callers must handle before they append it to a
    // file name.
    default: return QVString();
  }
}

QVPath QVPublicUtils::GetDvAssetsFolder() { return QVGetKnownFolderPath(QVKnownFolder::kAssets); }

void QVPublicUtils::LogCameraDeviceCapability(const QVCameraDeviceCapability& capability) {
  QV_LOG("    %s %d x %d @ %d fps", FormatName(capability.m_type), capability.m_width,
         capability.m_height, capability.m_fps);
}

QVString QVPublicUtils::GetRFC2616GMTTime() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The clock value is taken as 100 ns steps since 1970: 7841117770000000 becomes 784111777 s,
  // printed as "Sun, 06 Nov 1994 08:49:37 GMT". Fractions of a second are dropped.
  const auto seconds = static_cast<time_t>(QVTime::CurrentTime().GetTime() / 10000000ULL);
  struct tm utc {};
  // Unlike gmtime, gmtime_r fills the caller's own struct, so concurrent calls do not overwrite
  // each other.
  gmtime_r(&seconds, &utc);
  // Built by hand: strftime would follow the process locale, HTTP wants English names.
  char text[64];
  // tm_wday counts from Sunday and tm_mon from January, both from 0, which fixes the order of the
  // two tables; tm_year counts from 1900.
  std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return QVString(text);
}
