/*
 * Supplies helpers for dictionary text, pixel layouts, project file paths, timeline arithmetic and
 * XML attributes. The path and timeline helpers read the project's folder, trims, switch-over
 * entries and branding from an IQVTNContext and build on one another, so a change to a small one
 * shifts the results of its callers. Attribute values are checked against a single cleaning
 * routine that knows what XML can hold, while the readers leave the caller's default in place when
 * an attribute is missing. An absent string dictionary raises an exception, except when an error
 * text is wanted, which falls back to a built-in message.
 */
#include "tenareccore/model/utils/QVTNUtils.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"

#include "IQVStringDictionary.h"
#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVNumberText.h"
#include "QVPublicUtils.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDOMCreator.h"
#include "QVXMLDOMNamedNodeMap.h"

#include <climits>
#include <iterator>
#include <limits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace {

// The maker's online-help site, one folder per language.
// A reserved name: no real site is reached until the installation configures one.
const char kHelpBaseURL[] = "https://help.tenarec.invalid/";

// Stays in the code rather than in the dictionary because GetDictErr needs it exactly when the
// dictionary is absent or has no text for the key.
const char kInternalErrorText[] =
    "Application encountered an internal error. \n\nIf the problem persists, please report on "
    "product support forums or contact the support team.";

// Indexed directly by QVTNCaptureResolutionMode, so the order here must follow the enum's values,
// and a new mode needs its key at the matching place.
const char* const kResolutionKeys[] = {"kQVTNScreenSDCamSD", "kQVTNScreenHDCamSD",
                                       "kQVTNScreenHDCamHD"};

const int kMajorVersion = 9;
const int kMinorVersion = 0;

// Number of whole pixels of `pixelBytes` bytes in a source of `len` bytes. A trailing
// partial pixel is left alone rather than read past the end of the buffer.
size_t WholePixels(int len, size_t pixelBytes) {
  return len <= 0 ? 0 : static_cast<size_t>(len) / pixelBytes;
}

// Rows of `width` 3-byte pixels in a source of `size` bytes; 0 when the width is not
// positive, so a zero width never divides.
size_t WholeRows(int width, int size) {
  if (width <= 0 || size <= 0) return 0;
  // Rounds down, so an incomplete last row is ignored: width 2 and size 15 give 15 / 2 / 3 = 2
  // rows.
  return static_cast<size_t>(size) / static_cast<size_t>(width) / 3;
}

// Copies whole rows of 3-byte pixels into 4-byte pixels with the row order turned upside
// down; `pixel` writes one output pixel from one input pixel.
template <class PixelCopy>
void CopyRowsFlipped(const unsigned char* src, int width, unsigned char* dst, int size,
                     PixelCopy pixel) {
  // A width of zero or less gives no rows, so the loop is skipped and the cast of a negative width
  // below is never used.
  const size_t rows = WholeRows(width, size);
  const size_t columns = static_cast<size_t>(width);
  for (size_t row = 0; row < rows; ++row) {
    const unsigned char* in = src + row * columns * 3;
    // The first source row lands in the last output row. With width 2 and 2 rows, row 0 is written
    // from byte 8 and row 1 from byte 0. The output therefore needs rows * width * 4 bytes, more
    // than the source's size.
    unsigned char* out = dst + (rows - 1 - row) * columns * 4;
    for (size_t x = 0; x < columns; ++x, in += 3, out += 4) {
      pixel(in, out);
    }
  }
}

}  // namespace

QVString QVTNUtils::GetTwoDigitAppVersionNumber() {
  QVString version;
  version.AppendNumber(kMajorVersion);
  version += ".";
  version.AppendNumber(kMinorVersion);
  return version;
}

QVString QVTNUtils::GetFourDigitAppVersionNumber() {
  QVString version = GetTwoDigitAppVersionNumber();
  version += ".0";
  version += ".130";
  return version;
}

