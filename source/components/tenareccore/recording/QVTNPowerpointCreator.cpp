#include "tenareccore/recording/QVTNPowerpointCreator.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "recording/detail/QVTNAutomation.h"

#include "afxdisp.h"
#include "mso.h"
#include "oleauto.h"

#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVPath.h"
#include "QVLogger.h"
#include "QVTNException.h"


namespace {

using qvtn_automation::GetObjectProperty;

// Dispatch ids of the presentation application's object model, per object.
constexpr DISPID kApplicationVisible = 2030;
constexpr DISPID kApplicationPresentations = 2001;
constexpr DISPID kApplicationCOMAddIns = 2035;
constexpr DISPID kPresentationsAdd = 2003;
constexpr DISPID kPresentationSaveAs = 2036;
constexpr DISPID kPresentationPageSetup = 2012;
constexpr DISPID kPresentationSlides = 2011;
constexpr DISPID kPresentationName = 2024;
constexpr DISPID kPageSetupSlideWidth = 2005;
constexpr DISPID kPageSetupSlideHeight = 2004;
constexpr DISPID kSlidesAdd = 2004;

constexpr int kTries = 10;
constexpr int32_t kOpenXMLPresentation = 11;
constexpr LCID kEnglishUS = 1033;
const char* const kAddInProgId = "OrvaneDolvera.COMAddin";
const char* const kInsertVideo = "InsertAmbrelVideo";

// Runs `step` until it returns without throwing, at most kTries times; false when every try
// threw.
template <typename Step>
bool TryRepeatedly(Step step) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    try {
      step();
      return true;
    } catch (...) {
    }
  }
  return false;
}

// Saves the presentation under `path`, tried up to kTries times; false when every try threw.
bool SaveDeck(COleDispatchDriver& presentation, const QVString& path) {
  return TryRepeatedly([&] {
    presentation.InvokeHelper(kPresentationSaveAs, DISPATCH_METHOD, VT_EMPTY, nullptr,
                              VTS_BSTR VTS_I4 VTS_I4, path, kOpenXMLPresentation, 0);
  });
}

// Everything after the application was had: the steps of the deck. Returns the deck's file
// once it holds the video, empty when it could not be saved.
QVString BuildDeck(const IQVTNContext& context, COleDispatchDriver& application) {
  application.SetProperty(kApplicationVisible, VT_I4, 1);
  COleDispatchDriver presentations(GetObjectProperty(application, kApplicationPresentations));
  LPDISPATCH added;
  presentations.InvokeHelper(kPresentationsAdd, DISPATCH_METHOD, VT_DISPATCH, &added, VTS_I4, 1);
  COleDispatchDriver presentation(added);

  // Saved once, right away; a save that keeps failing leaves the deck unsaved.
  const QVString path = QVTNUtils::GetPPtxUniquePathInUserDocuments();
  // The name was free: whatever a deck that fails leaves under it is that deck's, an empty
  // or half-made file in the user's Documents, and goes.
  struct RemovedUnlessMade {
    QVPath path;
    bool made = false;
    ~RemovedUnlessMade() {
      if (!made && QVFileUtil::Exists(path)) QVFileUtil::DeleteFile(path);
    }
  } file{QVPath(path)};
  const bool saved = SaveDeck(presentation, path);

  const QVFile& published = context.GetCurrentPublishContentFile();
  if (!published.Exists()) QVTN_THROW("kQVTNPublishedFileDoesntExist");

  int32_t width = static_cast<int32_t>(context.GetProjectVideoSize().width);
  int32_t height = static_cast<int32_t>(context.GetProjectVideoSize().height);
  if (width == 1280) {
    width = 960;
    height = 540;
  }
  COleDispatchDriver pageSetup(GetObjectProperty(presentation, kPresentationPageSetup));
  pageSetup.SetProperty(kPageSetupSlideWidth, VT_R4, static_cast<float>(width));
  pageSetup.SetProperty(kPageSetupSlideHeight, VT_R4, static_cast<float>(height));

  COleDispatchDriver slides(GetObjectProperty(presentation, kPresentationSlides));
  TryRepeatedly([&] {
    LPDISPATCH slide;
    slides.InvokeHelper(kSlidesAdd, DISPATCH_METHOD, VT_DISPATCH, &slide, VTS_I4 VTS_I4, 1, 1);
  });

  QVComPtr<Office::COMAddIns> addIns;
  TryRepeatedly([&] {
    const HRESULT found = QueryInterface(GetObjectProperty(application, kApplicationCOMAddIns),
                                         Office::COMAddIns::kIID, &addIns);
    if (FAILED(found)) AfxThrowOleException(found);
  });
  long count = 0;
  if (addIns) TryRepeatedly([&] { count = addIns->GetCount(); });

  for (long i = 1; i <= count; ++i) {
    VARIANT index = VARIANT::Int(static_cast<int32_t>(i));
    const QVComPtr<Office::COMAddIn> addIn = addIns->Item(&index);
    if (!addIn || addIn->GetProgId() != QVString(kAddInProgId)) continue;
    const LPDISPATCH object = addIn->GetObject();
    if (object) {
      QVString name;
      presentation.GetProperty(kPresentationName, VT_BSTR, &name);
      std::vector<DISPID> ids;
      const HRESULT looked = object->GetIDsOfNames({QVString(kInsertVideo)}, kEnglishUS, &ids);
      if (FAILED(looked) || ids.empty()) AfxThrowOleException(looked);
      const std::vector<VARIANT> arguments = {
          VARIANT::Bstr(name), VARIANT::Bstr(published.GetPathString()),
          VARIANT::Bstr(QVString().AppendNumber(width)),
          VARIANT::Bstr(QVString().AppendNumber(height)),
          VARIANT::Bstr(
              QVString().AppendUInt64(QVTNUtils::GetTrimAdjustedProjectDuration(context)))};
      const HRESULT invoked =
          object->Invoke(ids.front(), kEnglishUS, DISPATCH_METHOD, arguments, nullptr);
      if (FAILED(invoked)) AfxThrowOleException(invoked);
    }
    break;  // the maker's add-in was found: no other is looked at
  }
  // No presentation application shows the open deck to the user here: what they get is the
  // file, so it is saved again with its slide and video.
  if (!saved || !SaveDeck(presentation, path)) return QVString();
  file.made = true;
  return path;
}

}  // namespace

bool QVTNPowerpointCreator::IsQuicktimeAvailable() { return true; }

QVString QVTNPowerpointCreator::CreatePPT(const IQVTNContext& context) {
  const bool uninitialize = CoInitialize(nullptr) == S_OK;
  struct ComUse {
    bool uninitialize;
    ~ComUse() {
      if (uninitialize) CoUninitialize();
    }
  } comUse{uninitialize};

  COleDispatchDriver application;
  try {
    if (!application.CreateDispatch(QVString("Powerpoint.Application"))) {
      QVTN_THROW("kQVTNPowerpointLaunchError");
    }
    return BuildDeck(context, application);
  } catch (const QVTNException&) {
    throw;
  } catch (...) {
    QVTN_THROW("kQVTNPowerPointExportError");
  }
}
