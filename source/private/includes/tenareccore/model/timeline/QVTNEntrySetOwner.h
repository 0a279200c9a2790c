// The part every timeline manager shares: an ordered entry set it owns and replaces whole,
// so a reader never sees a half-changed set.
#pragma once

#include "QVTNException.h"

#include <memory>
#include <utility>

template <class EntrySet>
class QVTNEntrySetOwner {
 public:
  const EntrySet& GetEntries() const { return *m_entries; }
  // Takes the new set over and frees the old one; a null set raises "kQVErrorInternal" and
  // keeps the old one.
  void SetEntries(std::unique_ptr<EntrySet> entries) {
    if (!entries) QVTN_THROW("kQVErrorInternal");
    m_entries = std::move(entries);
  }

 protected:
  QVTNEntrySetOwner() : m_entries(std::make_unique<EntrySet>()) {}
  ~QVTNEntrySetOwner() = default;

  // A copy of the present set, for building the next one.
  std::unique_ptr<EntrySet> CopyEntries() const { return std::make_unique<EntrySet>(*m_entries); }

  std::unique_ptr<EntrySet> m_entries;
};
