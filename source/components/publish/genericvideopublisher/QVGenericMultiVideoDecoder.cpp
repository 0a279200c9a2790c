/*
 * Joins the clips of an XML list into one continuous timeline and answers requests from the clip
 * that covers the asked time. Loading has two phases: PrepareReload parses the list, resolves
 * paths and makes decoders in a separate set, and CommitReload swaps that set in. Reading a frame,
 * a clip's details or its media file, and seeking, first move m_currentClipInfoIter through
 * SetupCurrentDecoderInfo; the time mapping depends on that order. The DecoderInfo entries own the
 * decoders and the clips only borrow them, so both lists must be replaced together. The master
 * play state is kept apart from the clips' own states, which catch up when a frame is read.
 */
#include "QVGenericMultiVideoDecoder.h"

#include "QVGenericVideoDecoder.h"
#include "QVGenericVideoDecoderManager.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVNumberText.h"
#include "QVPath.h"
#include "QVPublicUtils.h"
#include "QVTNException.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The assertion is reported before the throw, so the failed condition is named even if a caller
// swallows the exception. Being noreturn, it lets the unsupported methods at the end of the file
// do without a return value.
[[noreturn]] void FailInternal(const char* condition, const char* file, int line) {
  QVAssertFailed(condition, file, line);
  throw QVTNException("kQVErrorInternal", file, line);
}
// A macro, so that __FILE__ and __LINE__ name the place of the failure and not this helper.
#define QV_FAIL_INTERNAL(condition) FailInternal((condition), __FILE__, __LINE__)

// A clip list the project's files hold that cannot be played is a damaged project: the
// person reads which list and what is wrong with it, not the bare internal error.
[[noreturn]] void FailDamaged(const QVString& list, const char* condition, const char* file,
                              int line) {
  QVAssertFailed(condition, file, line);
  QVTNException damaged("kQVTNExceptionManifestFileCorrupt", file, line);
  const std::string detail = "The clip list " + QVPath(list).GetFileName().GetUTF8String() +
                             " cannot be played (" + condition + ").";
  damaged.SetDetail(QVString(detail.c_str()));
  throw damaged;
}
// Expects a variable called `list`, the path of the clip list, in the scope where it is used; that
// is why several methods below declare a local reference of that name.
#define QV_FAIL_DAMAGED(condition) FailDamaged(list, (condition), __FILE__, __LINE__)

// The attribute's value; an assertion with `missing` and QVTNException when it is absent.
QVString RequiredAttribute(const QVString& list, const QVXMLDOMNamedNodeMap& attributes,
                           const char* name, const char* missing) {
  QVXMLAttributeNode attribute;
  if (!attributes.getNamedItem(name, attribute)) QV_FAIL_DAMAGED(missing);
  return attribute.getNodeValue();
}

// An unsigned decimal time in ms that fits the 32-bit timeline.
int32_t ParseTimeMS(const QVString& list, const QVString& text) {
  // Bounds of 0 and INT32_MAX make the narrowing cast below lossless; a value such as 2147483648
  // is refused as a bad time instead of wrapping.
  int64_t value = 0;
  if (!QVReadWholeNumber(text.GetUTF8String(), 0, INT32_MAX, value)) {
    QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::LoadXML - Bad Time");
  }
  return static_cast<int32_t>(value);
}

// Matches the whole text, case included, so "MP4" is unknown while "mp4" is not. `format` is
// written only on success. "dummy" maps to kQVVideoResourceTypeNone, the value by which the rest
// of the class recognises a clip that gets no decoder.
bool ParseFormat(const QVString& text, QVVideoResourceTypeEnum& format) {
  static const struct {
    const char* name;
    QVVideoResourceTypeEnum type;
  } kFormats[] = {{"wmv", kQVVideoResourceTypeWMV},
                  {"rdmp4", kQVVideoResourceTypeRDMP4},
                  {"mp4", kQVVideoResourceTypeMP4},
                  {"dummy", kQVVideoResourceTypeNone}};
  const std::string utf8 = text.GetUTF8String();
  for (const auto& entry : kFormats) {
    if (utf8 == entry.name) {
      format = entry.type;
      return true;
    }
  }
  return false;
}

