// Start-up and shut-down of everything the UI core library needs from the process and the
// outside libraries (the recording core's timer service, GDI+, COM and OLE, the
// core-technology libraries, libcurl), and the language of the user interface: which language
// the installation chose, its pack in the string dictionary, and the dictionary written out
// for translators. The UI core starts and stops the library once; the main entry handles the
// language before any UI core exists.
#pragma once

#include "QVErrorCodeEnum.h"
#include "QVString.h"
#include "TenarecUICoreExport.h"
#include "windows.h"

// The start-up record: the caller fills the window and leaves the other two zero; the
// library keeps its GDI+ token in the last.
struct TenarecUICoreInitStruct {
  TenarecUICoreInitStruct() = default;
  HWND uiWindow = nullptr;
  ULONG_PTR reserved = 0;
  ULONG_PTR gdiplusToken = 0;
};

class TENARECUICORE_EXPORT TenarecUICoreInitTerminate {
 public:
  TenarecUICoreInitTerminate() = delete;

  // Only the first call starts anything; later ones only count. Start-up goes on whatever
  // fails (failures are reported as assertions) and returns true.
  static bool Initialize(const TenarecUICoreInitStruct& init);
  // The call that brings the count back to zero shuts everything down and returns true; a
  // call that leaves it above zero reports an assertion and returns false.
  static bool Terminate();

  // The language the installation chose ("ja_JP"); empty when the registry holds none.
  static QVString FetchLanguageID();
  // Loads <resources>/<language>/ambrel.zdct into the process-wide dictionary, or registers
  // the English texts when there is no such file. An empty language, or one that is not a
  // single folder name, is an internal error ("kQVErrorInternal").
  static QVErrorCodeEnum PopulateStringDictionaryFromLanguagePack(const QVString& language);
  // Writes every key with its English text to `path`, in the binary or the text form; 1
  // without writing anything when a file is already there, else 0.
  static QVErrorCodeEnum GenerateStringDataBaseOnly(bool binary, const QVString& path);

  // The start-up count back to zero and the kept record cleared, as in a new process.
  static void ResetForTesting();

 private:
  static bool InitializeCoreTech();
  static void TerminateCoreTech();
  static void InitializeGDI();
  static void TerminateGDI();
  static void GenerateStringDatabase(bool binary, const QVString& path);
};

// The library's module handle, set when the library is loaded; its windows and the tray icon
// take their instance (and so their icon) from it.
TENARECUICORE_EXPORT HINSTANCE GetUICoreModuleInstance();
