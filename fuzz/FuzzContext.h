// A project context for the fuzz targets of the recording core: built once per process in
// the fuzz home, as the application builds it, over the project folder "<work>/Talk" (an
// HD project with both tracks).
#pragma once

#include "tenareccore/model/context/QVTNContext.h"

#include <set>
#include <string>

namespace qvfuzz {

QVTNContext& ProjectContext();
std::string ProjectFolder();

// Runs the load; a QVTNException must carry one of the keys, anything else escapes (and is
// a finding). Returns whether the load raised.
template <class Load>
bool LoadExpectingKeys(const std::set<std::string>& keys, Load load);

}  // namespace qvfuzz

#include "FuzzHome.h"
#include "QVTNException.h"

template <class Load>
bool qvfuzz::LoadExpectingKeys(const std::set<std::string>& keys, Load load) {
  try {
    load();
  } catch (const QVTNException& e) {
    const std::string key = e.GetReason().GetUTF8String();
    if (keys.count(key) == 0) Fail("unexpected key " + key);
    return true;
  }
  return false;
}