// A clip name is joined to a folder only when it stays inside it: a project clip is a bare
// file name; an installed clip may name sub-folders of the assets folder but never "..".
bool IsBareFileName(const std::string& name) {
  // Both separators are refused, so neither "a/b" nor "a\b" passes, whichever of them the platform
  // treats as a separator.
  return QVPath::IsRelativePathBelowFolder(name) && name.find_first_of("/\\") == std::string::npos;
}

// An absolute clip names an existing file; a recording is a folder.
bool IsExistingMedia(const std::string& name, QVVideoResourceTypeEnum format) {
  // The error_code overloads keep the file system from throwing; a path that cannot be queried
  // simply counts as not existing.
  std::error_code error;
  const std::filesystem::path path(name);
  if (!path.is_absolute()) return false;
  return format == kQVVideoResourceTypeRDMP4 ? std::filesystem::is_directory(path, error)
                                             : std::filesystem::is_regular_file(path, error);
}

// The camera's recording is the project's own file in "mt", MP4 or WMV: the format its clip
// names when that file is there, else the other one when that is. A clip list saved while
// the recording was away (a disk unplugged, a sync tool, a failed branding change put back)
// names the capture settings' format, and the recording plays again once it is back.
QVVideoResourceTypeEnum RecordingFormatOnDisk(const QVString& projectFolder,
                                              const QVString& pathType, const QVString& name,
                                              QVVideoResourceTypeEnum format) {
  // The name is checked before the disk is probed, so a name with folders in it never reaches the
  // Exists calls. Such a clip keeps its format here and is refused afterwards by ResolveClipPaths.
  if (pathType.GetUTF8String() != "prjRelative" ||
      (format != kQVVideoResourceTypeWMV && format != kQVVideoResourceTypeMP4) ||
      !IsBareFileName(name.GetUTF8String())) {
    return format;
  }
  QVPath media(projectFolder);
  media.Append("mt");
  media.Append(name);
  const auto there = [&media](QVVideoResourceTypeEnum type) {
    return QVFileUtil::Exists(media.GetPathString() + "." + QVPublicUtils::TypeToExtension(type));
  };
  const QVVideoResourceTypeEnum other =
      format == kQVVideoResourceTypeWMV ? kQVVideoResourceTypeMP4 : kQVVideoResourceTypeWMV;
  // Switches only when the named file is absent and the other is present. With a clip named as WMV
  // and just the MP4 on disk the result is MP4; with both or neither on disk the named format
  // stands.
  return !there(format) && there(other) ? other : format;
}

// Truncates towards zero, 1.9996 s giving 1999 ms, and saturates at the 32-bit limits because
// casting a double outside the range is undefined. Not-a-number becomes INT32_MIN, which
// SetupCurrentDecoderInfo then treats as a time before the first clip.
int32_t SecondsToMS(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (!(ms > INT32_MIN)) return INT32_MIN;  // also a time that is not a number
  if (ms >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(ms);
}

}  // namespace

// m_clipInfos must stay declared before m_currentClipInfoIter in the class: members are built in
// declaration order, and the iterator is initialised from the vector's end().
QVGenericMultiVideoDecoder::QVGenericMultiVideoDecoder(
    const QVString& projectFolder, const QVString& clipListFile,
    IQVMediaDecoder::QVVideoFourCharacterCode fourcc, IQVMediaDecoder::QVMediaDecoderMode mode)
    : m_currentClipInfoIter(m_clipInfos.end()),
      m_projectFolder(projectFolder),
      m_clipListFile(clipListFile),
      m_fourcc(fourcc),
      m_mode(mode) {
  // If preparing throws, the destructor of this object does not run; the decoders made so far are
  // freed by the PreparedClips that holds them.
  CommitReload(PrepareReload());
}

QVGenericMultiVideoDecoder::~QVGenericMultiVideoDecoder() { CleanupDecoders(); }

// A loaded clip list that owns its decoders until CommitReload swaps them out. After the swap it
// holds the previous decoders, so the same destructor frees either an unused new set or the
// replaced old one. Copying is deleted because two copies would delete the same decoders.
struct QVGenericMultiVideoDecoder::PreparedClips {
  std::vector<DecoderInfo*> decoderInfos;
  std::vector<ClipInfo> clipInfos;
  int32_t dummyCount = 0;

