#include "QVTNMainEntry.h"

#include "IQVTNCmdUIBase.h"
#include "QVTNCmdUIProvider.h"
#include "QVTNSWFUIProvider.h"
#include "QVTNUICore.h"
#include "QVTNUICoreStrings.h"
#include "QVTNUICoreUtils.h"
#include "TenarecUICoreInitTerminate.h"
#include "WQVTNUICore.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNTypes.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVExceptionUtils.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVProcessUtil.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"

#include "windows.h"

#include <tclap/CmdLine.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace {

const char* const kVersionText = "9.0.0.130";
const char* const kBannerRule = "-----------------------------------";

void PrintLine(const std::string& text, bool toStandardError = false) {
  std::stringstream line;
  line << text;
  QVTNUICoreUtils::PrintOnConsole(line, toStandardError, true);
}

// The installation's language, with the variants that have no language pack of their own
// mapped to one that has.
QVString ApplicationLanguage() {
  const QVString installed = TenarecUICoreInitTerminate::FetchLanguageID();
  if (installed == "fr_CA") {
    return QVString("fr_FR");
  }
  if (installed == "es_LA" || installed == "es_MX") {
    return QVString("es_ES");
  }
  if (installed.IsEmpty()) {
    return QVString("en_US");
  }
  return installed;
}

// The language packs, the interface and the settings come from the resources folder: without
// it nothing further can work, and the user learns where it was looked for.
void RequireResourcesFolder() {
  const QVPath folder = QVFileUtil::GetResourcesFolderPath();
  if (QVFile(folder).IsDirectory()) return;
  QVTNException missing("kQVErrorInternal", __FILE__, __LINE__);
  missing.SetDetail(QVString(("The application's resources folder was not found: '" +
                              folder.GetUTF8Path() +
                              "'. Reinstall the application, or set TENAREC_RESOURCES_DIR "
                              "to that folder.")
                                 .c_str()));
  throw missing;
}

// What the command line asks for.
struct CommandLine {
  std::string diagnostics;  // the unlabeled value
  std::string gsd;
  std::string gsdt;
  std::string project;
  std::string language;
  std::string languageModel;
  bool diag = false;
  bool publish = false;
  bool cloudClient = false;
  bool cloudWorker = false;
  bool interactive = false;
  bool stt = false;
};

// The one positional value ("/diag"). TCLAP hands it every word no option took, so an
// unknown switch ("--bogus") would become the value and start the desktop; a word that
// begins with a dash is left unmatched instead, which TCLAP reports with its usage.
class PositionalValueArg : public TCLAP::UnlabeledValueArg<std::string> {
 public:
  using TCLAP::UnlabeledValueArg<std::string>::UnlabeledValueArg;

  bool processArg(int* i, std::vector<std::string>& args) override {
    const std::string& word = args[static_cast<size_t>(*i)];
    if (word.size() > 1 && word[0] == '-') return false;
    return TCLAP::UnlabeledValueArg<std::string>::processArg(i, args);
  }
};

// TCLAP prints its own errors, help and version and ends the process.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const QVString& executablePath) {
  // TCLAP remembers for the whole process that an optional unlabeled argument was made and
  // refuses the next one; every run builds its command line anew.
  TCLAP::OptionalUnlabeledTracker::alreadyOptional() = false;
  TCLAP::CmdLine cmd("", ' ', kVersionText, true);
  PositionalValueArg diagnostics(
      "diagnostics", "/diag - Diagnostics Mode (windows way)", false, "", "string", cmd);
  TCLAP::ValueArg<std::string> gsd("", "gsd", "Generate Dictionary (Binary)", false, "",
                                   "string", cmd);
  TCLAP::ValueArg<std::string> gsdt("", "gsdt", "Generate Dictionary (Text)", false, "",
                                    "string", cmd);
  TCLAP::ValueArg<std::string> project("", "project", "Project name", false, "", "string", cmd);
  TCLAP::ValueArg<std::string> outputPath("", "outputPath", "Output Path", false, "", "string",
                                          cmd);
  TCLAP::ValueArg<std::string> outputFileName("", "outputFileName", "Output FileName", false, "",
                                              "string", cmd);
  TCLAP::SwitchArg diag("", "diag", "Diagnostic Mode", cmd, false);
  TCLAP::SwitchArg publish("", "publish", "Publish", cmd, false);
  TCLAP::SwitchArg cloudClient("", "cloudclient", "Cloud Client", cmd, false);
  TCLAP::SwitchArg cloudWorker("", "cloudworker", "Cloud Worker", cmd, false);
  TCLAP::SwitchArg interactive("", "interactive", "Wait after ready (for automation)!", cmd,
                               false);
  TCLAP::SwitchArg stt("", "STT", "STT", cmd, false);
  TCLAP::ValueArg<std::string> language("", "language", "langauge", false, "", "string", cmd);
  TCLAP::ValueArg<std::string> languageModel("", "languageModel", "languageModel", false, "",
                                             "string", cmd);

  std::vector<std::string> args = arguments;
  if (args.empty()) {
    args.push_back(QVFileUtil::GetFileName(QVPath(executablePath)).GetUTF8String());
  }
  cmd.parse(args);

  CommandLine line;
  line.diagnostics = diagnostics.getValue();
  line.gsd = gsd.getValue();
  line.gsdt = gsdt.getValue();
  line.project = project.getValue();
  line.language = language.getValue();
  line.languageModel = languageModel.getValue();
  line.diag = diag.getValue();
  line.publish = publish.getValue();
  line.cloudClient = cloudClient.getValue();
  line.cloudWorker = cloudWorker.getValue();
  line.interactive = interactive.getValue();
  line.stt = stt.getValue();
  return line;
}