// Throws when there is no dictionary, so callers can use the reference without a check. Code that
// reports errors should use GetDictErr, which does not throw for this.
IQVStringDictionary& QVTNUtils::GetStringDictionary() {
  IQVStringDictionary* dictionary = QVStringDictionary::GetStringDictionary();
  if (dictionary == nullptr) {
    QV_ASSERT_FAILED("QVStringDictionary::GetStringDictionary()");
    QVTN_THROW("kQVErrorInternal");
  }
  return *dictionary;
}

QVString QVTNUtils::GetStringDictionaryValue(const QVString& key) {
  return GetStringDictionary().GetKeyValue(key);
}

void QVTNUtils::DestroyStringDictionary() {
  delete QVStringDictionary::GetStringDictionary();
}

// Gives a displayable text even when the lookup fails, since it is used while an error is already
// being reported. An empty entry counts as missing.
QVString QVTNUtils::GetDictErr(const QVString& key) {
  IQVStringDictionary* dictionary = QVStringDictionary::GetStringDictionary();
  if (dictionary == nullptr) {
    QV_ASSERT_FAILED("QVStringDictionary::GetStringDictionary()");
    return kInternalErrorText;
  }
  QVString text = dictionary->GetKeyValue(key);
  if (text.IsEmpty()) {
    QV_ASSERT_FAILED("pStrDict->GetKeyValue(key)");
    return kInternalErrorText;
  }
  return text;
}

// Returns the dictionary key of the mode, not the text shown to the person; GetResolutionMode
// works from the translated text instead.
QVString QVTNUtils::GetResolutionName(QVTNCaptureResolutionMode mode) {
  // Keeps the index inside kResolutionKeys, as an enum variable can hold a value outside its named
  // ones.
  if (mode < kQVTNScreenSDCamSD || mode > kQVTNScreenHDCamHD) {
    QV_ASSERT_FAILED("Unsupported QVTNCaptureResolutionMode");
    QVTN_THROW("kQVErrorInternal");
  }
  return kResolutionKeys[mode];
}

// Translates each key and compares the result with displayName, so the match works only for text
// in the dictionary's current language. If two modes had the same translation, the lower one would
// be returned.
QVTNCaptureResolutionMode QVTNUtils::GetResolutionMode(const QVString& displayName) {
  for (int mode = kQVTNScreenSDCamSD; mode <= kQVTNScreenHDCamHD; ++mode) {
    if (GetStringDictionaryValue(kResolutionKeys[mode]) == displayName) {
      return static_cast<QVTNCaptureResolutionMode>(mode);
    }
  }
  QV_ASSERT_FAILED("Unsupported QVTNCaptureResolutionMode");
  QVTN_THROW("kQVErrorInternal");
}

QVString QVTNUtils::ConstructHelpBaseURL(const QVString& languageID) {
  // Any language not matched below gets the English folder. The comparison takes the full
  // identifier, so "fr_CA" also ends up with "en".
  const char* folder = "en";
  if (languageID == "ja_JP") {
    // The site's folder is "jp", which differs from the language code "ja".
    folder = "jp";
  } else if (languageID == "fr_FR") {
    folder = "fr";
  } else if (languageID == "de_DE") {
    folder = "de";
  } else if (languageID == "es_ES") {
    folder = "es";
  }
  QVString url(kHelpBaseURL);
  url += folder;
  return url;
}

QVString QVTNUtils::AppTypeEnumToString(const QVTNAppType& appType) {
  switch (appType) {
    case kQVTNAppTypeStandalone:
      return "AmbrelStandalone";
    case kQVTNAppTypeCloudClient:
      return "AmbrelCloudClient";
    case kQVTNAppTypeCloudWorker:
      return "AmbrelCloudWorker";
  }
  // Reached only by a value outside the three enumerators. Leaving out a default case lets the
  // compiler warn when a new enumerator is not handled.
  return QVString();
}

// Tests a range of enum values, so the order of QVTNAppMode matters: a mode inserted between these
// two becomes headless as well.
bool QVTNUtils::IsHeadlessMode(QVTNAppMode mode) {
  return mode >= kQVTNAppModePublish && mode <= kQVTNAppModeSTT;
}

