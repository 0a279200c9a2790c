/*
 * Starts the Java virtual machine on demand and gives the calling thread its JNI environment.
 * GetEnv obtains the machine under the mutex, through MakeVM when the mode asks for loading, then
 * attaches the thread if it is not attached yet. A test archive path only matters before the
 * machine is made, because the class path is fixed at that moment.
 */
#include "QVJavaBridge.h"

#include "QVFileUtil.h"
#include "QVLogger.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace {

std::mutex gMutex;
JavaVM* gVM = nullptr;  // made once, never destroyed (a JVM cannot be made again)
// Set once JNI_CreateJavaVM has failed, so later calls return null without trying again. A missing
// archive does not set it, so the next call looks for the file again.
bool gVMFailed = false;
std::string gArchiveForTesting;
std::atomic<bool> gUnavailableForTesting{false};

std::string ArchivePath() {
  if (!gArchiveForTesting.empty()) return gArchiveForTesting;
  QVPath path = QVFileUtil::GetResourcesFolderPath();
  path.Append(QVString("java"));
  path.Append(QVString("QVSocialShare.jar"));
  return path.GetPathString().GetUTF8String();
}

// Under gMutex.
JavaVM* MakeVM() {
  if (gVM || gVMFailed) return gVM;
  const std::string archive = ArchivePath();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archive, ec)) {
    QV_LOG("QVJavaBridge: no Java archive at '%s'", archive.c_str());
    return nullptr;
  }
  // The option keeps only a pointer into this string, so it must live until JNI_CreateJavaVM has
  // returned.
  std::string classPath = "-Djava.class.path=" + archive;
  // -Xrs: the machine leaves the process's signals (SIGINT, SIGTERM, ...) to the process.
  JavaVMOption options[2] = {};
  options[0].optionString = const_cast<char*>(classPath.c_str());
  options[1].optionString = const_cast<char*>("-Xrs");
  JavaVMInitArgs args = {};
  args.version = JNI_VERSION_10;
  args.nOptions = 2;
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  const jint result = JNI_CreateJavaVM(&gVM, reinterpret_cast<void**>(&env), &args);
  if (result != JNI_OK) {
    QV_LOG("QVJavaBridge: JNI_CreateJavaVM over '%s' failed: %d", archive.c_str(),
           static_cast<int>(result));
    gVM = nullptr;
    gVMFailed = true;
  }
  return gVM;
}

}  // namespace

QVJavaBridge* QVJavaBridge::GetQVJavaBridge() {
  static QVJavaBridge bridge;
  return &bridge;
}

JNIEnv* QVJavaBridge::GetEnv(QVJavaBridgeLoadMode mode) {
  if (gUnavailableForTesting.load()) {
    QV_LOG("QVJavaBridge: no Java virtual machine (switched off)");
    return nullptr;
  }
  JavaVM* vm = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Any other mode only hands out a machine that already exists.
    vm = mode == kQVJavaBridgeLoadAndAttach ? MakeVM() : gVM;
  }
  if (!vm) return nullptr;
  JNIEnv* env = nullptr;
  // The pointer is used after the lock is released, which holds because the machine is never
  // destroyed.
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_10) == JNI_OK) return env;
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
    QV_LOG("QVJavaBridge: attaching the thread to the Java virtual machine failed");
    return nullptr;
  }
  return env;
}

void QVJavaBridge::SetArchivePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gArchiveForTesting = path;
}

void QVJavaBridge::SetUnavailableForTesting(bool unavailable) {
  gUnavailableForTesting.store(unavailable);
}
