// The project's branding: begin and end videos, background and icons, either installed
// themes or the user's own files. Every check runs before anything changes, so a refused
// choice leaves branding, clips and preferences as they were.
#include "tenareccore/recording/QVTN.h"

#include "compositing/detail/QVTNBrandingAudio.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVGenericDecoderCreationException.h"
#include "QVGenericVideoDecoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "QVAssert.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVMP4ReaderUtils.h"
#include "QVPublicUtils.h"
#include "QVTNException.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr unsigned kThemeVideoDurationMS = 8000;

bool IsHD(const QVTNApplicationPreferences& prefs) {
  return prefs.m_captureResolution != kQVTNScreenSDCamSD;
}

QVTNBrandingVideoInfo MakeVideoInfo(bool on, const QVString& value) {
  QVTNBrandingVideoInfo info;
  info.m_on = on;
  info.m_value = value;
  info.m_durationMS = 0;
  return info;
}

// A theme's clip is a file of the installation. A name without one (a theme removed since,
// or a name the page never offered) is refused before anything changes: saved, it would fail
// every later reload of the clips.
void RequireInstalledThemeVideo(const IQVTNContext& context, const QVString& theme,
                                const char* suffix) {
  const QVString name = QVTNUtils::GetBrandingBasePath(context) + theme + suffix + "." +
                        QVPublicUtils::TypeToExtension(3);
  QVPath installed = QVPublicUtils::GetDvAssetsFolder();
  installed.Append(name);
  QVPath resources = QVFileUtil::GetResourcesFolderPath();
  resources.Append(name);
  if (!theme.IsEmpty() && (QVFileUtil::Exists(installed) || QVFileUtil::Exists(resources))) {
    return;
  }
  QVTNException missing("kQVTNBrandingVideoUnableToFindError", __FILE__, __LINE__);
  missing.SetDetail(QVString(("The branding theme \"" + theme.GetUTF8String() + "\" has no " +
                              (std::string(suffix) == "-begin" ? "opening" : "closing") +
                              " video installed (" + installed.GetUTF8Path() + ").")
                                 .c_str()));
  throw missing;
}

}  // namespace

void QVTN::ChangeBrandingVideos(bool beginOn, const QVString& begin, bool endOn,
                                const QVString& end, bool backgroundOn,
                                const QVString& background,
                                const std::function<void()>& playClips) {
  // What the change touches, kept to be put back: the branding, the clips, every entry that
  // moves with them (a collision may drop one, so going back is no second change), the
  // project's length and the preferences that remember a custom file.
  std::vector<std::function<void()>> putBack;
  const auto keep = [&putBack](auto& manager) {
    using Set = std::decay_t<decltype(manager.GetEntries())>;
    putBack.push_back([&manager, saved = Set(manager.GetEntries())] {
      manager.SetEntries(std::make_unique<Set>(saved));
    });
  };
  keep(m_context.GetTriggersManager());
  keep(m_context.GetSwitchOversManager());
  keep(m_context.GetLowerThirdsManager());
  keep(m_context.GetTitleTextsManager());
  keep(m_context.GetPresenterPanZoomsManager());
  keep(m_context.GetPresentationPanZoomsManager());
  keep(m_context.GetTrimsManager());
  putBack.push_back([this, branding = m_context.GetBrandingInfo(),
                     clips = m_context.GetClipsManager().GetEntries(),
                     durationMS = m_context.GetProjectDuration(),
                     offBeginMS = m_context.GetOffBeginClipLengthMS(),
                     prefs = m_context.GetApplicationPreferences()] {
    m_context.GetBrandingInfoRW() = branding;
    m_context.GetClipsManager().GetEntries() = clips;
    m_context.SetProjectDuration(durationMS);
    m_context.SetOffBeginClipLengthMS(offBeginMS);
    m_context.GetApplicationPreferences() = prefs;
  });
  // The project as saved is what a failure writes back.
  SaveProject();
  UpdateBrandingVideoInfo(beginOn, begin, endOn, end, backgroundOn, background);
  try {
    SaveProject();
    playClips();
  } catch (...) {
    QV_LOG("The branding change failed: the project is put back as it was");
    for (const auto& restore : putBack) restore();
    m_context.SetIsProjectDirty(true);
    m_context.SetIsApplicationPreferencesDirty(true);
    try {
      SaveProject();
    } catch (const std::exception& e) {
      QV_LOG("Writing the project back failed: %s", e.what());
    }
    throw;
  }
}