int QVTNUtils::CalculateTimeInMSecs(uint64_t ticks) {
  // Treats a tick as 100 nanoseconds: 10,000,000 ticks give 1000 ms. The arithmetic is done in
  // double, so large tick counts cannot overflow on the way, and the final cast drops the
  // fraction.
  const double ms = static_cast<double>(ticks) / 1000 * 100 / 1000;
  // Saturate instead of converting an out-of-range double, which is undefined.
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(ms);
}

double QVTNUtils::CalculateTimeInSecs(uint64_t ticks) {
  // Same tick unit as the millisecond version, but the fraction is kept: 15,000,000 ticks give
  // 1.5.
  return static_cast<double>(ticks) / 1000 * 100 / 1000 / 1000;
}

float QVTNUtils::CalculateLeftOverDueToRotation(int degrees) {
  // The factor turns degrees into radians. The result is 0 at 0 degrees, about 0.5 at 60 and about
  // 1 at 90.
  return static_cast<float>(1.0 - std::cos(degrees * 0.0174532925));
}

unsigned QVTNUtils::CalculateFrameSize(unsigned width, unsigned height, unsigned bytesPerPixel) {
  return width * height * bytesPerPixel;
}

// Here and in the other straight copies, len counts source bytes, not pixels or output bytes. Each
// 3 bytes read produce 4 written, so 300 bytes of input need 400 of output.
void QVTNUtils::CopyRGBtoARGB(const unsigned char* src, unsigned char* dst, int len) {
  const size_t pixels = WholePixels(len, 3);
  for (size_t i = 0; i < pixels; ++i, src += 3, dst += 4) {
    dst[0] = 255;
    dst[1] = src[0];
    dst[2] = src[1];
    dst[3] = src[2];
  }
}

void QVTNUtils::CopyBGRtoARGB(const unsigned char* src, unsigned char* dst, int len) {
  const size_t pixels = WholePixels(len, 3);
  for (size_t i = 0; i < pixels; ++i, src += 3, dst += 4) {
    dst[1] = src[2];
    dst[2] = src[1];
    dst[3] = src[0];
  }
}

