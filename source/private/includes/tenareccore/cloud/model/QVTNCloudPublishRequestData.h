// What a publish request sends besides the project.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

// Holds a publish's title, privacy choice and account credentials; each job request embeds one by
// value, whatever its type.
class TENARECCORE_EXPORT QVTNCloudPublishRequestData {
 public:
  QVTNCloudPublishRequestData();
  // Declaring the copy operations suppresses the implicit moves, so std::move on a record still
  // copies.
  QVTNCloudPublishRequestData(const QVTNCloudPublishRequestData& other);
  QVTNCloudPublishRequestData& operator=(const QVTNCloudPublishRequestData& other);
  ~QVTNCloudPublishRequestData();

  QVString m_videoTitle;
  QVString m_emailAddress;
  bool m_isVideoPrivate = false;
  // Empty after loading when the stored token does not decrypt.
  QVString m_dropboxAccess;
  QVString m_dropboxSecret;
  QVString m_dropboxUserName;
  QVString m_youtubeAccess;   // access token
  QVString m_youtubeRefresh;  // refresh token
  QVString m_youtubeUserName;
};
