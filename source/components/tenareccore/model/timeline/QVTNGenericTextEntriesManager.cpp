#include "tenareccore/model/timeline/QVTNGenericTextEntriesManager.h"

#include "QVAssert.h"
#include "QVTNException.h"

#include <iterator>
#include <memory>

namespace {

QVTNGenericTextEntry MakeEntry(int startTimeMS, int durationMS,
                               const std::vector<QVString>& texts, int position,
                               int recordingNumber) {
  QVTNGenericTextEntry entry;
  entry.startTimeMS = startTimeMS;
  entry.durationMS = durationMS;
  entry.m_textStrings = texts;
  entry.position = position;
  entry.recordingNumber = recordingNumber;
  return entry;
}

}  // namespace

QVTNGenericTextEntriesManager::QVTNGenericTextEntriesManager() = default;
QVTNGenericTextEntriesManager::~QVTNGenericTextEntriesManager() = default;

void QVTNGenericTextEntriesManager::Add(int startTimeMS, int durationMS,
                                        const std::vector<QVString>& texts) {
  Insert(MakeEntry(startTimeMS, durationMS, texts, kQVTNTextPositionCenter, -1));
}

void QVTNGenericTextEntriesManager::Add(int startTimeMS, int durationMS,
                                        const std::vector<QVString>& texts,
                                        QVTNTextPosition position) {
  Insert(MakeEntry(startTimeMS, durationMS, texts, position, -1));
}

void QVTNGenericTextEntriesManager::Add(int startTimeMS, int durationMS,
                                        const std::vector<QVString>& texts,
                                        int recordingNumber) {
  Insert(MakeEntry(startTimeMS, durationMS, texts, kQVTNTextPositionCenter, recordingNumber));
}

void QVTNGenericTextEntriesManager::Insert(const QVTNGenericTextEntry& entry) {
  if (entry.m_textStrings.empty()) return;
  // A text without a duration has no window to fade in: every frame near it would fail
  // to compose, so it is refused here rather than breaking preview and publishing.
  if (entry.durationMS <= 0) {
    QV_ASSERT_FAILED("QVTNGenericTextEntriesManager::Add, entry.durationMS <= 0");
    return;
  }
  const auto present = m_entries->find(entry);
  if (present != m_entries->end()) {
    // The same start with another duration is an ordinary collision and keeps the present
    // entry; the same start and duration means the caller added an entry twice.
    if (present->durationMS == entry.durationMS) {
      QV_ASSERT_FAILED("QVTNGenericTextEntriesManager::Add, entry already present");
      QVTN_THROW("kQVErrorInternal");
    }
    return;
  }
  auto entries = CopyEntries();
  entries->insert(entry);
  SetEntries(std::move(entries));
}

void QVTNGenericTextEntriesManager::Delete(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_entries->size()) {
    QV_ASSERT_FAILED("QVTNGenericTextEntriesManager::Delete, invalid index passed.");
    QVTN_THROW("kQVErrorInternal");
  }
  auto entries = CopyEntries();
  entries->erase(std::next(entries->begin(), index));
  SetEntries(std::move(entries));
}