void QVTN::UpdateBrandingVideoInfo(bool beginOn, const QVString& begin, bool endOn,
                                   const QVString& end, bool backgroundOn,
                                   const QVString& background) {
  // A relative path would name whatever lies in the program's working folder, and be kept so
  // in the project and the preferences, on or off.
  if (QVTNUtils::IsRelativeCustomPath(begin) || QVTNUtils::IsRelativeCustomPath(end)) {
    QVTN_THROW("kQVTNBrandingVideoPathError");
  }
  if (QVTNUtils::IsRelativeCustomPath(background)) QVTN_THROW("kQVTNBackgroundPathError");
  const QVUINTSize& projectSize = m_context.GetProjectVideoSize();
  if (backgroundOn && QVTNUtils::IsCustomPath(background)) {
    if (!QVFileUtil::Exists(QVPath(background))) QVTN_THROW("kQVTNBackgroundPathError");
    unsigned width = 0;
    unsigned height = 0;
    QVTNUtils::LoadImageW(background, nullptr, width, height);
    if (height != projectSize.height || width != projectSize.width) {
      QVTN_THROW("kQVTNBackgroundDimensionError");
    }
  }
  const auto prepare = [&](bool on, const QVString& value, const char* themeSuffix) {
    QVTNBrandingVideoInfo info = MakeVideoInfo(on, value);
    if (!on) return info;
    if (!QVTNUtils::IsCustomPath(value)) {
      RequireInstalledThemeVideo(m_context, value, themeSuffix);
      info.m_durationMS = kThemeVideoDurationMS;
    } else {
      int durationMS = 0;
      PrepareCustomBrandingVideo(value, durationMS);
      info.m_durationMS = static_cast<unsigned>(durationMS);
    }
    return info;
  };
  const QVTNBrandingVideoInfo beginInfo = prepare(beginOn, begin, "-begin");
  const QVTNBrandingVideoInfo endInfo = prepare(endOn, end, "-end");

  UpdateProjectForBrandingVideos(beginInfo, endInfo);
  UpdateCustomBrandVideoPref(beginInfo, endInfo);
  UpdateCustomBackgroundPref(backgroundOn, background);
  QVTNBrandingInfo& branding = m_context.GetBrandingInfoRW();
  branding.m_beginBrandVideo = beginInfo;
  branding.m_endBrandVideo = endInfo;
  branding.m_backgroundON = backgroundOn;
  branding.m_background = background;
  m_context.SetIsProjectDirty(true);
}

void QVTN::UpdateProjectForBrandingVideos(const QVTNBrandingVideoInfo& begin,
                                          const QVTNBrandingVideoInfo& end) {
  QVTNClipsManager& clips = m_context.GetClipsManager();
  if (clips.GetEntries().empty()) {
    QV_ASSERT_FAILED("iter == m_context.GetClipsManager().GetEntries().end()");
    return;
  }
  auto first = clips.GetEntries().begin();
  if (first->m_clipType == kClipTypeBrandBegin) {
    if (begin.m_on) {
      clips.Update(first, static_cast<int>(begin.m_durationMS));
    } else {
      clips.Remove(first);
    }
  } else if (begin.m_on) {
    clips.Add(static_cast<int>(begin.m_durationMS), kClipTypeBrandBegin, -1, -1);
  }
  if (clips.GetEntries().empty()) {
    QV_ASSERT_FAILED("!m_context.GetClipsManager().GetEntries().size()");
    return;
  }
  auto last = std::prev(clips.GetEntries().end());
  if (last->m_clipType == kClipTypeBrandEnd) {
    if (end.m_on) {
      clips.Update(last, static_cast<int>(end.m_durationMS));
    } else {
      clips.Remove(last);
    }
  } else if (end.m_on) {
    clips.Add(static_cast<int>(end.m_durationMS), kClipTypeBrandEnd, -1, -1);
  }
}