// Steps after the command line; `mode` follows what has been settled so far, for the error
// display of the caller.
QVErrorCodeEnum Run(const QVString& executablePath, const std::vector<std::string>& arguments,
                    IQVTNCmdUIBase* console, QVTNAppMode& mode) {
  const CommandLine line = ParseCommandLine(arguments, executablePath);

  PrintLine("");
  PrintLine("");
  PrintLine(kBannerRule);
  PrintLine("## Orvane Dolvera Reelmaker ##");
  PrintLine(kBannerRule);

  if (!line.gsd.empty()) {
    PrintLine("Gsd: " + line.gsd);
  }
  if (!line.gsdt.empty()) {
    PrintLine("Gsdt: " + line.gsdt);
  }
  if (!line.gsd.empty() || !line.gsdt.empty()) {
    PrintLine("Dictionary Generation...");
    const bool binary = !line.gsd.empty();
    const QVErrorCodeEnum written = TenarecUICoreInitTerminate::GenerateStringDataBaseOnly(
        binary, QVString(binary ? line.gsd : line.gsdt));
    QV_LOG("QVTNMainEntry OK.");
    QVTNDestroyApplicationStrings();
    // A refused file (one already there) is a failure the caller must see.
    return written == kQVErrSuccess ? kQVErrSuccess : kQVErrFailed;
  }

  QVTNCmdOptions options;
  options.m_diagnosticMode = line.diag || line.diagnostics == "/diag";
  if (options.m_diagnosticMode) {
    PrintLine("Diagnostic Mode Enabled.");
  }
  if (!line.project.empty()) {
    // A path on the command line names a place from where the program was started; the
    // open call takes absolute paths only, so it is made whole here, once.
    std::error_code unresolved;
    const std::filesystem::path whole = std::filesystem::absolute(line.project, unresolved);
    options.m_projectPath = QVString(unresolved ? line.project : whole.string());
    PrintLine("Project: " + line.project);
  }
  if (!line.language.empty()) {
    options.m_languageID = QVString(line.language);
    PrintLine("language: " + line.language);
  }
  if (!line.languageModel.empty()) {
    options.m_languageModelPath = QVString(line.languageModel);
    PrintLine("LanguageModelPath: " + line.languageModel);
  }

  mode = kQVTNAppModeUI;
  if (line.interactive) {
    PrintLine("Automation Requested.");
    mode = kQVTNAppModeAutomation;
  } else if (line.publish) {
    PrintLine("Publish Requested.");
    if (line.project.empty()) {
      PrintLine("CMD ERROR: Publishing requires project.", true);
      return kQVErrFailed;
    }
    options.m_publishRequested = true;
    mode = kQVTNAppModePublish;
  } else if (line.stt) {
    PrintLine("STT Requested.");
    if (line.project.empty()) {
      PrintLine("CMD ERROR: STT requires project.", true);
      return kQVErrFailed;
    }
    options.m_sttRequested = true;
    mode = kQVTNAppModeSTT;
  }

  QVTNAppType type = kQVTNAppTypeStandalone;
  if (line.cloudWorker) {
    type = kQVTNAppTypeCloudWorker;
  } else if (line.cloudClient) {
    type = kQVTNAppTypeCloudClient;
  }

  const bool headless = QVTNUtils::IsHeadlessMode(mode);
  if (headless) {
    EnableAsserts(false);
  }

  RequireResourcesFolder();
  const QVString language = ApplicationLanguage();
  TenarecUICoreInitTerminate::PopulateStringDictionaryFromLanguagePack(language);

  // One run per user, held until this run ends; cloud workers run beside it. A desktop run
  // answers later starts' requests to show itself.
  std::optional<QVInstanceLock> instance;
  if (type != kQVTNAppTypeCloudWorker) {
    instance.emplace(QVFileUtil::GetFileName(QVPath(executablePath)), !headless);
  }
  if (instance && instance->IsHeldByAnotherRun()) {
    // The running one shows its interface again (its page opened once more), as a second
    // start brings the running window to the front; one still starting is waited for.
    const auto waiting = [] {
      PrintLine("The application is starting already: waiting for it to show its window.");
    };
    if (!headless && instance->AskHolderToShow(waiting)) {
      PrintLine("The application is running already: its window is shown again.");
      QVTNDestroyApplicationStrings();
      return kQVErrSuccess;
    }
  }
  // Unless the running one ended while this start waited for it.
  if (instance && instance->IsHeldByAnotherRun()) {
    void* running = QVProcessUtil::GetProcessWidnowUsingProcessImagePath(
        executablePath, QVString("QVTNUIWindowClass"), true);
    if (running == nullptr) {
      QVTN_THROW("kQVTNApplicationAlreadyRunning");
    }
    SetForegroundWindow(static_cast<HWND>(running));
    return kQVErrSuccess;
  }

  QVTNUICore::ValidateDelayLoadDLLs();

  std::unique_ptr<IQVTNBaseUIProvider> provider;
  if (headless) {
    if (console == nullptr) {
      QVTN_THROW("kQVErrorInternal");
    }
    provider = std::make_unique<QVTNCmdUIProvider>(*console);
  } else {
    provider = std::make_unique<QVTNSWFUIProvider>();
  }

  // Declared after the provider, so it goes first.
  std::unique_ptr<QVTNUICore> core(
      QVTNUICoreCreate(*provider, options, language, mode, type));
  if (!core) {
    QVTN_THROW("kQVErrorInternal");
  }
  if (instance && !headless) {
    instance->AnswerShowRequests([] {
      const HWND window = FindWindowW(u"QVTNUIWindowClass", nullptr);
      if (window != nullptr) PostMessageW(window, WQVTNUICore::kShowUIAgainMessage, 0, 0);
    });
  }
  core->MsgLoopUntilQuit();
  // A headless run that an error closed ended its loop normally; it still failed.
  const bool failed = core->IsClosedByError();
  core.reset();
  provider.reset();

  QV_LOG("QVTNMainEntry OK.");
  QVTNDestroyApplicationStrings();
  return failed ? kQVErrFailed : kQVErrSuccess;
}

}  // namespace

