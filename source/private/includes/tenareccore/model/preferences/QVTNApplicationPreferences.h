// The user's preferences, kept in "preferences.xml" and the credential stores. Building one
// creates the default project and publish folders in the user's documents folder when they
// are missing, so the core strings must be registered first.
#pragma once

#include "tenareccore/base/QVTNTypes.h"
#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

class TENARECCORE_EXPORT QVTNApplicationPreferences {
 public:
  // Throws QVTNException "kQVTNMyProjectsFolderCreateError" or
  // "kQVTNMyPublishFolderCreateError" when a default folder is missing and cannot be made.
  QVTNApplicationPreferences();
  QVTNApplicationPreferences(const QVTNApplicationPreferences& other);
  QVTNApplicationPreferences& operator=(const QVTNApplicationPreferences& other);
  ~QVTNApplicationPreferences();

  QVString m_projectBasePath;  // documents folder / "kQVTNDefaultProjectFolder"
  QVTNCaptureResolutionMode m_captureResolution = kQVTNScreenHDCamHD;
  QVString m_selectedCamera;
  QVString m_selectedMicrophone;
  QVString m_publishBasePath;  // documents folder / "kQVTNDefaultPublishFolder"
  bool m_switchResolution = true;
  QVString m_preferredAssemblonServer;
  QVString m_assemblonUserName;
  QVString m_assemblonPassword;  // only ever stored in the credential store
  bool m_assemblonRememberMe = false;
  QVString m_ytUserName;
  QVString m_ytPassword;  // only ever stored in the credential store
  bool m_ytRememberMe = false;
  QVString m_oAuthToken;        // credential store
  QVString m_oAuthTokenSecret;  // credential store
  bool m_customBeginVideoON = false;
  bool m_customEndVideoON = false;
  QVPath m_customBeginVideoPathHD;
  QVPath m_customEndVideoPathHD;
  QVPath m_customBeginVideoPathSD;
  QVPath m_customEndVideoPathSD;
  bool m_customBackgroundON = false;
  QVPath m_customBackgroundPathHD;
  QVPath m_customBackgroundPathSD;
  bool m_leftBrandIconON = false;
  QVPath m_leftBrandIcon;
  bool m_rightBrandIconON = false;
  QVPath m_rightBrandIcon;
  // Whether each help dialog (QVTNDialogID) is still shown; a dialog shows until the user
  // turns it off.
  bool m_showHelpDialog[kQVTNDialogCount] = {true, true, true, true, true, true, true};
  // Not in preferences.xml: it mirrors the renderer's force-disable-extensions flag.
  bool m_hardwareAcceleration = true;
};