void QVTNUtils::CopyBGRtoBGRA(const unsigned char* src, unsigned char* dst, int len) {
  const size_t pixels = WholePixels(len, 3);
  for (size_t i = 0; i < pixels; ++i, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
}

void QVTNUtils::CopyBGRAtoBGR(const unsigned char* src, unsigned char* dst, int len) {
  // The source pixels are 4 bytes wide here, so len is divided by 4; the fourth byte of each is
  // dropped.
  const size_t pixels = WholePixels(len, 4);
  for (size_t i = 0; i < pixels; ++i, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

// Despite the name, it is the row order that is reversed, top to bottom; pixels within a row keep
// their order.
void QVTNUtils::CopyBGRtoARGBFlipAlongYAxis(const unsigned char* src, const int& width,
                                            unsigned char* dst, int size) {
  CopyRowsFlipped(src, width, dst, size, [](const unsigned char* in, unsigned char* out) {
    out[1] = in[2];
    out[2] = in[1];
    out[3] = in[0];
  });
}

void QVTNUtils::CopyBGRtoBGRAFlipAlongYAxis(const unsigned char* src, const int& width,
                                            unsigned char* dst, int size) {
  CopyRowsFlipped(src, width, dst, size, [](const unsigned char* in, unsigned char* out) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
  });
}

// Reverses the four bytes of every pixel in place, so running it twice restores the data.
void QVTNUtils::ConvertBGRAtoARGB(unsigned char* data, int size) {
  const size_t pixels = WholePixels(size, 4);
  for (size_t i = 0; i < pixels; ++i, data += 4) {
    // The first two bytes are saved because the assignments below overwrite them before their
    // values are needed at the other end.
    const unsigned char b0 = data[0];
    const unsigned char b1 = data[1];
    data[0] = data[3];
    data[1] = data[2];
    data[2] = b1;
    data[3] = b0;
  }
}

QVString QVTNUtils::GenerateName(const QVString& name, int n, const QVString& ext) {
  std::u16string text = name.GetUTF16String();
  // Removes the last ".xml" wherever it stands in the name, case-sensitively. For example
  // "presenter.xml" with n 2 and ext "mp4" becomes "presenter2.mp4".
  const size_t xml = text.rfind(u".xml");
  if (xml != std::u16string::npos) text.erase(xml, 4);
  QVString result(text);
  // Zero means the unnumbered file, so the name is left without a digit.
  if (n != 0) result.AppendNumber(n);
  if (!ext.IsEmpty()) {
    result += ".";
    result += ext;
  }
  return result;
}

QVString QVTNUtils::ReplaceExtension(const QVString& path, const QVString& oldExt,
                                     const QVString& newExt) {
  std::u16string text = path.GetUTF16String();
  const std::u16string old = u"." + oldExt.GetUTF16String();
  // Looks for the last occurrence, so an earlier folder or name part with the same ending is left
  // alone. A path without the old extension is returned unchanged.
  const size_t at = text.rfind(old);
  if (at == std::u16string::npos) return path;
  text.erase(at, old.size());
  text += u".";
  text += newExt.GetUTF16String();
  return QVString(text);
}

QVString QVTNUtils::GeneratePresenterMediaFilePath(const IQVTNContext& context, int n) {
  const QVVideoResourceTypeEnum format = context.GetPresenterVideoCaptureFormat();
  QVPath path = context.GetProjectFolder().GetPath();
  // Files in the RDMP4 format sit directly in the project folder; those of other formats go in its
  // "mt" subfolder.
  if (format != kQVVideoResourceTypeRDMP4) path.Append("mt");
  path.Append(GenerateName(context.GetPresenterFile().GetFileName(), n,
                           QVPublicUtils::TypeToExtension(format)));
  return path.GetPathString();
}

// Looks for the file under the current capture format first and then under the alternative
// extension, since the format setting may differ from the one the file was recorded with.
QVPath QVTNUtils::GenerateRecordedPresenterFilePath(const IQVTNContext& context, int n) {
  const QVString recorded = GeneratePresenterMediaFilePath(context, n);
  if (QVFileUtil::Exists(recorded)) return recorded;
  const QVVideoResourceTypeEnum captured = context.GetPresenterVideoCaptureFormat();
  // WMV is swapped for MP4, and every other format for WMV. Only the extension changes; the folder
  // remains the one chosen for the current format.
  const QVString other = ReplaceExtension(
      recorded, QVPublicUtils::TypeToExtension(captured),
      QVPublicUtils::TypeToExtension(captured == kQVVideoResourceTypeWMV
                                         ? kQVVideoResourceTypeMP4
                                         : kQVVideoResourceTypeWMV));
  // When neither file exists, the path for the current format is returned, so a result does not
  // prove that the file is there.
  return QVFileUtil::Exists(other) ? other : recorded;
}

QVPath QVTNUtils::GenerateRecordingFolderPath(const IQVTNContext& context, unsigned n) {
  QVPath folder = context.GetProjectFolder().GetPath();
  folder.Append("mt");
  // The number is appended even when it is 0, unlike in GenerateName.
  folder.Append(QVString("presentation_video").AppendNumber(static_cast<int32_t>(n)));
  return folder;
}

QVPath QVTNUtils::GetUnusedPlaceAside(const QVPath& folder, const std::string& prefix,
                                      const QVString& name) {
  for (int k = 1;; ++k) {
    QVPath place = folder;
    // The first candidate has no number: prefix "old" and name "a" give "old_a", then "old2_a",
    // "old3_a" and so on until a path is free. Nothing is created here.
    place.Append(QVString(prefix + (k == 1 ? std::string() : std::to_string(k)) + "_") + name);
    if (!QVFileUtil::Exists(place)) return place;
  }
}

QVString QVTNUtils::GeneratePresenterAudioFilePath(const IQVTNContext& context) {
  QVPath folder = context.GetProjectFolder().GetPath();
  folder.Append("mt");
  folder.Append(QVString("presentation_video") + ".rdmp4");
  // Not just a path builder: the folder is created on the way. This must come before the file name
  // is appended, or a directory named SubAudioData.wav would be requested.
  QVFileUtil::CreateDirectory(folder, true);
  folder.Append("SubAudioData.wav");
  return folder.GetPathString();
}

// Picks the branding folder that fits the project's video size, with "sd_ws" for any size that is
// neither HD kind. The result is relative and ends in a slash, so callers append a name directly.
QVString QVTNUtils::GetBrandingBasePath(const IQVTNContext& context) {
  const QVUINTSize& size = context.GetProjectVideoSize();
  const char* folder = "sd_ws";
  if (QVPublicUtils::IsExactHDProject(size)) {
    folder = "hd_ws";
  } else if (QVPublicUtils::IsMacHDProject(size)) {
    folder = "hd_ws_mac";
  }
  return QVString("branding/videos/") + folder + "/";
}

// Yields a path without a file extension, such as "branding/videos/hd_ws/x-background" when
// m_background is "x".
QVPath QVTNUtils::GenerateBackgroundRelativePath(const IQVTNContext& context) {
  return QVPath(GetBrandingBasePath(context) + context.GetBrandingInfo().m_background +
                "-background");
}

QVPath QVTNUtils::GenerateBrandingVideoRelativePath(const IQVTNContext& context,
                                                    QVTNClipType type) {
  const QVTNBrandingInfo& branding = context.GetBrandingInfo();
  if (type == kClipTypeBrandBegin) {
    return QVPath(GetBrandingBasePath(context) + branding.m_beginBrandVideo.m_value + "-begin");
  }
  // Any type other than kClipTypeBrandBegin is treated as the closing video.
  return QVPath(GetBrandingBasePath(context) + branding.m_endBrandVideo.m_value + "-end");
}

// Stands for "no trim"; callers recognise it by a startTimeMS of -1.
const QVTNTrimEntry kNoTrimEntry(-1, -1);

const QVTNTrimEntry& QVTNUtils::GetLastTrimEntry(const IQVTNContext& context) {
  const QVTNTrimEntrySet& trims = context.GetTrimEntries();
  return trims.empty() ? kNoTrimEntry : *trims.rbegin();
}

int QVTNUtils::GetTimeAfterSkippingTrimmedRegionMS(const IQVTNContext& context, int timeMS) {
  for (const QVTNTrimEntry& trim : context.GetTrimEntries()) {
    // The start belongs to the trim and the end does not: for a trim from 1000 to 1500, 1000 moves
    // to 1500, while 1500 stays as it is.
    if (trim.startTimeMS <= timeMS && timeMS < trim.EndTimeMS()) return trim.EndTimeMS();
  }
  return timeMS;
}

bool QVTNUtils::IsInTrimmedRegion(const IQVTNContext& context, int timeMS) {
  // Works because a time inside a trim is always moved to the trim's end, which is later than the
  // time itself.
  return GetTimeAfterSkippingTrimmedRegionMS(context, timeMS) != timeMS;
}

// Both ends are inclusive, so merely touching counts: a trim from 1000 to 1500 intersects the
// interval 1500 to 1800. Expects a <= b, because the last two tests, which catch a trim lying
// inside the interval, use them as low and high bounds.
bool QVTNUtils::DoesTimeIntervalIntersectWithTrim(const IQVTNContext& context, int a, int b) {
  const auto within = [](int value, int low, int high) { return low <= value && value <= high; };
  for (const QVTNTrimEntry& trim : context.GetTrimEntries()) {
    const int start = trim.startTimeMS;
    const int end = trim.EndTimeMS();
    if (within(a, start, end) || within(b, start, end) || within(start, a, b) ||
        within(end, a, b)) {
      return true;
    }
  }
  return false;
}

bool QVTNUtils::IsRangeCompletelyInTrimmedRegion(const IQVTNContext&, int, int) { return false; }

int QVTNUtils::GetTimeAfterSkippingBrandingRegionMS(const IQVTNContext& context, int timeMS) {
  const QVTNSwitchOverEntrySet& entries = context.GetSwitchOverEntries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const auto next = std::next(it);
    // An entry lasts until the next one begins, and the last entry until the end of the project.
    const int spanEnd =
        next == entries.end() ? static_cast<int>(context.GetProjectDuration()) : next->m_timeMs;
    if (it->m_timeMs <= timeMS && timeMS < spanEnd) {
      // Only a span of type kQVTNSwitchOverNoLayout is skipped. With such an entry at 0 and the
      // next at 3000, time 0 becomes 3000, while 3000 is returned unchanged.
      return it->m_type == kQVTNSwitchOverNoLayout ? spanEnd : timeMS;
    }
  }
  return timeMS;
}

int QVTNUtils::GetTrimmedRecordingVideoStartTimeMS(const IQVTNContext& context) {
  // The branding is skipped first, so that a trim at the very start of the recording is then
  // skipped too: branding up to 3000 and a trim from 3000 to 3500 give 3500.
  return GetTimeAfterSkippingTrimmedRegionMS(context,
                                             GetTimeAfterSkippingBrandingRegionMS(context, 0));
}

int QVTNUtils::GetTrimmedRecordingVideoEndTimeMS(const IQVTNContext& context) {
  int end = static_cast<int>(context.GetProjectDuration());
  const QVTNSwitchOverEntrySet& entries = context.GetSwitchOverEntries();
  // A closing entry without layout is not part of the recording, so the end moves back to where it
  // begins.
  if (!entries.empty() && entries.rbegin()->m_type == kQVTNSwitchOverNoLayout) {
    end = entries.rbegin()->m_timeMs;
  }
  const QVTNTrimEntry& last = GetLastTrimEntry(context);
  // Applied after the branding step, so the trim is compared with the recording's own end. With
  // duration 10000, closing branding at 9000 and a trim from 8500 to 9000, the result is 8500. The
  // -1 test leaves out the "no trim" entry.
  if (last.startTimeMS != -1 && end <= last.EndTimeMS()) end = last.startTimeMS;
  return end;
}

unsigned QVTNUtils::GetTrimAdjustedProjectDuration(const IQVTNContext& context) {
  unsigned duration = context.GetProjectDuration();
  for (const QVTNTrimEntry& trim : context.GetTrimEntries()) {
    duration -= static_cast<unsigned>(trim.durationMS);
  }
  return duration;
}

// Counts the milliseconds before timeMS that survive trimming. A trim that spans timeMS is counted
// only up to it: with a trim from 1000 to 1500, time 1200 gives 1200 - 200 = 1000. Negative times
// count as 0.
int64_t QVTNUtils::GetUntrimmedTimeBeforeMS(const IQVTNContext& context, int64_t timeMS) {
  int64_t kept = std::max<int64_t>(timeMS, 0);
  for (const QVTNTrimEntry& trim : context.GetTrimEntries()) {
    const int64_t start = std::max<int64_t>(trim.startTimeMS, 0);
    // Widened before the addition so that a late start plus a long duration cannot overflow int.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(trim.startTimeMS) + trim.durationMS,
                                          std::max<int64_t>(timeMS, 0));
    if (end > start) kept -= end - start;
  }
  return std::max<int64_t>(kept, 0);
}