  PreparedClips() = default;
  ~PreparedClips() { ReleaseDecoders(decoderInfos); }
  PreparedClips(const PreparedClips&) = delete;
  PreparedClips& operator=(const PreparedClips&) = delete;
};

// Defined here, where PreparedClips is a complete type, so that code which sees only its forward
// declaration in the header can still hold and drop a PreparedClipsPtr.
void QVGenericMultiVideoDecoder::PreparedClipsDeleter::operator()(PreparedClips* prepared) const {
  delete prepared;
}

std::string QVGenericMultiVideoDecoder::ListName() const {
  return QVPath(m_clipListFile).GetBaseFileName().GetUTF8String();
}

// Appends one ClipInfo per "clip" element, in document order, and lays the clips end to end. One
// bad attribute rejects the whole list. It fills only `prepared`, so a failure halfway leaves the
// clips in use untouched. Decoders and media paths are added later by SetupDecoders.
void QVGenericMultiVideoDecoder::LoadXML(const QVString& clipListFile,
                                         PreparedClips& prepared) const {
  const QVString& list = clipListFile;
  QVXMLDOMParser domParser(clipListFile, QVXMLDOMParser::kEncodingUTF8);
  QVXMLDocumentNode xmlDoc;
  if (!domParser.parse(xmlDoc)) QV_FAIL_DAMAGED("!! domParser.parse(xmlDoc)");
  QVXMLElementNode root;
  if (!xmlDoc.getDocumentElement(root)) QV_FAIL_DAMAGED("Root Node Doesn't Exist");
  QVXMLDOMNodeList clips;
  if (!root.getElementsByTagName("clip", clips)) QV_FAIL_DAMAGED("Root Node has no elements");
  for (size_t i = 0; i < clips.getLength(); ++i) {
    QVXMLElementNode clip;
    if (!clips.item(i, clip)) QV_FAIL_DAMAGED("clips.item(i, clip)");
    QVXMLDOMNamedNodeMap attributes;
    clip.getAttributes(attributes);
    ClipInfo info;
    const QVString format = RequiredAttribute(list, attributes, "format", "! kMVXMLClipFormat");
    if (!ParseFormat(format, info.format)) {
      QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::LoadXML - Unknown Format");
    }
    info.name = RequiredAttribute(list, attributes, "name", "! kMVXMLClipName");
    info.fromMS = ParseTimeMS(list, RequiredAttribute(list, attributes, "videoTimeFromMS",
                                                      "! kMVXMLClipVideoTimeFromMS"));
    info.toMS = ParseTimeMS(list, RequiredAttribute(list, attributes, "videoTimeToMS",
                                                    "! kMVXMLClipVideoTimeToMS"));
    info.pathType = RequiredAttribute(list, attributes, "pathType", "! kMVXMLClipPathType");
    std::vector<ClipInfo>& infos = prepared.clipInfos;
    // A clip starts where the previous one ends, so the timeline has no gaps. Clips cut from 1000
    // to 6000 and from 0 to 3000 ms take 0 to 5000 and 5000 to 8000 on the timeline.
    info.timelineStartMS = infos.empty() ? 0 : infos.back().timelineEndMS;
    // Widened before subtracting, so the running sum is 64-bit throughout and long lists do not
    // overflow.
    info.timelineEndMS = info.timelineStartMS + (int64_t{info.toMS} - info.fromMS);
    if (info.format == kQVVideoResourceTypeNone) ++prepared.dummyCount;
    infos.push_back(info);
  }
}