void QVTN::UpdateCustomBrandVideoPref(const QVTNBrandingVideoInfo& begin,
                                      const QVTNBrandingVideoInfo& end) {
  if (!QVTNUtils::IsCustomPath(begin.m_value) && !QVTNUtils::IsCustomPath(end.m_value)) return;
  QVTNApplicationPreferences& prefs = m_context.GetApplicationPreferences();
  prefs.m_customBeginVideoON = begin.m_on;
  prefs.m_customEndVideoON = end.m_on;
  if (IsHD(prefs)) {
    prefs.m_customBeginVideoPathHD = QVPath(begin.m_value);
    prefs.m_customEndVideoPathHD = QVPath(end.m_value);
  } else {
    prefs.m_customBeginVideoPathSD = QVPath(begin.m_value);
    prefs.m_customEndVideoPathSD = QVPath(end.m_value);
  }
  m_context.SetIsApplicationPreferencesDirty(true);
}

void QVTN::UpdateCustomBackgroundPref(bool backgroundOn, const QVString& background) {
  if (!QVTNUtils::IsCustomPath(background)) return;
  QVTNApplicationPreferences& prefs = m_context.GetApplicationPreferences();
  if (IsHD(prefs)) {
    prefs.m_customBackgroundPathHD = QVPath(background);
  } else {
    prefs.m_customBackgroundPathSD = QVPath(background);
  }
  prefs.m_customBackgroundON = backgroundOn;
  m_context.SetIsApplicationPreferencesDirty(true);
}

void QVTN::UpdateBrandingIconInfo(bool leftOn, const QVString& left, bool rightOn,
                                  const QVString& right) {
  QVTNBrandingInfo& branding = m_context.GetBrandingInfoRW();
  branding.m_leftBrandIconON = leftOn;
  branding.m_leftBrandIcon = QVFile(QVPath(left));
  branding.m_rightBrandIconON = rightOn;
  branding.m_rightBrandIcon = QVFile(QVPath(right));
  QVTNApplicationPreferences& prefs = m_context.GetApplicationPreferences();
  prefs.m_leftBrandIconON = leftOn;
  prefs.m_leftBrandIcon = QVPath(left);
  prefs.m_rightBrandIconON = rightOn;
  prefs.m_rightBrandIcon = QVPath(right);
  m_context.SetIsProjectDirty(true);
  m_context.SetIsApplicationPreferencesDirty(true);
}

void QVTN::PrepareCustomBrandingVideo(const QVString& path, int& durationMS) {
  const QVPath video(path);
  if (!QVFileUtil::Exists(video)) QVTN_THROW("kQVTNBrandingVideoPathError");
  // The person reads which file and why: a sound whose stated figures no sound has, say.
  const auto refuse = [&video](const std::string& why) {
    QVTNException refused("kQVTNBrandingVideoFormatError", __FILE__, __LINE__);
    refused.SetDetail(QVString(("The branding video " + video.GetUTF8Path() +
                                " cannot be used: " + why + ".")
                                   .c_str()));
    throw refused;
  };
  QVString reason;
  if (!QVMP4ReaderUtils::IsGlintSupportedVideo(QVFile(video), &reason)) {
    refuse(reason.GetUTF8String());
  }
  // Headers that read well may hold samples no decoder reads (zeroed, say): the open would
  // leave such a video out and every publish would fail on it, so a picture is decoded now.
  if (!QVMP4ReaderUtils::CanDecodeVideo(QVFile(video), &reason)) refuse(reason.GetUTF8String());
  std::unique_ptr<QVGenericVideoDecoder> decoder;
  try {
    decoder = std::make_unique<QVGenericVideoDecoder>(
        QVFileUtil::GetSystemTempFolder().GetPathString(), path, kQVVideoResourceTypeMP4,
        IQVMediaDecoder::kQVVideoFourCC24Bit,
        static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2));
  } catch (const QVGenericDecoderCreationException&) {
    refuse("it cannot be read as a video");
  }
  IQVVideoDecoderData details;
  IQVAudioDecoderData audio;
  if (decoder->GetVideoDetails(&details, &audio) != kQVErrSuccess) {
    QVTN_THROW("kQVTNBrandingVideoFormatError");
  }
  if (details.m_durationSec <= 0.0) QVTN_THROW("kQVTNBrandingVideoDurationError");
  const QVUINTSize& projectSize = m_context.GetProjectVideoSize();
  if (details.m_height != static_cast<int32_t>(projectSize.height) ||
      details.m_width != static_cast<int32_t>(projectSize.width)) {
    QVTN_THROW("kQVTNBrandingVideoDimensionError");
  }
  // The sound is decoded now, once, into the program's own folder; a WAV beside the video
  // is the person's and is never written.
  if (QVTNGetBrandingAudioFile(video, false).IsEmpty()) {
    QV_LOG("Custom branding video '%s' plays without sound", video.GetUTF8Path().c_str());
  }
  durationMS = static_cast<int>(details.m_durationSec * 1000.0 + 0.5);
}

