// What the share dialog hands the controller: the service it shares to, and the login the
// user typed for it.
#pragma once

#include "QVString.h"

enum QVSSService : int {
  kQVSSServiceYouTube = 0,
  kQVSSServiceVimeo = 1,
};

struct QVSSUserInfo {
  QVString m_userName;
  QVString m_password;
  bool m_rememberMe = true;
};
