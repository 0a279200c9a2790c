// What an installation says about itself in "<resources>/installation.ini": the hosts (and
// the cloud service's port) of the outside services it talks to ("key = value" lines, read with the settings reader).
// A key missing from the file, or no file, keeps the built-in default, which names a host
// under the reserved ".invalid" domain, so a build that names no service reaches none.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

class TENARECCORE_EXPORT QVTNInstallationSettings {
 public:
  // Keys of the cloud service's hosts, and of the port both listen on (443 when left out).
  static constexpr const char* kCloudProductionHost = "CLOUD_PRODUCTION_HOST";
  static constexpr const char* kCloudStagingHost = "CLOUD_STAGING_HOST";
  static constexpr const char* kCloudServerPort = "CLOUD_SERVER_PORT";

  // The key's text, read from the file at each call; `defaultValue` when it is not there or
  // empty.
  static QVString GetText(const char* key, const QVString& defaultValue);
  // Whether the file names the host of the cloud service in use (the staging one when
  // `staging`): only then can the application work as a cloud client.
  static bool NamesCloudService(bool staging);
};
