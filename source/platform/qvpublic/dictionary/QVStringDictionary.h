// The foundation's string dictionary and the process-wide instance every library reads.
#pragma once

#include "IQVStringDictionary.h"
#include "QVPublicExport.h"

#include <map>
#include <mutex>
#include <string>

class QVPUBLIC_EXPORT QVStringDictionary : public IQVStringDictionary {
 public:
  QVStringDictionary() = default;
  // Deleting the process-wide dictionary leaves the process without one.
  ~QVStringDictionary() override;

  QVString GetKeyValue(const QVString& key) const override;
  bool HasKey(const QVString& key) const override;
  void RegisterKeyValue(const QVString& key, const QVString& text) override;
  bool WriteToFile(const QVPath& file, bool binary) const override;
  bool LoadFromFile(const QVPath& file) override;

  // The process-wide dictionary: made on first use; null once it was deleted, until
  // CreateStringDictionary makes a new one.
  static IQVStringDictionary* GetStringDictionary();
  static IQVStringDictionary* CreateStringDictionary();
  // Deletes the process-wide dictionary, if any, and forgets it.
  static void ResetForTesting();

 private:
  mutable std::mutex m_mutex;
  std::map<std::u16string, QVString> m_texts;
};