// Yields the two paths a decoder is made from. For project folder P and a clip "cam" that is
// prjRelative, an MP4 or WMV gets base P/mt and media P/mt/cam plus its extension; a recording of
// type RDMP4 gets base P/mt/cam and a media path without extension. An absolute clip's media path
// is its name, unchanged.
void QVGenericMultiVideoDecoder::ResolveClipPaths(const ClipInfo& clip, QVString& basePath,
                                                  QVString& mediaFile) const {
  const QVString& list = m_clipListFile;
  const std::string name = clip.name.GetUTF8String();
  const std::string pathType = clip.pathType.GetUTF8String();
  // A dummy clip plays no file, so its name is not checked and SetupDecoders ignores the paths
  // computed for it. Its pathType must still be one of the known ones.
  const bool checkName = clip.format != kQVVideoResourceTypeNone;
  QVPath base(m_projectFolder);
  QVPath media;
  if (pathType == "prjRelative") {
    if (checkName && !IsBareFileName(name)) {
      QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::SetupDecoders - Clip name is not a file name");
    }
    base.Append("mt");
    media = base;
    media.Append(clip.name);
  } else if (pathType == "exeRelative") {
    if (checkName && !QVPath::IsRelativePathBelowFolder(clip.name)) {
      QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::SetupDecoders - Clip name leaves the assets");
    }
    media = QVPublicUtils::GetDvAssetsFolder();
    media.Append(clip.name);
    if (!QVFileUtil::Exists(media.GetPathString() + "." + QVPublicUtils::TypeToExtension(3))) {
      QV_ASSERT_FAILED("Should not get here if you have the Assets installed");
      // The fallback path is not probed here; if nothing is there either, the failure surfaces
      // when CreateDecoderIfRequired tries to make the decoder.
      media = QVFileUtil::GetCurrentExecutablePath();
      media.Append(clip.name);
    }
  } else if (pathType == "absolute") {
    if (checkName && !IsExistingMedia(name, clip.format)) {
      QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::SetupDecoders - Clip file doesn't exist");
    }
    // The emptied base tells the recording case below that the clip name is already the full
    // folder path.
    base = QVPath();
    media = QVPath(clip.name);
  } else {
    QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::QVGenericMultiVideoDecoder() - Unknown pathType");
  }
  basePath = base.GetPathString();
  mediaFile = media.GetPathString();
  if (clip.format == kQVVideoResourceTypeRDMP4) {
    basePath = base.IsEmpty() ? clip.name : QVPath(base).Append(clip.name).GetPathString();
  } else if (pathType != "absolute") {
    mediaFile += "." + QVPublicUtils::TypeToExtension(clip.format);
  }
}

// Fills `prepared` from the list file and gives every clip except the dummies a decoder. It is
// const and works on `prepared` alone, which is what lets PrepareReload fail without disturbing
// playback.
void QVGenericMultiVideoDecoder::SetupDecoders(PreparedClips& prepared) const {
  const QVString& list = m_clipListFile;
  if (!QVFileUtil::Exists(m_clipListFile)) {
    QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::SetupDecoder:: File doesn't exist");
  }
  LoadXML(m_clipListFile, prepared);
  // Refusing an empty list guarantees that a committed set has at least one clip, so the selection
  // of time 0 in CommitReload always finds one.
  if (prepared.clipInfos.empty()) {
    QV_FAIL_DAMAGED("QVGenericMultiVideoDecoder::SetupDecoder:: m_clipInfos.size()");
  }
  for (ClipInfo& clip : prepared.clipInfos) {
    // Must come before the paths are resolved: the format decides the file extension, the kind of
    // decoder and the path reported as the clip's media file.
    clip.format = RecordingFormatOnDisk(m_projectFolder, clip.pathType, clip.name, clip.format);
    QVString basePath;
    QVString mediaFile;
    ResolveClipPaths(clip, basePath, mediaFile);
    if (clip.format != kQVVideoResourceTypeNone) {
      clip.decoder = CreateDecoderIfRequired(prepared.decoderInfos, basePath, mediaFile,
                                             clip.format, m_fourcc, m_mode);
      // A backstop; CreateDecoderIfRequired throws a more detailed exception itself when no
      // decoder can be made.
      if (!clip.decoder) QVTN_THROW("kQVErrorInternal");
      clip.mediaFile = clip.format == kQVVideoResourceTypeRDMP4 ? basePath : mediaFile;
    }
    // A fresh clip differs from a master state of playing, paused or stopped, so the first frame
    // read after a reload brings it in line, starting a WMV clip if the master state is playing.
    clip.playState = kNone;
  }
}

QVGenericMultiVideoDecoder::PreparedClipsPtr QVGenericMultiVideoDecoder::PrepareReload() const {
  PreparedClipsPtr prepared(new PreparedClips());
  SetupDecoders(*prepared);
  return prepared;
}

