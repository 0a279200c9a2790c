/*
 * Starts and stops the libraries under the UI core and fills the string dictionary for the chosen
 * language. Initialize and Terminate share a start count, and gInitStruct carries the GDI+ token
 * from one to the other. The language path is separate: FetchLanguageID reads the registry, and
 * PopulateStringDictionaryFromLanguagePack loads a pack and then adds whatever keys it lacks.
 * GenerateStringDataBaseOnly registers the texts and writes the dictionary to a new file.
 */
#include "TenarecUICoreInitTerminate.h"

#include "QVTNUICoreStrings.h"
#include "tenareccore/base/QVTNInitTerminate.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVPixmendStartup.h"
#include "QVXMLStartup.h"

#include "IQVStringDictionary.h"
#include "QVAssert.h"
#include "QVBindle.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVRegistryUtils.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"

#include "QVCurlGlobal.h"
#include "coretech.h"
#include "gdiplus.h"
#include "ole2.h"
#include "winreg.h"

#include <new>

#include <dlfcn.h>

namespace {

int gStartCount = 0;
TenarecUICoreInitStruct gInitStruct;
// Initialised with a constant, so the handle that RecordModuleInstance stores at load time is not
// overwritten by a later initialiser.
HINSTANCE gModuleInstance = nullptr;

void* BindleAllocate(size_t size) { return ::operator new(size); }
void BindleRelease(void* block) { ::operator delete(block); }
void BindleNotify() {}

// The library's own handle, from the moment it is loaded, as Windows hands it to the entry
// point of a DLL.
__attribute__((constructor)) void RecordModuleInstance() {
  Dl_info info{};
  // Asks the dynamic loader which library holds this very function; the base address of that
  // library becomes the handle.
  if (dladdr(reinterpret_cast<void*>(&RecordModuleInstance), &info) != 0) {
    gModuleInstance = static_cast<HINSTANCE>(info.dli_fbase);
  }
}

// One folder name below the resources folder: nothing that climbs out of it or goes deeper.
bool IsLanguageFolderName(const QVString& language) {
  // "ja_JP" has the form wanted here. "." would mean the resources folder itself, and "ja/JP"
  // would go one level deeper, so both are refused.
  const std::string text = language.GetUTF8String();
  return QVPath::IsRelativePathBelowFolder(language) && text != "." &&
         text.find_first_of("/\\") == std::string::npos;
}

}  // namespace

HINSTANCE GetUICoreModuleInstance() { return gModuleInstance; }

bool TenarecUICoreInitTerminate::Initialize(const TenarecUICoreInitStruct& init) {
  // The count goes up even when nothing is started, so every call needs its own Terminate: after
  // two calls the first Terminate only brings the count to 1.
  if (gStartCount++ >= 1) {
    return true;
  }
  QVTNInitTerminate::Initialize();
  // Must come before InitializeGDI, which writes the GDI+ token into this record; a later copy
  // would wipe out the token that TerminateGDI needs.
  gInitStruct = init;
  InitializeGDI();
  InitializeCoreTech();
  // COM is already started on this thread by InitializeGDI, so OLE answers S_FALSE on every
  // normal start: only a failure (a thread set up for another COM model) is reported.
  if (FAILED(OleInitialize(nullptr))) {
    QV_ASSERT_FAILED("OleInitialize");
  }
  if (QVCurlGlobalInit(QV_CURL_GLOBAL_ALL) != 0) {
    QV_LOG("Curl Setup Failed");
    QV_ASSERT_FAILED("Curl Setup Failed");
  }
  QVSystemUtils::IsMainThread();
  return true;
}

bool TenarecUICoreInitTerminate::Terminate() {
  if (--gStartCount != 0) {
    QV_ASSERT_FAILED("");
    return false;
  }
  // Undoes the start in reverse, except that QVTNInitTerminate starts first but ends second. OLE
  // has to end before TerminateGDI calls CoUninitialize, since it runs on top of COM.
  QVCurlGlobalCleanup();
  QVTNInitTerminate::Terminate();
  OleUninitialize();
  TerminateCoreTech();
  TerminateGDI();
  return true;
}