int QVTNUtils::GetRecordingEndTimeMS(const IQVTNContext& context) {
  const QVTNBrandingVideoInfo& end = context.GetBrandingInfo().m_endBrandVideo;
  const unsigned duration = context.GetProjectDuration();
  // Takes the closing video's length from the branding settings, and only when that video is
  // switched on; the switch-over entries are not consulted.
  return static_cast<int>(end.m_on ? duration - end.m_durationMS : duration);
}

QVTNSwitchOverEntry QVTNUtils::GetFirstRecordingSwitchOverEntry(const IQVTNContext& context) {
  const QVTNSwitchOverEntrySet& entries = context.GetSwitchOverEntries();
  auto it = entries.begin();
  // Passes over one leading entry without layout, the opening branding. If nothing follows it,
  // there is no recording entry and the call throws.
  if (it != entries.end() && it->m_type == kQVTNSwitchOverNoLayout) ++it;
  if (it == entries.end()) {
    QV_ASSERT_FAILED("GetFirstRecordingSwitchOverEntry: no recording switch-over");
    QVTN_THROW("kQVErrorInternal");
  }
  return *it;
}

QVTNSwitchOverEntry QVTNUtils::GetLastRecordingSwitchOverEntry(const IQVTNContext& context) {
  const QVTNSwitchOverEntrySet& entries = context.GetSwitchOverEntries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const auto next = std::next(it);
    // Stops at the first entry that is followed by one without layout or by nothing: for
    // no-layout, A, B, no-layout the answer is B. The throw below is reached only when the set is
    // empty.
    if (next == entries.end() || next->m_type == kQVTNSwitchOverNoLayout) return *it;
  }
  QV_ASSERT_FAILED("GetLastRecordingSwitchOverEntry: no switch-over");
  QVTN_THROW("kQVErrorInternal");
}

