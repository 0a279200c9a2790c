// The form of "preferences.xml" and of the credential stores beside it, shared by
// QVTNPrefSaver and QVTNPrefLoader so that both walk the same attributes in the same order.
#pragma once

#include "tenareccore/model/context/QVTNContextSeams.h"

#include "QVString.h"

#include <vector>

class IQVTNContext;

namespace qvtnpref {

// Key texts the stores are bound to: a store reads back only under the text it was written
// with. They label the stores; the secrecy rests on the user's own key (QVSystemUtils).
extern const char kYtStoreKey[];         // "ytSecure.binary"
extern const char kAssemblonStoreKey[];  // "assemblonSecure.binary"
extern const char kOAuthStoreKey[];      // "ott.binary"

// The service number of the one OAuth record the preferences hold (Vimeo).
const int kOAuthServiceVimeo = 1;

// The values a save writes: the context's preferences record and its own eight values.
QVTNLoadedPreferences CurrentValues(const IQVTNContext& context);

// Fields of an OAuth list, separated by single line feeds. An empty text has no field.
std::vector<QVString> SplitFields(const QVString& text);
QVString JoinFields(const std::vector<QVString>& fields);
// The index of the first record (three fields: the service's number, the token, the
// secret) whose first field is the service's number, written as digits alone; or -1.
int FindServiceRecord(const std::vector<QVString>& fields, int service);

// Calls `visit` for each attribute of "ApplicationPreferences" in the written order:
// visit.Text(name, QVString&), visit.Bool(name, bool&), visit.Path(name, QVPath&),
// visit.PathText(name, QVString&) (a folder held as text) and visit.Int(name, int-like enum&);
// the loader reads each by its row of the inventory ("preferences.xml" in QVTNOutsideValues.h),
// which holds the range a stored number must lie in.
template <typename Visitor>
void VisitApplicationPreferences(QVTNLoadedPreferences& values, Visitor& visit) {
  QVTNApplicationPreferences& p = values.preferences;
  visit.PathText("projectBasePath", p.m_projectBasePath);
  visit.PathText("publishBasePath", p.m_publishBasePath);
  visit.Bool("switchResolution", p.m_switchResolution);
  visit.Int("captureResolution", p.m_captureResolution);
  visit.Text("SelectedCamera", p.m_selectedCamera);
  visit.Text("SelectedMicrophone", p.m_selectedMicrophone);
  visit.Text("PreferredAssemblonServer", p.m_preferredAssemblonServer);
  visit.Text("AssemblonUserName", p.m_assemblonUserName);
  visit.Bool("AssemblonRememberMe", p.m_assemblonRememberMe);
  visit.Text("YtUserName", p.m_ytUserName);
  visit.Bool("YtRememberMe", p.m_ytRememberMe);
  visit.Int("publishQuality", values.publishQuality);
  visit.Bool("captureMouse", values.includeMouse);
  visit.Bool("autoColour", values.autoColor);
  visit.Bool("autoContrast", values.autoContrast);
  visit.Bool("autoTone", values.autoTone);
  visit.Bool("adaptiveNoiseReduction", values.adaptiveNoiseReduction);
  visit.Bool("leftBrandIconON", p.m_leftBrandIconON);
  visit.Path("leftBrandIcon", p.m_leftBrandIcon);
  visit.Bool("rightBrandIconON", p.m_rightBrandIconON);
  visit.Path("rightBrandIcon", p.m_rightBrandIcon);
  visit.Bool("customBeginVideoON", p.m_customBeginVideoON);
  visit.Bool("customEndVideoON", p.m_customEndVideoON);
  visit.Bool("customBackgroundON", p.m_customBackgroundON);
  visit.Path("customBeginVideoPathHD", p.m_customBeginVideoPathHD);
  visit.Path("customEndVideoPathHD", p.m_customEndVideoPathHD);
  visit.Path("customBackgroundPathHD", p.m_customBackgroundPathHD);
  visit.Path("customBeginVideoPathSD", p.m_customBeginVideoPathSD);
  visit.Path("customEndVideoPathSD", p.m_customEndVideoPathSD);
  visit.Path("customBackgroundPathSD", p.m_customBackgroundPathSD);
  visit.Int("defaultPresenterPositionInPIP", values.positionInPIP);
  visit.Int("defaultPresenterPositionInSideBySide", values.positionInSideBySide);
  // The person's choice; the settings INI can still force acceleration off (the loader).
  visit.Bool("hardwareAcceleration", p.m_hardwareAcceleration);
}

// "showHelpDialog_" + index.
QVString HelpDialogAttributeName(int index);

}  // namespace qvtnpref
