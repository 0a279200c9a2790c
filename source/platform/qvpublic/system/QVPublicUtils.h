// Small shared helpers of the foundation: project sizes, media extensions, the assets
// folder, HMAC-SHA1, Base64 and HTTP dates.
#pragma once

#include "QVCameraDeviceCapability.h"
#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"
#include "QVUINTSize.h"
#include "QVVideoResourceTypeEnum.h"

#include <cstddef>
#include <string>

class QVPUBLIC_EXPORT QVPublicUtils {
 public:
  // Size of a new project: 1280 x 720 in its HD form, 640 x 360 otherwise.
  static QVUINTSize GetNewProjectSize(bool hd);
  // 1280 x 720 exactly.
  static bool IsExactHDProject(const QVUINTSize& size);
  // The second HD size with branding of its own: 1280 x 800 (16:10) exactly.
  static bool IsMacHDProject(const QVUINTSize& size);

  // File extension (no dot) of a media kind: 3 "mp4", 5 "rdmp4", 6 "wmv"; empty otherwise.
  static QVString TypeToExtension(int type);

  // The folder of the installed branding and theme files.
  static QVPath GetDvAssetsFolder();

  // Logs one capture mode ("format W x H @ F fps") when logging is on.
  static void LogCameraDeviceCapability(const QVCameraDeviceCapability& capability);

  // HMAC-SHA1 of the data under the key. `digestLength` holds the capacity of `digest`
  // on entry (at least 20) and the digest's length on return; false when it did not fit
  // or the computation failed.
  static bool GetHMACSignature(const void* data, size_t dataLength, const void* key,
                               size_t keyLength, unsigned char* digest,
                               unsigned int* digestLength);
  // Standard Base64 with padding.
  static std::string Base64_encode(const unsigned char* bytes, size_t length);
  // The bytes of standard Base64 with padding; false, with `bytes` empty, for any other
  // text (a length not a multiple of 4, a foreign character, padding inside).
  static bool Base64_decode(const std::string& text, std::string& bytes);
  // The current time in the HTTP date form, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
  static QVString GetRFC2616GMTTime();

  // OpenSSL's lock table for callers that hand it a locking function: the number of lock
  // indexes and the installation of the function (null: none). OpenSSL 3 locks itself, so
  // it asks for one index and installing changes nothing.
  typedef void (*OpenSSLLockingFunction)(int mode, int n, const char* file, int line);
  static int GetOpenSSLLockCount();
  static void SetOpenSSLLockingCallback(OpenSSLLockingFunction function);
};