void QVGenericMultiVideoDecoder::CommitReload(PreparedClipsPtr prepared) {
  // Checked before anything is changed, so a null argument leaves the current clips in place.
  if (!prepared) QV_FAIL_INTERNAL("CommitReload:: nothing prepared");
  // The iterator is dropped before its vector changes hands; the previous clips and their
  // decoders go with `prepared` when it is released.
  m_currentClipInfoIter = m_clipInfos.end();
  m_clipInfos.swap(prepared->clipInfos);
  m_decoderInfos.swap(prepared->decoderInfos);
  std::swap(m_dummyCount, prepared->dummyCount);
  // Taken again after the swap, because an end() obtained from the old contents does not belong to
  // the new ones. It also marks that no clip is current, so the selection below does not try to
  // pause a clip of the replaced set.
  m_currentClipInfoIter = m_clipInfos.end();
  prepared.reset();
  SetupCurrentDecoderInfo(0);
}

// Returns the decoder already in `decoderInfos` when both paths, the type, the fourcc and the mode
// are equal, otherwise makes one and records it there. Two cuts from the same file thus share one
// decoder. The list keeps ownership; the caller gets a borrowed pointer.
QVGenericVideoDecoder* QVGenericMultiVideoDecoder::CreateDecoderIfRequired(
    std::vector<DecoderInfo*>& decoderInfos, const QVString& basePath, const QVString& mediaFile,
    QVVideoResourceTypeEnum type, IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
    IQVMediaDecoder::QVMediaDecoderMode mode) const {
  for (const DecoderInfo* pInfo : decoderInfos) {
    if (!pInfo) {
      QV_ASSERT_FAILED("! DecoderInfo* pInfo");
      continue;
    }
    if (pInfo->basePath == basePath && pInfo->mediaFile == mediaFile && pInfo->type == type &&
        pInfo->fourcc == fourcc && pInfo->mode == mode) {
      return pInfo->decoder;
    }
  }
  // Receives the reason from the manager. A text equal to the exception's class name is what
  // QVGenericDecoderCreationException::what() returns without a reason, so it is not shown to the
  // person.
  std::string failure;
  QVGenericVideoDecoder* decoder = QVGenericVideoDecoderManager::Get()->GetGenericVideoDecoder(
      basePath, mediaFile, type, fourcc, mode, &failure);
  if (!decoder) {
    // A file whose header satisfied the loader may still be gone since, or hold no video a
    // decoder reads: the person reads which file and, where the decoder said, why, as the
    // loader names a branding video.
    const bool why = !failure.empty() && failure != "QVGenericDecoderCreationException";
    const std::string clipList = QVPath(m_clipListFile).GetFileName().GetUTF8String();
    if (!QVFileUtil::Exists(mediaFile)) {
      // Nothing in the project's files is wrong: one of its media files is gone.
      QVTNException missing("kQVTNExceptionMediaFileMissing", __FILE__, __LINE__);
      missing.SetDetail(QVString(("A clip in " + clipList + " plays " +
                                  mediaFile.GetUTF8String() + ", which is missing.")
                                     .c_str()));
      throw missing;
    }
    const std::string detail = "A clip in " + clipList + " plays " + mediaFile.GetUTF8String() +
                               (why ? ", which cannot be read as a video (" + failure + ")"
                                    : std::string(", which cannot be read as a video")) +
                               ".";
    QVTNException unreadable("kQVTNExceptionManifestFileCorrupt", __FILE__, __LINE__);
    unreadable.SetDetail(QVString(detail.c_str()));
    throw unreadable;
  }
  // Until the entry is in the list nobody owns the decoder, so a failed allocation has to delete
  // it here.
  try {
    decoderInfos.push_back(new DecoderInfo{basePath, mediaFile, type, fourcc, mode, decoder});
  } catch (...) {
    delete decoder;
    throw;
  }
  return decoder;
}

// Serves the live set and a prepared set alike. Each decoder has a single entry however many clips
// use it, so it is deleted once. Clips pointing at these decoders are left dangling and must be
// dropped or replaced by the caller.
void QVGenericMultiVideoDecoder::ReleaseDecoders(std::vector<DecoderInfo*>& decoderInfos) {
  for (DecoderInfo* pInfo : decoderInfos) {
    if (!pInfo) {
      QV_ASSERT_FAILED("! DecoderInfo* pInfo");
      continue;
    }
    delete pInfo->decoder;
    delete pInfo;
  }
  decoderInfos.clear();
}

