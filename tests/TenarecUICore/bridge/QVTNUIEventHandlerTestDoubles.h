// Doubles around the UI event handler: the interface's side of its invoke messages and the
// application behind its notifier, both writing one shared list of what happened, so a
// test can check the order of messages and requests together; and the page's calls as it
// sends them. Header-only.
#pragma once

#include "bridge/IQVTNApplicationNotifier.h"
#include "bridge/QVTNUIExtIntCallable.h"

#include "tenareccore/IQVEICaller.h"

#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVTNException.h"
#include "QVVariant.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// One of the page's calls as it sends it (values as the members "0", "1", ... of one
// argument) into `dispatcher`; its reply.
inline std::string Dispatch(QVTNUIExtIntCallable& dispatcher, const std::string& name,
                            const std::vector<QVVariant>& values = {}) {
  std::vector<QVVariant> arguments;
  if (!values.empty()) {
    QVVariant::AssocArray members;
    for (size_t i = 0; i < values.size(); ++i) members[QVString(std::to_string(i))] = values[i];
    arguments.emplace_back(std::move(members));
  }
  QVString reply;
  dispatcher.Call(QVGQFunctionArgumentList(QVGQWriteInvoke(QVString(name), arguments)), reply);
  return reply.GetUTF8String();
}

// Each message as "name" or "name(a,b)" (numbers in shortest form, arrays as "[...]").
class HandlerEvents {
 public:
  void Add(std::string event) { m_events.push_back(std::move(event)); }
  const std::vector<std::string>& All() const { return m_events; }
  void Clear() { m_events.clear(); }
  bool Has(const std::string& event) const {
    return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
  }
  // The events whose text starts with one of the prefixes, in order.
  std::vector<std::string> Only(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> kept;
    for (const std::string& event : m_events) {
      for (const std::string& prefix : prefixes) {
        if (event.rfind(prefix, 0) == 0) {
          kept.push_back(event);
          break;
        }
      }
    }
    return kept;
  }

 private:
  std::vector<std::string> m_events;
};

class RecordingUICaller : public IQVEICaller {
 public:
  explicit RecordingUICaller(HandlerEvents& events) : m_events(events) {}
  QVString CallEI(const QVString& invokeXML) override {
    const QVGQFunctionArgumentList call(invokeXML);
    std::string text = call.GetFunctionName().GetUTF8String();
    for (int i = 0; i < call.GetNumArguments(); ++i) {
      QVVariant value;
      call.GetNthArgument(i, value);
      text += i == 0 ? "(" : ",";
      text += value.Type() == QVVariant::kQVVT_AssocArray ? "[...]"
                                                          : value.GetString().GetUTF8String();
    }
    if (call.GetNumArguments() > 0) text += ")";
    m_events.Add(text);
    return QVString("<string>success</string>");
  }

 private:
  HandlerEvents& m_events;
};

// Records each request as its name ("CloseRenderer", "OnException(kQVErrorInternal)") and
// each exception's detail; `onCloseRenderer` and `onReInitialize` play the UI core's parts of
// closing the renderer and replacing the controller.
class RecordingNotifier : public IQVTNApplicationNotifier {
 public:
  explicit RecordingNotifier(HandlerEvents& events) : m_events(events) {}
  void OnAppClose() override { m_events.Add("OnAppClose"); }
  void CloseRenderer() override {
    m_events.Add("CloseRenderer");
    if (onCloseRenderer) onCloseRenderer();
  }
  void ReInitializeQVTN() override {
    m_events.Add("ReInitializeQVTN");
    if (onReInitialize) onReInitialize();
  }
  void OnError(const QVString& key) override { m_events.Add("OnError(" + key.GetUTF8String() + ")"); }
  void OnUnknownException() override { m_events.Add("OnUnknownException"); }
  void OnException(const QVTNException& e) override {
    m_events.Add("OnException(" + e.GetReason().GetUTF8String() + ")");
    details.push_back(e.GetDetail().GetUTF8String());
  }
  void OnLaunchSocialShare(const QVSSService& service) override {
    m_events.Add("OnLaunchSocialShare(" + std::to_string(service) + ")");
  }
  void OnCloseSocialShare() override {}
  void OnUIVisible() override {}
  void CreateRendererConditional() override { m_events.Add("CreateRendererConditional"); }
  void ShowCameraDevicePropertiesDialog(const QVString&) override {}
  void ShowAudioDevicePropertiesDialog(const QVString&) override {}
  bool CanPublish() override { return false; }
  bool InitiatePublish() override { return false; }
  void OnChangingUIState(const QVString&) override {}
  void ProcessClosedCaptionFile() override {}
  bool RequestHandShakeDone() override { return false; }

  std::function<void()> onCloseRenderer;
  std::function<void()> onReInitialize;
  std::vector<std::string> details;  // each exception's detail, in order

 private:
  HandlerEvents& m_events;
};

}  // namespace qvtest
