// One YouTube upload as the share dialog describes it, and what a successful upload hands
// the host: the upload followed by the login, of which the host keeps only the login.
#pragma once

#include "tenareccore/model/records/QVSSUserInfo.h"

#include "QVString.h"

#include <cstdint>
#include <vector>

struct QVSSYtUploadInfo {
  QVString m_videoPath;
  bool m_private = false;
  // Always 1000; the Java upload takes it as its integer argument.
  int32_t m_fixedInteger = 1000;
  QVString m_title;
  QVString m_description;
  QVString m_category = "Education";
  std::vector<QVString> m_tags;
};

struct QVSSYtShareData {
  QVSSYtUploadInfo m_uploadInfo;
  QVSSUserInfo m_userInfo;
};