// A value counts as custom when it has a parent path, so a bare name does not.
bool QVTNUtils::IsCustomPath(const QVString& value) {
  return QVPath(value).GetParentCPPath() != QVPath();
}

bool QVTNUtils::IsRelativeCustomPath(const QVString& value) {
  return IsCustomPath(value) && !QVPath(value).IsAbsolute();
}

int64_t QVTNUtils::CalculateDiskFreeSpace() {
  const char* systemRoot = std::getenv("SystemRoot");
  if (systemRoot != nullptr) {
    QVString folder(systemRoot);
    folder += "\\";
    return QVFileUtil::GetFileFreeSpace(QVPath(folder));
  }
  // Without SystemRoot in the environment, the free space is measured at the executable's folder
  // instead.
  return QVFileUtil::GetFileFreeSpace(QVFileUtil::GetCurrentExecutablePath().GetParentQVPath());
}

QVString QVTNUtils::GetPPtxUniquePathInUserDocuments() {
  return QVFileUtil::GetUniqueTemporaryFile(QVFileUtil::GetUserDocumentsFolder(), "Record", ".pptx")
      .GetPathAsQVString();
}

QVString QVTNUtils::GetAlternateDiagnosticModeFilePath() {
  // Worked out once, on the first call, and reused afterwards; initialisation of a local static is
  // thread-safe.
  static const QVString path = [] {
    QVPath file = QVFileUtil::GetResourcesFolderPath().GetParentQVPath();
    file.Append("DiagnosticMode.txt");
    return file.GetPathAsQVString();
  }();
  return path;
}