QVErrorCodeEnum QVTNMainEntry(const QVString& executablePath,
                              const std::vector<std::string>& arguments,
                              IQVTNCmdUIBase* console) {
  QV_LOG("QVTNMainEntry...");
  QVExceptionUtils::InstallExceptionHandler();
  // A run ends by destroying the string dictionary; a later run in the same process (a host
  // that calls the entry again) needs a new one before the first text is looked up.
  QVStringDictionary::CreateStringDictionary();
  QVTNAppMode mode = kQVTNAppModeUI;
  try {
    return Run(executablePath, arguments, console, mode);
  } catch (const QVTNException& exception) {
    QVAssertFailed("QVTNMainEntry::QVCustomException", __FILE__, __LINE__);
    QVTNUICoreUtils::ShowErrorMessage(nullptr, exception, mode);
  } catch (const std::exception& exception) {
    QVAssertFailed("QVTNMainEntry::exception ...", __FILE__, __LINE__);
    QV_LOG("QVTNMainEntry: %s", exception.what());
    QVTNUICoreUtils::ShowErrorMessage(nullptr, QVString("kQVErrorInternal"), mode);
  } catch (...) {
    QVAssertFailed("QVTNMainEntry::exception ...", __FILE__, __LINE__);
    QVTNUICoreUtils::ShowErrorMessage(nullptr, QVString("kQVErrorInternal"), mode);
  }
  return kQVErrFailed;
}