void QVGenericMultiVideoDecoder::CleanupDecoders() {
  m_currentClipInfoIter = m_clipInfos.end();
  ReleaseDecoders(m_decoderInfos);
  m_dummyCount = 0;
  m_clipInfos.clear();
  m_currentClipInfoIter = m_clipInfos.end();
  QVGenericVideoDecoderManager::Destroy();
}

// Makes the clip covering `timelineMS` current, and the nearest end of the timeline when none
// does. It can have a side effect on playback: leaving a playing WMV clip pauses its decoder.
void QVGenericMultiVideoDecoder::SetupCurrentDecoderInfo(int timelineMS) {
  const auto covers = [timelineMS](const ClipInfo& clip) {
    return clip.timelineStartMS <= timelineMS && timelineMS <= clip.timelineEndMS;
  };
  // Both ends of a clip are inclusive and the current clip is asked first, so a shared boundary
  // does not cause a switch. With clips at 0 to 5000 and 5000 to 8000, time 5000 stays in
  // whichever of the two is current; coming from elsewhere, the search picks the earlier one.
  if (m_currentClipInfoIter != m_clipInfos.end() && covers(*m_currentClipInfoIter)) return;
  ClipIterator next = std::find_if(m_clipInfos.begin(), m_clipInfos.end(), covers);
  const std::string listName = ListName();
  if (next == m_clipInfos.end()) {
    QV_LOG("MVDec:%s: All clips outside %d ?", listName.c_str(), timelineMS);
    if (!m_clipInfos.empty() && timelineMS < m_clipInfos.front().timelineStartMS) {
      next = m_clipInfos.begin();
    } else if (!m_clipInfos.empty() && timelineMS > m_clipInfos.back().timelineEndMS) {
      next = m_clipInfos.end() - 1;
    } else {
      // No clips means no nearest clip either. The iterator is left at end(), which
      // RequireCurrentClip detects.
      m_currentClipInfoIter = m_clipInfos.end();
      QVTN_THROW("kQVErrorInternal");
    }
  }
  // A playing WMV clip that playback leaves is paused, so that its reader does not run on
  // unseen; it is started again (and positioned) when frames are next read from it.
  if (m_currentClipInfoIter != m_clipInfos.end() && m_currentClipInfoIter != next) {
    ClipInfo& left = *m_currentClipInfoIter;
    if (left.format == kQVVideoResourceTypeWMV && left.decoder && left.playState == kPlaying) {
      QV_LOG("MVDec:%s: Pause on Clip Exit@ %d %s", listName.c_str(), timelineMS,
             left.name.GetUTF8String().c_str());
      left.decoder->Pause();
      // Recording the pause makes the clip differ from a playing master state, and that difference
      // is what makes GetVideoDataAtTime start and position it again on return.
      left.playState = kPaused;
    }
  }
  m_currentClipInfoIter = next;
  // Cached for TranslateTimeIntoVideo and ClipTimeMS; it has to change together with the iterator.
  m_currentClipTimelineStartMS = next->timelineStartMS;
  QV_LOG("MVDec:%s: Switch %d %s", listName.c_str(), timelineMS,
         next->name.GetUTF8String().c_str());
}

// Maps timeline seconds to seconds within the clip's own file. For a clip that starts at 5000 ms
// on the timeline and is cut from 2000 ms, 6.5 s gives (2000 + 6500 - 5000) / 1000 = 3.5 s. It
// dereferences the current iterator, so a clip must have been selected first.
double QVGenericMultiVideoDecoder::TranslateTimeIntoVideo(double seconds) const {
  return (m_currentClipInfoIter->fromMS + seconds * 1000.0 - m_currentClipTimelineStartMS) /
         1000.0;
}

