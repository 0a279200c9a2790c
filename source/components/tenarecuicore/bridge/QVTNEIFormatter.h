// The one place where the core turns a call into an invoke message and delivers it. The UI
// form sends the core's calls to the interface through an IQVEICaller; the console form
// carries the console's calls into the core's own receiver, each call's values wrapped into
// one array. Owns none of the objects it points to.
#pragma once

#include "TenarecUICoreExport.h"

#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"

#include "QVString.h"

#include <vector>

class IQVEICaller;
class IQVExtInterfaceCallable;
class IQVTNContext;
class QVTNInvokeWriter;

// One publish progress report: its percent, and when it was made in ms since the publish
// started.
struct QVTNPublishReport {
  int percent = 0;
  int elapsedMS = 0;
};

class TENARECUICORE_EXPORT QVTNEIFormatter {
 public:
  QVTNEIFormatter(IQVTNContext& context, IQVEICaller& caller);
  QVTNEIFormatter(IQVTNContext& context, IQVExtInterfaceCallable& callable);
  ~QVTNEIFormatter();

  // The context the payloads read from now on; null raises "kQVErrorInternal" and keeps the
  // old one.
  void SetContext(IQVTNContext* context);

  // Single calls, each delivered at once; the reply is dropped.
  void SendFunctionCall(const QVString& name);
  void SendFunctionCall(const QVString& name, int value);
  void SendFunctionCall(const QVString& name, int first, int second);
  void SendFunctionCall(const QVString& name, int first, const QVString& second);
  void SendFunctionCall(const QVString& name, const QVString& text);
  void SendFunctionCall(const QVString& name, const QVString& first, const QVString& second);
  // Two strings: the text, then the value in decimal.
  void SendFunctionCall(const QVString& name, const QVString& text, const int& value);
  // Two numbers, two texts and a number, in this order (a flag travels as 1 or 0).
  void SendFunctionCall(const QVString& name, int first, int second, const QVString& third,
                        const QVString& fourth, int fifth);
  // showInfoDialog: the text, the flag as 1 or 0, the value; never wrapped.
  void ShowInfoDialog(const QVString& text, const bool& flag, const int& value);

  // Payloads, built from the current context at the moment of the call; never wrapped.
  void SendRecentProjectList();
  // setNoneDevice, setCameraDevices and setAudioDevices, in this order.
  void SendDevices();
  void SendNoneDevice();
  void SendSwitchOverEntries();
  // Every entry must hold exactly two texts, else "kQVErrorInternal" and nothing is sent.
  void SendLowerThirdEntries();
  void SendCCState();
  // Every entry must hold exactly one text, else "kQVErrorInternal" and nothing is sent.
  void SendTitleTextEntries();
  // The captions the application holds (their recordings' time, start order), for a page
  // that loads while a project is open. Every entry must hold exactly one text.
  void SendClosedCaptionEntries();
  // setProjectTrimEntries, then setProjectDurationTrimAdjusted.
  void SendTrimEntries();
  // Carries the web-conferencing password: never log its text.
  void SendApplicationPreferences();
  void SendBrandingInfo();
  void SendTriggerEntries();
  void SendAnnotations();
  // The names of the installed begin-branding videos ("...-begin.mp4").
  void SendBrandVideoNames();
  void SendPanZoomEntries();
  // setPublishProgressSoFar: the reports of the publish under way, oldest first, each
  // {percent, elapsedMS}, then `elapsedMS`, the ms since its start now: the last report may
  // be seconds old, and a page counts on from the publish's present.
  void SendPublishProgressSoFar(const std::vector<QVTNPublishReport>& reports, int elapsedMS);

 private:
  void SendCameraDevices();
  void SendAudioDevices();
  void AppendPanZoomArray(QVTNInvokeWriter& message, const QVTNPanZoomEntrySet& entries);
  void Deliver(const QVTNInvokeWriter& message);
  void CallEI(QVString& text);

  IQVTNContext* m_context;
  IQVEICaller* m_caller = nullptr;
  IQVExtInterfaceCallable* m_callable = nullptr;
};