void TenarecUICoreInitTerminate::InitializeGDI() {
  // The background thread is not suppressed, which is why GdiplusStartup may be given no output
  // structure.
  const Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
  Gdiplus::GdiplusStartup(&gInitStruct.gdiplusToken, &input, nullptr);
  CoInitialize(nullptr);
}

void TenarecUICoreInitTerminate::TerminateGDI() {
  Gdiplus::GdiplusShutdown(gInitStruct.gdiplusToken);
  CoUninitialize();
}

bool TenarecUICoreInitTerminate::InitializeCoreTech() {
  // Comes first because the lookup it returns is handed to most of the start calls below. A null
  // lookup skips them all and still answers true.
  const BindleLookupProc lookup = BindleStartup(BindleAllocate, BindleRelease, BindleNotify);
  SetQVBindleAddressProc(lookup);
  if (!lookup) {
    return true;
  }
  HuekitStart(lookup, 0);
  VexgrafStart(lookup, 268802, 0, 0);
  BindleUtilsStart(lookup);
  InitializeQVXMLParser(lookup);
  InitializeQVXMLWriter();
  InitializeQVPixmend(lookup);
  return true;
}

void TenarecUICoreInitTerminate::TerminateCoreTech() {
  // The exact reverse of the starts in InitializeCoreTech, with Bindle last because the others
  // were started on its lookup.
  TerminateQVPixmend();
  TerminateQVXMLWriter();
  TerminateQVXMLParser();
  BindleUtilsStop();
  VexgrafStop();
  HuekitStop();
  BindleShutdown();
}

QVString TenarecUICoreInitTerminate::FetchLanguageID() {
  const QVString path = QVString("SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\") +
                        QVTNUtils::GetTwoDigitAppVersionNumber();
  QVString language;
  HKEY key = QVRegistryUtils::OpenKeyReadOnly(HKEY_LOCAL_MACHINE, path);
  // Without the key the language stays empty. PopulateStringDictionaryFromLanguagePack throws on
  // an empty language, so a caller has to choose a default in between.
  if (key) {
    QVRegistryUtils::ReadString(key, "InstallLanguage", language);
    QVRegistryUtils::CloseKey(key);
  }
  return language;
}

QVErrorCodeEnum TenarecUICoreInitTerminate::PopulateStringDictionaryFromLanguagePack(
    const QVString& language) {
  if (language.IsEmpty()) {
    QVTN_THROW("kQVErrorInternal");
  }
  if (!IsLanguageFolderName(language)) {
    QV_LOG("Language '%s' is not a folder name of the resources; refused",
           language.GetUTF8String().c_str());
    QVTN_THROW("kQVErrorInternal");
  }
  QVPath pack = QVFileUtil::GetResourcesFolderPath();
  pack.Append(language);
  pack.Append("ambrel.zdct");
  if (QVFileUtil::Exists(pack)) {
    QVTNUtils::GetStringDictionary().LoadFromFile(pack);
  }
  // Also after a pack: keys it lacks (or all of them, when it could not be read) get their
  // English text, and the pack's own texts stay.
  QVTNRegisterAllApplicationStrings();
  return kQVErrSuccess;
}

QVErrorCodeEnum TenarecUICoreInitTerminate::GenerateStringDataBaseOnly(bool binary,
                                                                       const QVString& path) {
  // Tested before the dictionary is touched, so a refused call registers nothing.
  if (QVFileUtil::Exists(QVPath(path))) {
    return kQVErrFailed;
  }
  // Keys already in the dictionary keep their text, so the file holds purely English texts only if
  // no language pack was loaded before.
  QVTNRegisterAllApplicationStrings();
  GenerateStringDatabase(binary, path);
  return kQVErrSuccess;
}

void TenarecUICoreInitTerminate::GenerateStringDatabase(bool binary, const QVString& path) {
  if (QVFileUtil::Exists(QVPath(path))) {
    return;
  }
  QVTNUtils::GetStringDictionary().WriteToFile(QVPath(path), binary);
}

void TenarecUICoreInitTerminate::ResetForTesting() {
  // Only the bookkeeping is cleared: libraries that are running are not stopped, and the module
  // handle stays.
  gStartCount = 0;
  gInitStruct = TenarecUICoreInitStruct();
}
