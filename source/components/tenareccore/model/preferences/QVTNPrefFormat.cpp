#include "QVTNPrefFormat.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

namespace qvtnpref {

const char kYtStoreKey[] = "WAXBILL_MOTH_GANDER_PIKE";
const char kAssemblonStoreKey[] = "BRAMBLE_OTTER_HAYLOFT_WINDUPS";
const char kOAuthStoreKey[] = "MUSKRAT_GLEAM_FIDDLE_BANJOS";

QVTNLoadedPreferences CurrentValues(const IQVTNContext& context) {
  QVTNLoadedPreferences values;
  values.recentProjects = context.GetRecentProjects();
  values.preferences = context.GetApplicationPreferences();
  values.positionInSideBySide = context.GetDefaultPresenterPositionInSideBySide();
  values.positionInPIP = context.GetDefaultPresenterPositionInPIP();
  values.includeMouse = context.GetIncludeMouse();
  values.publishQuality = context.GetPublishQuality();
  values.adaptiveNoiseReduction = context.GetAdaptiveNoiseReductionEnabled();
  values.autoColor = context.GetAutoColorEnabled();
  values.autoContrast = context.GetAutoContrastEnabled();
  values.autoTone = context.GetAutoToneEnabled();
  return values;
}

std::vector<QVString> SplitFields(const QVString& text) {
  std::vector<QVString> fields;
  const std::u16string& units = text.GetUTF16String();
  if (units.empty()) return fields;
  size_t start = 0;
  for (;;) {
    const size_t end = units.find(u'\n', start);
    fields.emplace_back(units.substr(start, end == std::u16string::npos ? end : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return fields;
}

QVString JoinFields(const std::vector<QVString>& fields) {
  QVString text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += u'\n';
    text += fields[i];
  }
  return text;
}

int FindServiceRecord(const std::vector<QVString>& fields, int service) {
  // Only a record's first field is a service's number: a token or a secret may begin with
  // digits ("1f3a…" read as service 1 handed out another service's token, and a save erased
  // that record). A first field that is no number leaves its record out, kept as it is.
  const QVTNOutsideValue& row = QVTNRowToRead("ott.binary", "record@service");
  for (size_t i = 0; i < fields.size(); i += 3) {
    int64_t number = 0;
    if (QVTNReadOutsideNumber(row, fields[i].GetUTF8String(), {}, number) && number == service) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

QVString HelpDialogAttributeName(int index) {
  QVString name("showHelpDialog_");
  name.AppendNumber(index);
  return name;
}

}  // namespace qvtnpref