// Judges a single UTF-16 unit. Both halves of a surrogate pair are reported as invalid, so a
// caller must recognise valid pairs before asking, as CleanXMLAttributeValue does.
bool QVTNUtils::IsInvalidXMLChar(uint16_t unit) {
  if (unit == 0x9 || unit == 0xA || unit == 0xD) return false;
  if (unit >= 0x20 && unit < 0xD800) return false;
  if (unit > 0xDFFF && unit < 0xFFFE) return false;
  return true;
}

namespace {

// The value with the code units XML cannot carry dropped (a well-formed surrogate pair, a
// character above U+FFFF, is kept); with `quotesToApostrophes`, double quotes become
// apostrophes.
QVString CleanXMLAttributeValue(const QVString& value, bool quotesToApostrophes) {
  const std::u16string& in = value.GetUTF16String();
  std::u16string clean;
  clean.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t unit = in[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // Checked first, because the validity test below would drop each half of the pair. A lone half
    // fails this check and is removed there.
    if (high && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      clean += unit;
      clean += in[++i];
    } else if (unit == u'"' && quotesToApostrophes) {
      clean += u'\'';
    } else if (!QVTNUtils::IsInvalidXMLChar(unit)) {
      clean += unit;
    }
  }
  return QVString(std::move(clean));
}

}  // namespace