int QVGenericMultiVideoDecoder::ClipTimeMS(int timelineMS) const {
  // Computed in 64 bits, since the start of a late clip can lie beyond the 32-bit range. The clamp
  // is to the range of int, not to the clip's own cut.
  const int64_t ms =
      int64_t{timelineMS} - m_currentClipTimelineStartMS + m_currentClipInfoIter->fromMS;
  return static_cast<int>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

QVGenericMultiVideoDecoder::ClipInfo& QVGenericMultiVideoDecoder::RequireCurrentClip() {
  if (m_currentClipInfoIter == m_clipInfos.end()) {
    QV_FAIL_INTERNAL("m_currentClipInfoIter == m_clipInfos.end()");
  }
  return *m_currentClipInfoIter;
}

QVErrorCodeEnum QVGenericMultiVideoDecoder::GetVideoDataAtTime(unsigned char* buffer,
                                                               int bufferSize, double seconds,
                                                               bool, IQVMouseHighlightData*) {
  const int32_t ms = SecondsToMS(seconds);
  SetupCurrentDecoderInfo(ms);
  ClipInfo& clip = RequireCurrentClip();
  if (!clip.decoder) {
    // A dummy clip has no decoder; its frame is the whole buffer set to zero, and a null or empty
    // buffer is accepted.
    if (buffer && bufferSize > 0) std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    return kQVErrSuccess;
  }
  // The clip was chosen by truncated milliseconds, but the frame is asked for with the caller's
  // full precision.
  const double clipSeconds = TranslateTimeIntoVideo(seconds);
  // Differs when playback has moved into a clip that SetMasterState did not act on. Only a WMV
  // clip under a playing master needs action, Play and then a seek to the current position; in
  // other cases the state is just noted. The state is per clip, so a second clip sharing the
  // decoder is positioned for itself.
  if (clip.playState != m_masterPlayState) {
    if (clip.format == kQVVideoResourceTypeWMV && m_masterPlayState == kPlaying) {
      const std::string listName = ListName();
      const std::string clipName = clip.name.GetUTF8String();
      // In whole ms: the clip's time without the rounding of the seconds form.
      const int clipMS = ClipTimeMS(ms);
      QV_LOG("MVDec:%s:IndirectPlay @ %d,%s", listName.c_str(), ms, clipName.c_str());
      clip.decoder->Play();
      QV_LOG("MVDec:%s:IndirectPlay SeekTo @ %d,%s Before", listName.c_str(), clipMS,
             clipName.c_str());
      clip.decoder->SeekTo(clipMS);
      QV_LOG("MVDec:%s:IndirectPlay SeekTo @ %d,%s Done", listName.c_str(), clipMS,
             clipName.c_str());
    }
    clip.playState = m_masterPlayState;
  }
  return clip.decoder->GetVideoDataAtTime(buffer, bufferSize, clipSeconds, true, nullptr);
}

// Not a pure query: it moves the current clip to `seconds`, which may pause a playing WMV clip.
QVString QVGenericMultiVideoDecoder::GetMediaFileAtTime(double seconds) {
  SetupCurrentDecoderInfo(SecondsToMS(seconds));
  return RequireCurrentClip().mediaFile;
}

QVErrorCodeEnum QVGenericMultiVideoDecoder::GetVideoDetailsAtTime(double seconds,
                                                                  IQVVideoDecoderData* video,
                                                                  IQVAudioDecoderData* audio) {
  SetupCurrentDecoderInfo(SecondsToMS(seconds));
  const ClipInfo& clip = RequireCurrentClip();
  IQVGenericVideoDecoder* decoder = clip.decoder;
  if (clip.format == kQVVideoResourceTypeNone) {
    const auto withDecoder =
        std::find_if(m_clipInfos.begin(), m_clipInfos.end(),
                     [](const ClipInfo& other) { return other.decoder != nullptr; });
    // A list of dummy clips alone has no details to lend.
    if (withDecoder == m_clipInfos.end()) {
      QV_FAIL_INTERNAL("GetVideoDetailsAtTime:: no clip with a decoder");
    }
    decoder = withDecoder->decoder;
  }
  // SetupDecoders gives each clip that is not a dummy a decoder, so this only guards that rule.
  if (!decoder) {
    QV_ASSERT_FAILED("GetVideoDetails:: m_pDecoder NULL");
    return kQVErrFailed;
  }
  return decoder->GetVideoDetails(video, audio);
}

// Applies the state to the current clip and remembers it for the others, which pick it up in
// GetVideoDataAtTime. The two message tables are indexed by PlayState and must keep its order;
// their empty first entries stand for kNone, which the three callers do not pass. On a dummy clip
// only the master state changes.
QVErrorCodeEnum QVGenericMultiVideoDecoder::SetMasterState(PlayState state) {
  static const char* const kMaster[] = {"", "MVDec:%s: Master Play  %s",
                                        "MVDec:%s: Master Pause %s", "MVDec:%s: Master Stop %s"};
  static const char* const kClip[] = {"", "MVDec:%s: Play %s", "MVDec:%s: Pause %s",
                                      "MVDec:%s: Stop %s"};
  ClipInfo& clip = RequireCurrentClip();
  const std::string listName = ListName();
  const std::string clipName = clip.name.GetUTF8String();
  if (gQVLogger.IsLogEnabled()) gQVLogger.Log(kMaster[state], listName.c_str(), clipName.c_str());
  if (clip.decoder) {
    if (gQVLogger.IsLogEnabled()) gQVLogger.Log(kClip[state], listName.c_str(), clipName.c_str());
    if (state == kPlaying) clip.decoder->Play();
    if (state == kPaused) clip.decoder->Pause();
    if (state == kStopped) clip.decoder->Stop();
    clip.playState = state;
  }
  m_masterPlayState = state;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericMultiVideoDecoder::Play() { return SetMasterState(kPlaying); }
QVErrorCodeEnum QVGenericMultiVideoDecoder::Pause() { return SetMasterState(kPaused); }
QVErrorCodeEnum QVGenericMultiVideoDecoder::Stop() { return SetMasterState(kStopped); }

// Selects the clip even when it is a dummy, which has nothing to seek. Positions are timeline
// milliseconds, translated to the clip's own time for the decoder.
QVErrorCodeEnum QVGenericMultiVideoDecoder::SeekTo(int positionMS) {
  SetupCurrentDecoderInfo(positionMS);
  const ClipInfo& clip = RequireCurrentClip();
  if (clip.decoder) clip.decoder->SeekTo(ClipTimeMS(positionMS));
  return kQVErrSuccess;
}

// Goes through the clips, so a shared decoder is told once per clip, with the same value each
// time. The methods below walk the decoder entries and reach each decoder once.
void QVGenericMultiVideoDecoder::SetMouseOverlay(int16_t on) {
  for (ClipInfo& clip : m_clipInfos) {
    if (clip.decoder) clip.decoder->SetMouseOverlay(on);
  }
}

void QVGenericMultiVideoDecoder::StopDecodingAhead() {
  for (DecoderInfo* info : m_decoderInfos) {
    if (info && info->decoder) info->decoder->StopDecodingAhead();
  }
}

bool QVGenericMultiVideoDecoder::IsDecodingAheadForTesting() const {
  for (const DecoderInfo* info : m_decoderInfos) {
    if (info && info->decoder && info->decoder->IsDecodingAheadForTesting()) return true;
  }
  return false;
}

void QVGenericMultiVideoDecoder::SetParam(int param, int value) {
  for (DecoderInfo* pInfo : m_decoderInfos) {
    if (pInfo && pInfo->decoder) pInfo->decoder->SetParam(param, value);
  }
}

QVErrorCodeEnum QVGenericMultiVideoDecoder::Reload() {
  // The new decoders are opened while the old ones still exist, so for a moment both sets may hold
  // the same files.
  CommitReload(PrepareReload());
  return kQVErrSuccess;
}

QVErrorCodeEnum QVGenericMultiVideoDecoder::GetExtractedAudioType(QVAudioResourceTypeEnum&) {
  QV_FAIL_INTERNAL("Not Implemented");
}

QVErrorCodeEnum QVGenericMultiVideoDecoder::ExtractAudio(const QVString&,
                                                         IQVGeneralProgressCallBack*) {
  QV_FAIL_INTERNAL("Not Implemented");
}

int16_t QVGenericMultiVideoDecoder::IsInPreviewMode() { QV_FAIL_INTERNAL("Not Implemented"); }

void QVGenericMultiVideoDecoder::SwitchToPreviewMode(bool) { QV_FAIL_INTERNAL("Not Implemented"); }

QVErrorCodeEnum QVGenericMultiVideoDecoder::GetVideoDetails(IQVVideoDecoderData*,
                                                            IQVAudioDecoderData*) {
  QV_FAIL_INTERNAL("QVGenericMultiVideoDecoder::GetVideoDetails Not Implemented");
}