namespace {

// Why the repair leaves a branding file out, or null when it stays. A relative path (which
// only older projects hold) would name whatever lies in the working folder; a video that
// cannot be read or played as media is treated as a missing one, so the project opens
// without it.
const char* ReasonToLeaveOut(const QVString& value, const QVPath& file, bool video) {
  if (QVTNUtils::IsRelativeCustomPath(value)) return "is named by a relative path";
  if (!QVFileUtil::Exists(file)) return "is missing";
  int64_t ms = 0;
  if (video && !QVMP4ReaderUtils::GetMediaDurationMS(QVFile(file), &ms)) {
    return "cannot be read as a video";
  }
  // Headers that read well over a video no decoder reads (an unknown codec tag): the preview
  // and every publish would fail on it.
  if (video && !QVMP4ReaderUtils::CanDecodeVideo(QVFile(file), nullptr)) {
    return "cannot be played as a video";
  }
  return nullptr;
}

}  // namespace

std::vector<QVTNException> QVTN::TakeLeftOutAtOpen() {
  std::vector<QVTNException> leftOut;
  leftOut.swap(m_leftOutAtOpen);
  return leftOut;
}

void QVTN::FixBrandingThemesIfRequired() {
  m_leftOutAtOpen.clear();
  QVTNBrandingInfo branding = m_context.GetBrandingInfo();
  bool changed = false;
  // A file switched off keeps no value: a relative one would be refused by every later
  // change of the branding, switching it off included.
  const auto check = [&](bool& on, QVString& value, const QVPath& file, bool video) {
    const bool relative = QVTNUtils::IsRelativeCustomPath(value);
    if (!on && !relative) return;
    const char* reason = ReasonToLeaveOut(value, file, video);
    if (reason == nullptr) return;
    if (on && video) {
      QVTNException leftOut("kQVTNBrandingVideoUnableToFindError", __FILE__, __LINE__);
      leftOut.SetDetail(QVString(("The project opens without " + file.GetUTF8Path() +
                                  ", which " + reason + ".")
                                     .c_str()));
      QV_LOG("Branding repair: %s", leftOut.GetDetail().GetUTF8String().c_str());
      m_leftOutAtOpen.push_back(leftOut);
    }
    on = false;
    value = QVString();
    changed = true;
  };
  check(branding.m_beginBrandVideo.m_on, branding.m_beginBrandVideo.m_value,
        QVTNBrandingInfo::GetBeginBrandingVideoPath(m_context), true);
  check(branding.m_endBrandVideo.m_on, branding.m_endBrandVideo.m_value,
        QVTNBrandingInfo::GetEndBrandingVideoPath(m_context), true);
  check(branding.m_backgroundON, branding.m_background,
        QVTNBrandingInfo::GetBackgroundPath(m_context), false);
  if (!changed) return;
  UpdateBrandingVideoInfo(branding.m_beginBrandVideo.m_on, branding.m_beginBrandVideo.m_value,
                          branding.m_endBrandVideo.m_on, branding.m_endBrandVideo.m_value,
                          branding.m_backgroundON, branding.m_background);
}

void QVTN::FixIconsIfRequired() {
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  bool leftOn = branding.m_leftBrandIconON;
  QVString left = branding.m_leftBrandIcon.GetPath().GetPathString();
  bool rightOn = branding.m_rightBrandIconON;
  QVString right = branding.m_rightBrandIcon.GetPath().GetPathString();
  bool changed = false;
  const auto check = [&](bool& on, QVString& file) {
    if (file.IsEmpty() || QVFileUtil::Exists(QVPath(file))) return;
    on = false;
    file = QVString();
    changed = true;
  };
  check(leftOn, left);
  check(rightOn, right);
  if (changed) UpdateBrandingIconInfo(leftOn, left, rightOn, right);
}

void QVTN::FixProjectErrorsIfAny() {
  if (m_context.GetCmdOptions().m_sttRequested) return;
  FixBrandingThemesIfRequired();
  FixIconsIfRequired();
}
