// The microphone a text from the interface names, shared by the recording and the
// preferences handlers.
#pragma once

#include "QVString.h"

#include <map>
#include <string>

// The device of exactly that name, else the first (lowest id) whose name the text contains,
// so "Microphone (USB Audio)" never picks "Microphone" when both exist; -1 when none.
inline int QVTNFindAudioDevice(const std::map<int, QVString>& devices, const QVString& text) {
  for (const auto& [id, name] : devices) {
    if (name == text) return id;
  }
  const std::u16string& wanted = text.GetUTF16String();
  for (const auto& [id, name] : devices) {
    if (wanted.find(name.GetUTF16String()) != std::u16string::npos) return id;
  }
  return -1;
}
