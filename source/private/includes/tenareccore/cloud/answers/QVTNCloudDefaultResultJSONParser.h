// Reads a cloud reply that says only whether it worked: the top-level "result", no other
// member and no deeper level.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

#include <string>

// What a cloud-service request answered: "success", another result text, or empty when
// nothing was sent (a stop, a missing file). Defined here only: the cloud helpers return it.
struct QVTNCloudDefaultResultStruct {
  QVString m_result;
};

class TENARECCORE_EXPORT QVTNCloudDefaultResultJSONParser {
 public:
  // A text that does not parse raises "kQVErrorInternal". A top-level "result" that is a
  // number or a boolean reads as its text; an object, an array or none as empty.
  void Parse(const std::string& reply);

  const QVTNCloudDefaultResultStruct& GetResult() const { return m_result; }

 private:
  QVTNCloudDefaultResultStruct m_result;
};
