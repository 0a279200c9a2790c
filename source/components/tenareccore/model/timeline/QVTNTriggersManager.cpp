#include "tenareccore/model/timeline/QVTNTriggersManager.h"

#include <cstdlib>
#include <memory>

namespace {

// An application change this close to another trigger is noise of the same switch.
const int kApplicationTriggerSpacingMS = 5000;

}  // namespace

QVTNTriggersManager::QVTNTriggersManager() = default;
QVTNTriggersManager::~QVTNTriggersManager() = default;

void QVTNTriggersManager::Add(int timeMS, const QVString& name, int type) {
  if (type != kQVTNTriggerSlideChange) {
    for (const QVTNTriggerEntry& trigger : *m_entries) {
      if (std::abs(trigger.time - timeMS) < kApplicationTriggerSpacingMS) return;
    }
  }
  auto entries = CopyEntries();
  entries->insert(QVTNTriggerEntry{timeMS, name, type});
  SetEntries(std::move(entries));
}
