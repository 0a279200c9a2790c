// The process's embedded Java virtual machine: made once, by the first GetEnv, over the
// sharing code's Java archive, and never destroyed. The one header through which the rest
// of the system sees JNI.
#pragma once

#include "QVJavaBridgeExport.h"

#include <string>

#include <jni.h>

enum QVJavaBridgeLoadMode {
  // Make the virtual machine when there is none yet, and attach the calling thread.
  kQVJavaBridgeLoadAndAttach = 1,
};

class QVJAVABRIDGE_EXPORT QVJavaBridge {
 public:
  static QVJavaBridge* GetQVJavaBridge();

  // The calling thread's JNI environment with the virtual machine running; null, logged,
  // when there is no virtual machine library, no archive, or the machine could not start.
  JNIEnv* GetEnv(QVJavaBridgeLoadMode mode);
  JNIEnv* GetEnv(int mode) { return GetEnv(static_cast<QVJavaBridgeLoadMode>(mode)); }

  // The archive the machine loads classes from: "<resources>/java/QVSocialShare.jar" unless
  // set here before the machine is made.
  static void SetArchivePathForTesting(const std::string& path);
  // GetEnv gives null while set, as on a machine without Java.
  static void SetUnavailableForTesting(bool unavailable);

 private:
  QVJavaBridge() = default;
};
