// libcurl is started for the whole process while the UI core library is loaded, so the
// uploads of every thread find it ready; the library's own start-up and shut-down run
// nested inside this pair.
#include "QVCurlGlobal.h"
#include "QVTNException.h"

namespace {

struct CurlGlobal {
  CurlGlobal() {
    if (QVCurlGlobalInit(QV_CURL_GLOBAL_ALL) != 0) {
      QVTN_THROW("kQVTNAssemblonUploadFailed");
    }
  }
  ~CurlGlobal() { QVCurlGlobalCleanup(); }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

const CurlGlobal gCurlGlobal;

}  // namespace