// Double quotes in the value are changed to apostrophes, so it does not read back exactly; text
// that must keep them goes through CreateXMLTypedTextAttributeNode.
bool QVTNUtils::CreateXMLAttributeNode(QVXMLDOMCreator& creator, const QVXMLCreatorNode& node,
                                       const QVString& name, const QVString& value) {
  return creator.AddAttribute(node, name, CleanXMLAttributeValue(value, true));
}

bool QVTNUtils::CreateXMLPathAttributeNode(QVXMLDOMCreator& creator, const QVXMLCreatorNode& node,
                                           const QVString& name, const QVString& path) {
  // A path without a character XML cannot carry would read back as another file's: it is
  // refused, never shortened. A double quote is kept; the writer escapes it.
  if (!IsStorablePath(path)) return false;
  return creator.AddAttribute(node, name, path);
}

bool QVTNUtils::IsStorablePath(const QVString& path) {
  // A path is storable when cleaning changes nothing. Passing false matters: with true, any path
  // holding a double quote would be refused.
  return CleanXMLAttributeValue(path, false) == path;
}

// For callers that want an exception rather than a result to check.
void QVTNUtils::RequireStorablePath(const QVString& path) {
  if (!IsStorablePath(path)) QVTN_THROW("kQVTNPathNotStorable");
}

bool QVTNUtils::CreateXMLTypedTextAttributeNode(QVXMLDOMCreator& creator,
                                                const QVXMLCreatorNode& node, const QVString& name,
                                                const QVString& text) {
  return creator.AddAttribute(node, name, CleanXMLAttributeValue(text, false));
}

namespace {

// The attribute's value, or false when the map has no attribute of that name.
bool FindAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name, QVString& text) {
  QVXMLAttributeNode attribute;
  if (!map.getNamedItem(name, attribute) || !attribute.IsValid()) return false;
  text = attribute.getNodeValue();
  return true;
}

}  // namespace

void QVTNUtils::ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                      bool& value) {
  QVString text;
  // A missing or empty attribute leaves the caller's value alone. Any text other than exactly
  // "true" gives false, including "1" and "True".
  if (FindAttribute(map, name, text) && !text.IsEmpty()) value = text == "true";
}

void QVTNUtils::ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                      QVString& value) {
  QVString text;
  // An attribute that is present but empty does overwrite the value here, unlike in the other
  // overloads.
  if (FindAttribute(map, name, text)) value = text;
}

// Returns false only when the text is not a whole number in the 32-bit range, and value is then
// unchanged. A missing or empty attribute is no error: the result is true and the caller's default
// stands.
bool QVTNUtils::ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                      int& value) {
  QVString text;
  if (!FindAttribute(map, name, text) || text.IsEmpty()) return true;
  int64_t number = 0;
  if (!QVReadWholeNumber(text.GetUTF8String(), std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(), number)) {
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

bool QVTNUtils::ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                      uint64_t& value) {
  QVString text;
  if (!FindAttribute(map, name, text) || text.IsEmpty()) return true;
  return QVReadWholeNumber(text.GetUTF8String(), std::numeric_limits<uint64_t>::max(), value);
}

// Returns the id of the first device whose name occurs inside the given name, so a shortened
// device name still matches a longer one: "Microphone" is found in "Microphone (USB)". The map is
// walked in rising id order, so the lowest matching id wins; -1 means none.
int QVTNUtils::GetAudioDeviceID(const QVString& name, const std::map<int, QVString>& devices) {
  if (name.IsEmpty()) return -1;
  const std::u16string& haystack = name.GetUTF16String();
  for (const auto& [id, deviceName] : devices) {
    // A device without a name cannot be the one named.
    if (deviceName.IsEmpty()) continue;
    if (haystack.find(deviceName.GetUTF16String()) != std::u16string::npos) return id;
  }
  return -1;
}

// Gives the UTF-8 bytes without a terminating zero, so a character outside ASCII takes more than
// one byte.
std::vector<uint8_t> NarrowToBytes(const QVString& text) {
  const std::string utf8 = text.GetUTF8String();
  return std::vector<uint8_t>(utf8.begin(), utf8.end());
}
