#include "tenareccore/model/timeline/QVTNClipsManager.h"

#include "tenareccore/model/context/QVTNContext.h"

#include "QVAssert.h"
#include "QVTNException.h"

#include <iterator>
#include <string>

namespace {

// Only branding clips are resized or removed; `operation` names the caller in the report.
void RequireBrandingClip(const QVTNClipEntry& clip, const char* operation) {
  if (clip.m_clipType == kClipTypeBrandBegin || clip.m_clipType == kClipTypeBrandEnd) return;
  QV_ASSERT_FAILED(std::string("QVTNClipsManager::") + operation +
                   ":: clip.m_clipType != kClipTypeBrandBegin && clip.m_clipType != "
                   "kClipTypeBrandEnd");
  QVTN_THROW("kQVErrorInternal");
}

}  // namespace

QVTNClipsManager::QVTNClipsManager(QVTNContext& context) : m_context(context) {}
QVTNClipsManager::~QVTNClipsManager() = default;

void QVTNClipsManager::Add(int lengthMS, QVTNClipType type, int recordingNumber, int timeMS) {
  const QVTNClipEntry clip{0, lengthMS, type, recordingNumber};
  if (type == kClipTypeBrandBegin) {
    m_entries.push_front(clip);
    // Title texts keep their times whenever a branding clip comes or goes: they are drawn
    // only while the begin clip is on and are placed on the timeline that starts with it, so
    // switching the clips off and on again leaves each where it was.
    m_context.AdjustInternalTimings(0, lengthMS, false);
    m_context.SetOffBeginClipLengthMS(0);
    m_context.GetSwitchOversManager().Change(kQVTNSwitchOverNoLayout, 0);
    return;
  }
  if (type == kClipTypeBrandEnd) {
    m_entries.push_back(clip);
    m_context.AdjustInternalTimings(static_cast<int>(m_context.GetProjectDuration()), lengthMS,
                                    false);
    m_context.GetSwitchOversManager().Change(
        kQVTNSwitchOverNoLayout, static_cast<int>(m_context.GetProjectDuration()) - lengthMS);
    return;
  }

  int clipStart = 0;
  auto it = m_entries.begin();
  for (; it != m_entries.end(); ++it) {
    if (timeMS <= clipStart) break;
    const int length = it->LengthMS();
    if (timeMS < clipStart + length) {
      if (it->m_clipType != kClipTypeRecording) {
        QV_ASSERT_FAILED("Spliting non-rec clips not allowed");
        QVTN_THROW("kQVErrorInternal");
      }
      QVTNClipEntry tail = *it;
      it->videoTimeToMS = it->videoTimeFromMS + (timeMS - clipStart);
      tail.videoTimeFromMS = it->videoTimeToMS;
      it = m_entries.insert(std::next(it), tail);
      break;
    }
    clipStart += length;
  }
  m_entries.insert(it, clip);
  m_context.AdjustInternalTimings(timeMS, lengthMS, true);
}

void QVTNClipsManager::Update(QVTNClipEntryList::iterator clip, int newLengthMS) {
  RequireBrandingClip(*clip, "Update");
  const int oldLength = clip->LengthMS();
  const int delta = newLengthMS - oldLength;
  if (clip->m_clipType == kClipTypeBrandBegin) {
    m_context.AdjustInternalTimings(oldLength, delta, true);
  } else {
    // The + 1 keeps the entries at the very start of the end clip, its no-layout entry
    // among them, where they are.
    m_context.AdjustInternalTimings(
        static_cast<int>(m_context.GetProjectDuration()) - oldLength + 1, delta, true);
  }
  clip->videoTimeFromMS = 0;
  clip->videoTimeToMS = newLengthMS;
}

void QVTNClipsManager::Remove(QVTNClipEntryList::iterator clip) {
  RequireBrandingClip(*clip, "Remove");
  const int length = clip->LengthMS();
  if (clip->m_clipType == kClipTypeBrandBegin) {
    m_context.GetSwitchOversManager().RemoveFirstNoLayoutEntry();
    m_context.AdjustInternalTimings(length, -length, false);
    m_context.SetOffBeginClipLengthMS(length);
  } else {
    m_context.GetSwitchOversManager().RemoveLastNoLayoutEntry();
    m_context.AdjustInternalTimings(
        static_cast<int>(m_context.GetProjectDuration()) - length + 1, -length, false);
  }
  m_entries.erase(clip);
}
