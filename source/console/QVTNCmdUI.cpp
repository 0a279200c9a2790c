#include "QVTNCmdUI.h"

#include "bridge/QVTNEIFormatter.h"
#include "shell/QVTNUICoreUtils.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/base/QVTNCmdOptions.h"

#include "QVGQFunctionArgumentList.h"
#include "QVVariant.h"

#include <string>

QVTNCmdUI::QVTNCmdUI() = default;

QVTNCmdUI::~QVTNCmdUI() = default;

void QVTNCmdUI::OnInitialized(IQVTNCmdUICore& core) {
  m_core = &core;
  m_pendingAction = Action::kOpenProject;
}

void QVTNCmdUI::OnTimerTick() {
  if (m_core == nullptr) return;
  if (m_stopRequested.exchange(false)) Stop();
  if (m_pendingAction != Action::kNone) {
    const Action action = m_pendingAction;
    m_pendingAction = Action::kNone;
    RunAction(action);
    return;
  }
  if (!m_awaitingCore || ++m_silentTicks < kSilentTicksLimit) return;
  Print("CMD ERROR: Nothing heard from the application for 600 seconds; closing.", true);
  CloseAfterFailure();
}

void QVTNCmdUI::RunAction(Action action) {
  QVTNEIFormatter& caller = m_core->GetCoreCaller();
  m_silentTicks = 0;
  switch (action) {
    case Action::kNone:
      return;
    case Action::kOpenProject: {
      m_awaitingCore = true;
      const QVTNCmdOptions& options = m_core->GetContext().GetCmdOptions();
      m_cancelledLine = options.m_sttRequested ? "STT Cancelled.\n" : "Publish Cancelled.\n";
      struct Opening {
        std::atomic<bool>& opening;
        ~Opening() { opening = false; }
      } opening{m_opening};
      // Before the line is printed: whoever reads it may stop the run at once, and a stop
      // taken for one outside the open would wait for an open that may never end.
      m_opening = true;
      Print("Opening Project...");
      caller.SendFunctionCall("OnOpenProject", options.m_projectPath);
      return;
    }
    case Action::kPublish:
      m_publishing = true;
      caller.SendFunctionCall("OnSetPublishMode", QVString("Local"));
      caller.SendFunctionCall("OnPublish");
      return;
    case Action::kSpeechToText:
      // Nobody is there to be asked, so captions the project holds are kept: recognised
      // ones join only where none shows.
      m_makingCaptions = true;
      caller.SendFunctionCall("OnMakeCaptionsFromSpeech", 1);
      return;
    case Action::kClose:
      m_awaitingCore = false;
      if (m_captionsMade) {
        caller.SendFunctionCall("OnGenerateSubtitleFile");
      }
      Print("Closing Project...");
      caller.SendFunctionCall("OnCloseProject", 0);
      Print("Closing App...");
      caller.SendFunctionCall("OnClose", 0);
      return;
  }
}

void QVTNCmdUI::Stop() {
  m_failed = true;
  if (!m_publishing && !m_makingCaptions) {
    m_pendingAction = Action::kClose;
    return;
  }
  // The renderer deletes the partial file, speech to text leaves the captions as they were;
  // each reports its cancel, which closes.
  m_pendingAction = Action::kNone;
  m_core->GetCoreCaller().SendFunctionCall(m_publishing ? "OnPublishCancel"
                                                        : "OnCancelCaptionsFromSpeech");
}

void QVTNCmdUI::CloseAfterFailure() {
  m_failed = true;
  m_pendingAction = Action::kClose;
}

void QVTNCmdUI::OnCallUI(QVGQFunctionArgumentList& call) {
  if (m_core == nullptr) return;
  const QVString& name = call.GetFunctionName();
  if (name == "setMediaPlayerState") {
    if (call.GetNumberArg(0) != 1) return;
    const int forSpeechToText = call.GetNumberArg(1);
    if (forSpeechToText != 0 && forSpeechToText != 1) return;
    m_silentTicks = 0;
    PrintProjectOpened();
    m_pendingAction = forSpeechToText == 1 ? Action::kSpeechToText : Action::kPublish;
  } else if (name == "setPublishProgress") {
    m_silentTicks = 0;
    m_message.str("");
    m_message << "Publish Progress:" << call.GetNumberArg(0) << " %";
    QVTNUICoreUtils::PrintOnConsole(m_message, false, true);
  } else if (name == "setPublishFinished") {
    m_silentTicks = 0;
    m_publishing = false;
    if (call.GetNumberArg(0) == 1) {
      // A recording file that ends early is named on the finished line too: the video
      // holds its last picture or silence there.
      QVVariant endsEarly;
      std::string finished = "Publish Finished.";
      if (call.GetNthArgument(1, endsEarly) && !endsEarly.GetString().IsEmpty()) {
        finished += " " + endsEarly.GetString().GetUTF8String();
      }
      Print(finished.c_str());
      m_pendingAction = Action::kClose;
      return;
    }
    Print("Publish Failed.");
    CloseAfterFailure();
  } else if (name == "setPublishCancelled") {
    m_silentTicks = 0;
    m_publishing = false;
    Print("Publish Cancelled.");
    CloseAfterFailure();
  } else if (name == "setSTTProgress") {
    m_silentTicks = 0;
  } else if (name == "setSTTCancelled") {
    m_silentTicks = 0;
    m_makingCaptions = false;
    Print("STT Cancelled.");
    CloseAfterFailure();
  } else if (name == "setSTTFinished") {
    m_silentTicks = 0;
    m_makingCaptions = false;
    // 1: captions made; 2: the run went through but heard no speech, which is no failure
    // (scripts read the exit status); 0: it failed.
    const int outcome = call.GetNumberArg(0);
    if (outcome == 1 || outcome == 2) {
      m_captionsMade = outcome == 1;
      Print("STT Finished.");
      if (outcome == 2) Print("No speech was heard: no captions were made.");
      m_pendingAction = Action::kClose;
      return;
    }
    Print("STT Failed.");
    CloseAfterFailure();
  }
}

void QVTNCmdUI::Print(const char* message, bool toStandardError) {
  m_message.str("");
  m_message << message;
  QVTNUICoreUtils::PrintOnConsole(m_message, toStandardError, true);
}

void QVTNCmdUI::PrintProjectOpened() {
  m_message.str("");
  m_message << "Project Opened; Duration:" << m_core->GetContext().GetProjectDuration() << " ms";
  QVTNUICoreUtils::PrintOnConsole(m_message, false, true);
}
